#include "window/pick_up.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "editor/keyboard.h"
#include "machine/machine.h"
#include "machine/pc98_keys.h"
#include "window/calculator_window.h"
#include "window/text_screen.h"

namespace vazez {

void beep() {
  machine().out_port(kSystemPortC, 0x06);
  for (int frame = 0; frame < 3; ++frame) {
    while (!retrace_flag()) {
      if (key_waiting() != 0) read_key();
    }
    while (retrace_flag()) {
    }
  }
  machine().out_port(kSystemPortC, 0x07);
}

PickCursor pick_cursor;

namespace {

// The full-width characters a pick-up turns into ASCII, each by the
// character word of its left half (second JIS byte high, first JIS byte
// minus 20h low). Entry 0 is a guard that no cell holds; 0 ends the table.
// clang-format off
constexpr std::uint16_t wide_char_table[] = {
    0xFFFF,
    // 1-10: the digits zero to nine, JIS 2330h-2339h
    0x3003, 0x3103, 0x3203, 0x3303, 0x3403, 0x3503, 0x3603, 0x3703, 0x3803, 0x3903,
    // 11-36: the small letters a to z, JIS 2361h-237Ah
    0x6103, 0x6203, 0x6303, 0x6403, 0x6503, 0x6603, 0x6703, 0x6803, 0x6903, 0x6A03, 0x6B03, 0x6C03, 0x6D03,
    0x6E03, 0x6F03, 0x7003, 0x7103, 0x7203, 0x7303, 0x7403, 0x7503, 0x7603, 0x7703, 0x7803, 0x7903, 0x7A03,
    // 37-62: the capital letters A to Z, JIS 2341h-235Ah
    0x4103, 0x4203, 0x4303, 0x4403, 0x4503, 0x4603, 0x4703, 0x4803, 0x4903, 0x4A03, 0x4B03, 0x4C03, 0x4D03,
    0x4E03, 0x4F03, 0x5003, 0x5103, 0x5203, 0x5303, 0x5403, 0x5503, 0x5603, 0x5703, 0x5803, 0x5903, 0x5A03,
    0x2501,  // 63 full stop, 2125h             .
    0x2401,  // 64 comma, 2124h                 ,
    0x5C01,  // 65 plus sign, 215Ch             +
    0x5D01,  // 66 minus sign, 215Dh            -
    0x7601,  // 67 asterisk, 2176h              *
    0x5F01,  // 68 multiplication sign, 215Fh   *
    0x3F01,  // 69 solidus, 213Fh               /
    0x6001,  // 70 division sign, 2160h         /
    0x6101,  // 71 equals sign, 2161h           =
    0x6F01,  // 72 yen sign, 216Fh              backslash
    0x3001,  // 73 circumflex, 2130h            ^
    0x7301,  // 74 percent sign, 2173h          %
    0x3201,  // 75 low line, 2132h              _
    0x4A01,  // 76 left parenthesis, 214Ah      (
    0x4B01,  // 77 right parenthesis, 214Bh     )
    0x4E01,  // 78 left square bracket, 214Eh   [
    0x4F01,  // 79 right square bracket, 214Fh  ]
    0x5001,  // 80 left curly bracket, 2150h    {
    0x5101,  // 81 right curly bracket, 2151h   }
    0x0000,
};
// clang-format on

// The ASCII character of each entry above, the guard's space first.
constexpr char wide_char_ascii[] =
    " 0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.,+-**//=\\^%_()[]{}";

static_assert(std::size(wide_char_table) == 83 && std::size(wide_char_ascii) == 83,
              "one ASCII character for the guard and each of the 81 entries, and the ends of both");

bool picking = false;  // pick_up runs: a shorter terminal follows its cursor

// Attribute words of the screen while the pick-up paints it white.
std::array<std::uint16_t, kScreenCells> saved_attrs{};

constexpr int kLastColumn = kScreenColumns - 1;
constexpr int kMostPicked = kPickUpSize - 1;

// Rows on the screen now. The save area holds 30 rows; a BIOS that reports
// more, or fewer than the smallest PC-98 screen, is kept within it, as the
// window keeps its own probe.
int screen_rows() { return std::clamp(probe_last_row(), 19, 29) + 1; }

bool shift_alone(std::uint8_t shift) { return (shift & ~kCapsBit) == kShiftBit; }

// The other half of a double-width character under the cursor, as a step
// from the cursor cell. Cells run on across the end of a row, so a half at
// the edge of a row has its other half at the far end of the row above or
// below; the first cell of the screen has none before it and lights alone.
int partner_step(int column, int row, std::uint16_t c) {
  if (is_right_half(c)) return column > 0 || row > 0 ? -1 : 0;
  if (is_left_half(c)) return 1;
  return 0;
}

// Blinks the cursor, reverse first, 29 frames each way, until a key waits.
void blink_until_key(int column, int row) {
  std::uint16_t* const cell = attr_cell_at(column, row);
  std::uint16_t& partner = cell[partner_step(column, row, *char_cell_at(column, row))];
  CursorBlink blink;
  while (key_waiting() == 0) {
    if (const std::uint16_t turn = blink.tick()) *cell = partner = turn;
  }
  *cell = partner = kPlainAttribute;
}

// Moves the cursor by one arrow key, keeping it on the screen above the last
// row. A double step over a double-width character stops at the edge of the
// row (column 0 or 79), so the column always stays in 0..79.
void move_cursor(std::uint8_t scan, std::uint8_t shift, std::uint16_t cur, int last_row) {
  int column = pick_cursor.column;
  int row = pick_cursor.row;
  switch (scan) {
    case kScanLeft:
      if (shift_alone(shift)) {
        column = 0;
      } else if (column == 0) {
        if (row > 0) {
          --row;
          column = kLastColumn;
        }
      } else {
        column = std::max(0, column - (is_right_half(cur) ? 2 : 1));
      }
      break;
    case kScanRight:
      if (shift_alone(shift)) {
        column = kLastColumn;
      } else if (column == kLastColumn) {
        if (row < last_row) {
          ++row;
          column = 0;
        }
      } else {
        column = std::min(kLastColumn, column + (is_left_half(cur) ? 2 : 1));
      }
      break;
    case kScanUp:
      if (row > 0) row = shift_alone(shift) ? 0 : row - 1;
      break;
    case kScanDown:
      if (row < last_row) row = shift_alone(shift) ? last_row : row + 1;
      break;
    default: break;
  }
  pick_cursor.column = static_cast<std::int16_t>(column);
  pick_cursor.row = static_cast<std::int16_t>(row);
}

// The cursor phase: the user moves the cursor and chooses where the
// selection starts. False when the user backs out with ESC.
bool choose_start(int last_row) {
  for (;;) {
    blink_until_key(pick_cursor.column, pick_cursor.row);
    const KeyCode key = read_key();
    const std::uint8_t shift = shift_state();
    const std::uint16_t cur = *char_cell_at(pick_cursor.column, pick_cursor.row);
    switch (scan_code(key)) {
      case kScanEsc: return false;
      case kScanReturn:
        if (cur < 0x20) {
          beep();
        } else if (cur < 0x80) {
          return true;
        } else if (find_wide_char(static_cast<std::uint16_t>(cur & 0xFF7F)) == 0) {
          beep();
        } else if (!is_right_half(cur)) {
          return true;
        } else if (pick_cursor.column == 0) {
          beep();  // its left half is not on this row
        } else {
          --pick_cursor.column;
          return true;
        }
        break;
      default: move_cursor(scan_code(key), shift, cur, last_row); break;
    }
  }
}

// The selection phase from the cursor on, cells counted on in screen order.
// True when RETURN took the text into `buffer`, false when ESC dropped the
// selection.
bool select_text(char (&buffer)[kPickUpSize]) {
  std::uint16_t* const chars = char_cell_at(pick_cursor.column, pick_cursor.row);
  std::uint16_t* const attrs = attr_cell_at(pick_cursor.column, pick_cursor.row);
  int n = 0;  // the last character of the selection starts at cell n
  for (;;) {
    attrs[n] = kSelectionAttribute;
    if (find_wide_char(chars[n]) != 0) attrs[n + 1] = kSelectionAttribute;
    while (key_waiting() == 0) {
    }
    const KeyCode key = read_key();
    const std::uint16_t last = chars[n];
    switch (scan_code(key)) {
      case kScanLeft:
        if (n > 0) {
          if (is_wide_half(last)) attrs[n + 1] = kPlainAttribute;
          attrs[n] = kPlainAttribute;
          --n;
          if (n > 0 && is_right_half(chars[n])) --n;
        }
        break;
      case kScanRight: {
        const int step = is_wide_half(last) ? 2 : 1;
        // No character of a selection starts beyond its cell 39: 40 characters at most.
        if (n + step >= kMostPicked) break;
        const std::uint16_t next = chars[n + step];
        if (next >= 0x20 && (next < 0x80 || find_wide_char(next) != 0)) n += step;
        break;
      }
      case kScanEsc:
        for (int i = n + 1; i >= 1; --i) attrs[i] = kPlainAttribute;
        return false;
      case kScanReturn: {
        std::size_t length = 0;
        for (int i = 0; i <= n; ++i) {
          const std::uint16_t c = chars[i];
          if (c < 0x80) {
            buffer[length++] = static_cast<char>(c);
          } else {
            buffer[length++] = wide_char_ascii[find_wide_char(c)];
            ++i;  // its right half
          }
        }
        buffer[length] = '\0';
        return true;
      }
      default: break;
    }
  }
}

}  // namespace

int find_wide_char(std::uint16_t code) {
  for (int i = 1; wide_char_table[i] != 0; ++i) {
    if (wide_char_table[i] == code) return i;
  }
  return 0;
}

bool picking_up() { return picking; }

void pick_up(char (&buffer)[kPickUpSize]) {
  buffer[0] = '\0';
  hide_window();
  picking = true;

  const int saved_cells = screen_rows() * kScreenColumns;
  for (int i = 0; i < saved_cells; ++i) {
    saved_attrs[static_cast<std::size_t>(i)] = *attr_cell_at(i, 0);
    *attr_cell_at(i, 0) = kPlainAttribute;
  }

  // The cursor is kept from the last pick-up; the screen may have fewer rows now.
  const int last_row = saved_cells / kScreenColumns - 2;
  pick_cursor.column = static_cast<std::int16_t>(std::clamp<int>(pick_cursor.column, 0, kLastColumn));
  pick_cursor.row = static_cast<std::int16_t>(std::clamp(static_cast<int>(pick_cursor.row), 0, last_row));

  while (choose_start(last_row) && !select_text(buffer)) {
  }

  // Only cells that were saved go back, should the row count have changed.
  const int restored_cells = std::min(saved_cells, screen_rows() * kScreenColumns);
  for (int i = 0; i < restored_cells; ++i) *attr_cell_at(i, 0) = saved_attrs[static_cast<std::size_t>(i)];
  picking = false;
  show_window();
}

}  // namespace vazez
