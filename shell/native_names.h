// File names on the desktop: native bytes, as the file system and the
// settings file keep them, shown to a person decoded from the locale's
// encoding; and the rule that places a run's relative names beside the
// session log rather than in the folder the program was started from.
#pragma once

#include <QString>
#include <QValidator>
#include <string>
#include <string_view>

namespace orikan::shell {

// The native bytes of a name typed or chosen by a person.
std::string NativeName(const QString& name);
// A native name decoded for display.
QString ShownName(std::string_view bytes);
// True when `name` has native bytes that decode back to it unchanged.
bool HasNativeForm(const QString& name);

// `path` for a run of `log_file`: an absolute path unchanged, a relative
// one (the empty output path too, which stands for ".") taken from the
// log's folder. When `log_file` names no folder, `path` stays as it is (the
// current directory is then the log's folder). The slash at the end of a
// directory is kept.
std::string BesideLog(std::string_view log_file, std::string_view path);

// Accepts a text only when its native form round-trips and has at most
// `max_bytes` bytes, so whatever is typed can be stored as it is.
class NativeNameValidator : public QValidator {
  Q_OBJECT

 public:
  NativeNameValidator(int max_bytes, QObject* parent)
      : QValidator(parent), max_bytes_(max_bytes) {}
  State validate(QString& input, int& pos) const override;

 private:
  int max_bytes_;
};

}  // namespace orikan::shell
