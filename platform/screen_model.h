// ScreenModel: the ProgressConsole's screen as data, shared by every front
// end (terminal, pipe, Qt window), so that no front end reads the byte stream
// itself and no byte from a session log reaches a terminal raw.
//
// 80 columns x 25 rows of cells. A single-byte character fills one cell, a
// double-byte character two (a lead cell and a trail cell) and is never split
// across rows. CR goes to column 0 of the next row, BS one column left, BEL
// rings; LF, other C0 bytes, DEL and bytes 0x80-0x9F that begin no
// double-byte character show nothing. 0xA0, 0xFD-0xFF and a lead byte
// 0xE0-0xFC whose next byte is no trail byte take one cell each, like any
// single-byte character (the next byte is taken alone).
// Writing into the last column moves the cursor to the next row; passing the
// last row scrolls up by one. Overwriting half of a double-byte character
// blanks its other half.
// Not thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orikan {

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  enum class CellKind : uint8_t { kSingle, kLead, kTrail };
  struct Cell {
    uint8_t byte = ' ';
    CellKind kind = CellKind::kSingle;
  };

  ScreenModel();

  // Write Shift-JIS bytes at the cursor. A lead byte at the end of one call
  // pairs with the first byte of the next.
  void Write(std::string_view bytes);
  int column() const { return column_; }
  int row() const { return row_; }
  // Move the cursor; each value is clamped to the screen.
  void SetCursor(int column, int row);

  const Cell& cell(int column, int row) const { return cells_[row][column]; }
  // The row as Shift-JIS bytes (80 columns, a broken pair shown as spaces,
  // a cell of a byte that is no character of its own as '?').
  std::string RowBytes(int row) const;
  // Whether every cell of the row is a space.
  bool RowIsBlank(int row) const;
  // Number of bells rung so far.
  int bells() const { return bells_; }
  // Incremented on every change of cells or cursor; front ends compare it
  // with the value they last painted.
  uint64_t version() const { return version_; }
  // Number of times the screen scrolled up so far.
  uint64_t scrolls() const { return scrolls_; }

  // Called with a row's final bytes whenever the cursor leaves that row
  // (a new row, a wrap, a scroll, a cursor move to another row).
  std::function<void(const std::string&)> on_row_left;
  // Called when a bell rings.
  std::function<void()> on_bell;
  // Called with the top row's bytes just before a scroll moves it off the
  // screen (after on_row_left of the row the cursor leaves).
  std::function<void(const std::string&)> on_scroll_out;

 private:
  void PutCell(uint8_t lead, uint8_t trail, bool wide);
  void NewRow();
  void LeaveRow();
  void ClearHalfAt(int column);

  std::array<std::array<Cell, kColumns>, kRows> cells_;
  int column_ = 0;
  int row_ = 0;
  int pending_lead_ = -1;
  int bells_ = 0;
  uint64_t version_ = 0;
  uint64_t scrolls_ = 0;
};

}  // namespace orikan
