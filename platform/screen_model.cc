#include "platform/screen_model.h"

#include <algorithm>

#include "platform/sjis.h"

namespace orikan {

namespace {

using sjis::IsLead;
using sjis::IsTrail;

// Bytes that fill one cell: ASCII graphics and half-width katakana.
bool IsSingleCell(uint8_t b) {
  return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF);
}
// Single bytes that take a column but are no character of their own: 0xA0,
// 0xFD-0xFF, and (left alone) a lead byte 0xE0-0xFC.
bool IsStrayCell(uint8_t b) { return b == 0xA0 || b >= 0xE0; }

constexpr uint8_t kCR = 13, kBS = 8, kBEL = 7;

}  // namespace

ScreenModel::ScreenModel() = default;

void ScreenModel::Write(std::string_view bytes) {
  // Fast path for the common case, a run of single-cell bytes over single
  // cells that stays inside the row (the in-place counters of a run).
  if (pending_lead_ < 0 && column_ + static_cast<int>(bytes.size()) < kColumns) {
    auto& cells = cells_[row_];
    size_t i = 0;
    for (; i < bytes.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      Cell& cell = cells[column_];
      if (!IsSingleCell(b) || cell.kind != CellKind::kSingle) break;
      cell.byte = b;
      ++column_;
    }
    if (i > 0) ++version_;
    bytes.remove_prefix(i);
  }
  for (char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (pending_lead_ >= 0) {
      const uint8_t lead = static_cast<uint8_t>(pending_lead_);
      pending_lead_ = -1;
      if (IsTrail(b)) {
        PutCell(lead, b, true);
        continue;
      }
      // A lead byte without its trail: 0x81-0x9F shows nothing, 0xE0-0xFC
      // takes a column; the byte after it is taken on its own.
      if (IsStrayCell(lead)) PutCell(lead, 0, false);
    }
    if (b == kCR) {
      NewRow();
    } else if (b == kBS) {
      if (column_ > 0) {
        --column_;
        ++version_;
      }
    } else if (b == kBEL) {
      ++bells_;
      if (on_bell) on_bell();
    } else if (IsLead(b)) {
      pending_lead_ = b;
    } else if (IsSingleCell(b) || IsStrayCell(b)) {
      PutCell(b, 0, false);
    }
    // Everything else (LF, other C0 bytes, DEL, 0x80) shows nothing.
  }
}

void ScreenModel::SetCursor(int column, int row) {
  column = std::clamp(column, 0, kColumns - 1);
  row = std::clamp(row, 0, kRows - 1);
  // A lead byte left over from the last write pairs with nothing written
  // elsewhere: it is a lone lead byte where it stands.
  if (pending_lead_ >= 0) {
    const uint8_t lead = static_cast<uint8_t>(pending_lead_);
    pending_lead_ = -1;
    if (IsStrayCell(lead)) PutCell(lead, 0, false);
  }
  if (row != row_) LeaveRow();
  if (column != column_ || row != row_) {
    column_ = column;
    row_ = row;
    ++version_;
  }
}

std::string ScreenModel::RowBytes(int row) const {
  std::string out(kColumns, ' ');
  const auto& cells = cells_[row];
  for (int c = 0; c < kColumns; ++c) {
    const Cell& cell = cells[c];
    switch (cell.kind) {
      case CellKind::kSingle:
        // A stray byte reads as '?', so no decoder pairs it with its
        // neighbour.
        out[c] = IsStrayCell(cell.byte) ? '?' : static_cast<char>(cell.byte);
        break;
      case CellKind::kLead:
        if (c + 1 < kColumns && cells[c + 1].kind == CellKind::kTrail) {
          out[c] = static_cast<char>(cell.byte);
          out[c + 1] = static_cast<char>(cells[c + 1].byte);
          ++c;
        }
        break;
      case CellKind::kTrail:  // a trail without its lead: a space
        break;
    }
  }
  return out;
}

bool ScreenModel::RowIsBlank(int row) const {
  for (const Cell& cell : cells_[row]) {
    if (cell.kind != CellKind::kSingle || cell.byte != ' ') return false;
  }
  return true;
}

void ScreenModel::PutCell(uint8_t lead, uint8_t trail, bool wide) {
  // A double-byte character never starts in the last column.
  if (wide && column_ == kColumns - 1) NewRow();
  auto& cells = cells_[row_];
  ClearHalfAt(column_);
  if (wide) {
    ClearHalfAt(column_ + 1);
    cells[column_] = Cell{lead, CellKind::kLead};
    cells[column_ + 1] = Cell{trail, CellKind::kTrail};
    column_ += 2;
  } else {
    cells[column_] = Cell{lead, CellKind::kSingle};
    column_ += 1;
  }
  ++version_;
  if (column_ >= kColumns) NewRow();
}

void ScreenModel::ClearHalfAt(int column) {
  auto& cells = cells_[row_];
  const Cell& cell = cells[column];
  if (cell.kind == CellKind::kLead && column + 1 < kColumns) {
    cells[column + 1] = Cell{};
  } else if (cell.kind == CellKind::kTrail && column > 0) {
    cells[column - 1] = Cell{};
  }
  cells[column] = Cell{};
}

void ScreenModel::NewRow() {
  LeaveRow();
  column_ = 0;
  if (row_ < kRows - 1) {
    ++row_;
  } else {
    if (on_scroll_out) on_scroll_out(RowBytes(0));
    std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
    cells_[kRows - 1].fill(Cell{});
    ++scrolls_;
  }
  ++version_;
}

void ScreenModel::LeaveRow() {
  if (on_row_left) on_row_left(RowBytes(row_));
}

}  // namespace orikan
