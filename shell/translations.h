// The languages of the standard dialogs: Qt's own translation of its
// dialogs for the user's locale (so Qt's file dialog speaks the locale's
// language around the program's captions and buttons), and the texts of
// Qt's that the program keeps fixed or fills in.
#pragma once

#include <QLocale>
#include <QTranslator>

namespace orikan::shell {

// Load Qt's translation of its own texts ("qtbase") for `locale` from Qt's
// translations folder and install it in the application. False when there
// is none for the locale (English stays).
bool InstallQtTranslation(const QLocale& locale);

// Keeps the accept button of Qt's file dialog at the program's text: the
// dialog renames it "&Open" while a folder is selected, which this answers
// with `accept_text` instead. Also names a folder's type in the file
// dialog in the locale's language, where Qt's translation has none.
// Installed while it lives.
class FixedDialogTexts : public QTranslator {
  Q_OBJECT

 public:
  FixedDialogTexts(QString accept_text, QObject* parent);

  QString translate(const char* context, const char* source_text,
                    const char* disambiguation, int n) const override;
  bool isEmpty() const override { return false; }

 private:
  QString accept_text_;
};

}  // namespace orikan::shell
