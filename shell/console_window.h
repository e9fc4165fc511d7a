// ConsoleWindow: the ProgressConsole on the desktop, a top-level window that
// paints the shared 80 x 25 screen model cell by cell in IPAGothic (a
// double-byte character spans exactly two cells) and feeds key presses into
// the console's key queue.
#pragma once

#include <QFont>
#include <QHash>
#include <QWidget>

#include "platform/model_console.h"
#include "platform/sjis.h"

namespace orikan::shell {

// The console key code of a key press: Esc 27, Ctrl+letter its control code
// (Ctrl-C 3), Enter 13, otherwise the byte of the typed character (the first
// Shift-JIS byte of a non-ASCII one). 0 for keys that type nothing.
int ConsoleKeyCode(int qt_key, Qt::KeyboardModifiers modifiers,
                   const QString& text);

class ConsoleWindow : public QWidget {
  Q_OBJECT

 public:
  // Shows `console`'s screen and queues keys into it. The console outlives
  // the window.
  explicit ConsoleWindow(ModelConsole& console);

  // Let the next close request really close the window (the program is
  // ending); until then a close request is the key Esc.
  void AllowClose() { closing_allowed_ = true; }
  // Pixel size of one cell.
  QSize CellSize() const { return cell_; }
  // The font the screen is painted with.
  const QFont& ScreenFont() const { return font_; }
  // Top-left pixel of the cell at (column, row).
  QPoint CellOrigin(int column, int row) const;
  const ModelConsole& console() const { return console_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QString CellText(uint8_t lead, uint8_t trail, bool wide);

  ModelConsole& console_;
  QFont font_;
  QSize cell_;
  int ascent_ = 0;
  bool closing_allowed_ = false;
  // A cell's character; a pair the table lacks shows as "・", a byte that
  // is no character as "?".
  sjis::Decoder decoder_{"UTF-8", {.pair = "\u30FB", .byte = "?"}};
  QHash<int, QString> glyphs_;  // decoded cells by their bytes
};

}  // namespace orikan::shell
