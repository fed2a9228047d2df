// The PC-98 text screen: 80 columns by R rows in a character plane and an
// attribute plane of 16-bit words, addressed linearly (column 80 of a row is
// column 0 of the next).
#pragma once

#include <cstdint>

namespace vazez {

inline constexpr int kScreenColumns = 80;
/// Cells of the whole-screen save areas: 80 columns by 30 rows, the most
/// rows a screen can have here.
inline constexpr int kScreenCells = 80 * 30;

// Attribute values the window mode draws with.
inline constexpr std::uint16_t kPlainAttribute = 0xE1;     // white, shown
inline constexpr std::uint16_t kCursorAttribute = 0xE5;    // white, shown, reverse
inline constexpr std::uint16_t kSelectionAttribute = 0xA5; // cyan, shown, reverse
inline constexpr std::uint16_t kReverseBit = 0x04;

/// Half of a double-width character: the high byte is not 0.
constexpr bool is_wide_half(std::uint16_t c) { return (c >> 8) != 0; }
constexpr bool is_right_half(std::uint16_t c) { return is_wide_half(c) && (c & 0x80) != 0; }
constexpr bool is_left_half(std::uint16_t c) { return is_wide_half(c) && (c & 0x80) == 0; }

/// Chooses the planes for this run: the high-resolution ones when the BIOS
/// work area says so. Made once, when the window opens.
void select_text_planes();

/// The character word of cell (x, y).
std::uint16_t* char_cell_at(int x, int y);
/// The attribute word of cell (x, y).
std::uint16_t* attr_cell_at(int x, int y);

/// Writes the bytes of `text` as single-byte characters from (x, y) on, each
/// cell with `attribute`; a double-width character cut at either end loses
/// its other half to a space.
void write_text(int x, int y, const char* text, std::uint16_t attribute);

/// The index of the last text row, R - 1, as the CRT BIOS reports it now.
int probe_last_row();

/// Hides and shows the hardware text cursor.
void hide_text_cursor();
void show_text_cursor();

}  // namespace vazez
