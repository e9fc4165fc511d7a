/*
 * Measures encoded bytes, not characters: with a limit of 4, two kanji fit and a third is Invalid.
 */
#include "shell/sjis_validator.h"

#include "shell/sjis_codec.h"

namespace orikan::shell {

QValidator::State SjisValidator::validate(QString& input, int& pos) const {
  (void)pos;
  std::optional<std::string> bytes = ToSjis(input);
  if (!bytes || static_cast<int>(bytes->size()) > max_bytes_) return Invalid;
  return Acceptable;
}

}  // namespace orikan::shell
