/*
 * Converts names between QString and the bytes QFile uses, and places relative names in a log's
 * folder; the validator tests with the same encoding as NativeName, so a text it accepts converts
 * without loss.
 */
#include "shell/native_names.h"

#include <QFile>

namespace orikan::shell {

std::string NativeName(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

QString ShownName(std::string_view bytes) {
  return QFile::decodeName(
      QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool HasNativeForm(const QString& name) {
  return QFile::decodeName(QFile::encodeName(name)) == name;
}

std::string BesideLog(std::string_view log_file, std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  const size_t slash = log_file.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  // The slash stays in the prefix: log "/a/b.log" with path "out/" gives "/a/out/".
  std::string result(log_file.substr(0, slash + 1));
  // "./" and "." add nothing to the folder.
  if (path == "." || path == "./") return result;
  result += path;
  return result;
}

QValidator::State NativeNameValidator::validate(QString& input,
                                                int& pos) const {
  (void)pos;
  // The limit counts encoded bytes, not characters; Invalid makes a line edit refuse the change.
  if (!HasNativeForm(input) ||
      QFile::encodeName(input).size() > max_bytes_)
    return Invalid;
  return Acceptable;
}

}  // namespace orikan::shell
