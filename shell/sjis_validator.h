// SjisValidator: accepts a text only when it has a Shift-JIS form of at most
// a given number of bytes, so whatever is typed can be stored as it is.
#pragma once

#include <QValidator>

namespace orikan::shell {

class SjisValidator : public QValidator {
  Q_OBJECT

 public:
  SjisValidator(int max_bytes, QObject* parent)
      : QValidator(parent), max_bytes_(max_bytes) {}
  State validate(QString& input, int& pos) const override;

 private:
  int max_bytes_;
};

}  // namespace orikan::shell
