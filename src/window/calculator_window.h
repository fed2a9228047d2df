// The calculator window: a framed box drawn over the text screen, with its
// title and mode labels in the frame and a text area in which lines scroll
// up like a pocket computer's paper. The screen beneath is saved first and
// put back when the window goes.
#pragma once

#include <cstdint>

namespace vazez {

inline constexpr int kMinWindowHeight = 4;
inline constexpr int kMaxWindowHeight = 22;
inline constexpr int kResultWidth = 40;

/// The largest value y + h may take: the last screen row is never covered.
extern std::int16_t window_row_limit;
/// The text row on which the next output goes.
extern std::int16_t output_row;

/// Opens the window with the options given (-1: not given), clamped to the
/// screen, and clears its text area.
void open_window(std::int16_t x_option, std::int16_t y_option, std::int16_t height_option, std::int16_t colour_option);
/// Takes the window away, putting the screen back, and shows the hardware cursor.
void close_window();
/// Blanks every text row; output starts again at the top.
void clear_text_area();
/// Shows a line right-aligned in the result field (its first 40 characters
/// when longer) and moves to the next row.
void window_print_line(const char* text);
/// The next output row, scrolling at the bottom.
void advance_row();
void scroll_text_area();
/// Blanks the rows a line of `length` characters from text row `first` covers.
void blank_line_rows(int first, int length);
/// Moves the window by (dx, dy) when it stays in range; nothing otherwise.
void move_window(int dx, int dy);
/// One text row more or less, within the limits.
void grow_window();
void shrink_window();
/// Puts the window on the screen (saving what it covers) or takes it off
/// (keeping its text).
void show_window();
void hide_window();
/// Redraws the frame, the title, the mode labels and the position display.
void draw_status_line();

}  // namespace vazez
