/*
 * Draws a ModelConsole's screen and turns key presses into codes on that console's queue. The
 * constructor measures the font once, and the cell size and ascent it stores place everything
 * painted later. Painting reads the cells from the model each time and gets their text through a
 * glyph cache. A close request becomes the key Esc until AllowClose has been called.
 */
#include "shell/console_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include "shell/sjis_codec.h"

namespace orikan::shell {

namespace {

// An even pixel size keeps a full-width glyph exactly two half-width cells.
constexpr int kFontPixels = 16;
constexpr int kMargin = 4;
constexpr int kEnterKey = 13;
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kInk(0x00, 0x00, 0x00);

}  // namespace

int ConsoleKeyCode(int qt_key, Qt::KeyboardModifiers modifiers,
                   const QString& text) {
  if (qt_key == Qt::Key_Escape) return kKeyEsc;
  // Tested before the text, since the code comes from the key itself: Ctrl+C gives Key_C - Key_A +
  // 1 = 3.
  if ((modifiers & Qt::ControlModifier) && qt_key >= Qt::Key_A &&
      qt_key <= Qt::Key_Z)
    return qt_key - Qt::Key_A + 1;
  if (qt_key == Qt::Key_Return || qt_key == Qt::Key_Enter) return kEnterKey;
  if (text.isEmpty()) return 0;
  QChar c = text.at(0);
  if (c.unicode() < 0x80) return c.unicode();
  std::optional<std::string> bytes = ToSjis(QString(c));
  if (!bytes || bytes->empty()) return 0;
  // The cast to unsigned keeps the code positive: a character encoded as 0x82 0xA0 gives 130, not
  // -126.
  return static_cast<uint8_t>((*bytes)[0]);
}

ConsoleWindow::ConsoleWindow(ModelConsole& console) : console_(console) {
  font_.setFamily("IPAGothic");
  font_.setPixelSize(kFontPixels);
  font_.setStyleHint(QFont::TypeWriter);
  font_.setFixedPitch(true);
  QFontMetrics metrics(font_);
  // The cell is the half-width advance; IPAGothic's full-width glyphs are
  // exactly twice that.
  cell_ = QSize(metrics.horizontalAdvance(QLatin1Char('0')), metrics.height());
  ascent_ = metrics.ascent();
  // The margin counts on both sides: a cell 8 pixels wide would give 80 * 8 + 2 * 4 = 648 pixels.
  setFixedSize(ScreenModel::kColumns * cell_.width() + 2 * kMargin,
               ScreenModel::kRows * cell_.height() + 2 * kMargin);
  // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

QPoint ConsoleWindow::CellOrigin(int column, int row) const {
  return QPoint(kMargin + column * cell_.width(),
                kMargin + row * cell_.height());
}

QString ConsoleWindow::CellText(uint8_t lead, uint8_t trail, bool wide) {
  // Pairs and single bytes share one cache without clashing: 0xB1 has the key 0xB1, the pair 0x82
  // 0xA0 the key 0x82A0, and a lead byte is at least 0x81.
  int key = wide ? (lead << 8 | trail) : lead;
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return *it;
  std::string bytes(1, static_cast<char>(lead));
  if (wide) bytes += static_cast<char>(trail);
  std::string utf8;
  decoder_.Decode(bytes, true, &utf8);
  QString text = QString::fromStdString(utf8);
  glyphs_.insert(key, text);
  return text;
}

void ConsoleWindow::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.fillRect(rect(), kPaper);
  painter.setFont(font_);
  painter.setPen(kInk);
  const ScreenModel& screen = console_.screen();
  for (int row = 0; row < ScreenModel::kRows; ++row) {
    int y = kMargin + row * cell_.height();
    for (int col = 0; col < ScreenModel::kColumns; ++col) {
      const ScreenModel::Cell& cell = screen.cell(col, row);
      if (cell.kind == ScreenModel::CellKind::kTrail) continue;
      bool wide = cell.kind == ScreenModel::CellKind::kLead &&
                  col + 1 < ScreenModel::kColumns;
      if (!wide && cell.byte == ' ') continue;
      uint8_t trail = wide ? screen.cell(col + 1, row).byte : 0;
      int x = kMargin + col * cell_.width();
      // drawText takes the baseline, not the top of the cell, so the ascent is added to y.
      painter.drawText(QPoint(x, y + ascent_),
                       CellText(cell.byte, trail, wide));
    }
  }
  // The cursor: a bar under its cell.
  QRect cursor(kMargin + screen.column() * cell_.width(),
               kMargin + (screen.row() + 1) * cell_.height() - 2, cell_.width(),
               2);
  painter.fillRect(cursor, kInk);
}

void ConsoleWindow::keyPressEvent(QKeyEvent* event) {
  int code = ConsoleKeyCode(event->key(), event->modifiers(), event->text());
  if (code == 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  console_.PushKey(code);
}

void ConsoleWindow::closeEvent(QCloseEvent* event) {
  if (closing_allowed_) {
    event->accept();
    return;
  }
  // The window stays while the run needs it: closing it asks the run to
  // stop, and a second close answers the final "Hit any key".
  event->ignore();
  console_.PushKey(kKeyEsc);
}

}  // namespace orikan::shell
