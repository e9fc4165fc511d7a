#include "shell/translations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QMimeDatabase>
#include <cstring>

namespace orikan::shell {

namespace {

// A new translator posts a language change to every widget; delivered
// later, it would put Qt's texts back over the ones a dialog made in the
// meantime has set (the standard buttons' "了解" and "取消"). It is
// delivered now, before any such dialog exists.
void DeliverLanguageChange() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

}  // namespace

bool InstallQtTranslation(const QLocale& locale) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  DeliverLanguageChange();
  return true;
}

FixedDialogTexts::FixedDialogTexts(QString accept_text, QObject* parent)
    : QTranslator(parent), accept_text_(std::move(accept_text)) {
  // Installed last, so asked first; QTranslator takes itself out again.
  QCoreApplication::installTranslator(this);
  DeliverLanguageChange();
}

QString FixedDialogTexts::translate(const char* context,
                                    const char* source_text,
                                    const char* disambiguation, int n) const {
  (void)disambiguation;
  (void)n;
  if (!context || !source_text) return QString();
  if (std::strcmp(context, "QFileDialog") == 0 &&
      std::strcmp(source_text, "&Open") == 0)
    return accept_text_;
  // The file dialog's type of a folder, which Qt's translations lack: the
  // name the system's file types give folders in the user's language, as
  // the files' types beside it come from there.
  if (std::strcmp(context, "QAbstractFileIconProvider") == 0 &&
      std::strcmp(source_text, "Folder") == 0) {
    QString name = QMimeDatabase()
                       .mimeTypeForName(QStringLiteral("inode/directory"))
                       .comment();
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
  }
  return QString();
}

}  // namespace orikan::shell
