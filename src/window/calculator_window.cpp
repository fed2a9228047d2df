/*
 * Draws the framed calculator window straight into the text planes and keeps what lies beneath it,
 * so that hiding it puts the screen back. Opening chooses the planes, fits position and height to
 * the screen, saves the covered cells and draws; closing restores them. Hiding and showing swap
 * two save areas: the cells beneath and the window's own text. Moving is a hide, a change of
 * position and a show, while growing and shrinking handle one row at the bottom. Position and
 * height live in the shared settings, and printing goes to the row held in output_row.
 */
#include "window/calculator_window.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "driver/settings.h"
#include "window/text_screen.h"

namespace vazez {

// The largest y + h allowed: with last screen row 24 it is 22, so the bottom frame, at y + h + 1,
// reaches row 23 at most.
std::int16_t window_row_limit = 22;
// Counted from the top of the text area; stays within 0 to h - 1 between calls.
std::int16_t output_row = 0;

namespace {

// The window spans w + 6 columns: outer margin, frame, inner margin, the
// result field, inner margin, frame, outer margin.
constexpr int kSpan = kResultWidth + 6;       // 46 words a row of the screen beneath
constexpr int kTextSpan = kResultWidth + 2;   // 42 words a row of the text area
constexpr int kSavedRows = kMaxWindowHeight + 2;

std::array<std::uint16_t, kSavedRows * kSpan> under_chars{};
std::array<std::uint16_t, kSavedRows * kSpan> under_attrs{};
// Holds characters without attributes, because showing the window gives the text area the plain
// attribute again. Its rows are 42 words apart, not 46.
std::array<std::uint16_t, kSavedRows * kSpan> text_save{};

// PC-98 graphic characters of the frame.
constexpr char kHorizontal = '\x95';
constexpr char kVertical = '\x96';

template <std::size_t N>
struct FrameString {
  std::array<char, N + 1> bytes{};
  // The middle must fit in N - 2 characters. The last byte is never written and stays the
  // terminating zero.
  constexpr FrameString(char first, const char* middle, char fill, char last) {
    std::size_t i = 0;
    bytes[i++] = first;
    for (; *middle != '\0'; ++middle) bytes[i++] = *middle;
    while (i < N - 1) bytes[i++] = fill;
    bytes[i++] = last;
  }
  const char* c_str() const { return bytes.data(); }
};

// Both 44 columns wide, drawn from the left frame.
constexpr FrameString<44> top_string('\x9C', "\x95\x95 VAZEZ ver 1.00 ", kHorizontal, '\x9D');
constexpr FrameString<44> bottom_string('\x9E', "", kHorizontal, '\x9F');
constexpr char side_string[] = {kVertical, '\0'};
constexpr FrameString<kTextSpan> blank_line(' ', "", ' ', ' ');

int x() { return settings.window_x; }
int y() { return settings.window_y; }
int h() { return settings.window_height; }

// The caller's row length sets the stride, so saving and restoring must pass the same one: row 2,
// column 3 is word 95 with 46, but 87 with 42.
std::uint16_t& saved(std::array<std::uint16_t, kSavedRows * kSpan>& area, int row, int column, int row_length) {
  return area[static_cast<std::size_t>(row * row_length + column)];
}

void blank_text_row(int screen_row) { write_text(x() + 2, screen_row, blank_line.c_str(), kPlainAttribute); }

// The screen row y + i beneath the window to or from row i of the save areas.
void save_under_row(int i) {
  for (int j = 0; j < kSpan; ++j) {
    saved(under_chars, i, j, kSpan) = *char_cell_at(x() + j, y() + i);
    saved(under_attrs, i, j, kSpan) = *attr_cell_at(x() + j, y() + i);
  }
}

void restore_under_row(int i) {
  for (int j = 0; j < kSpan; ++j) {
    *char_cell_at(x() + j, y() + i) = saved(under_chars, i, j, kSpan);
    *attr_cell_at(x() + j, y() + i) = saved(under_attrs, i, j, kSpan);
  }
}

}  // namespace

void open_window(std::int16_t x_option, std::int16_t y_option, std::int16_t height_option, std::int16_t colour_option) {
  select_text_planes();
  // The save areas hold at most 30 rows; a BIOS that reports more, or fewer
  // than the smallest PC-98 screen, is kept within what the window can take.
  window_row_limit = static_cast<std::int16_t>(std::clamp(probe_last_row(), 19, 29) - 2);
  hide_text_cursor();

  Settings& s = settings;
  if (height_option >= kMinWindowHeight) s.window_height = height_option;
  // Options count from 1 and name the frame's corner, as the position label does: x 2 gives
  // window_x 0, whose frame stands in screen column 1.
  if (x_option > 0) s.window_x = static_cast<std::int16_t>(x_option - 2);
  if (y_option > 0) s.window_y = static_cast<std::int16_t>(y_option - 1);
  // The colour goes into the top three bits: 7 gives E1h. From 8 on the same colours come
  // reversed: 12 gives 85h.
  if (colour_option >= 0 && colour_option <= 7) s.window_attribute = static_cast<std::uint16_t>(colour_option * 32 + 1);
  if (colour_option >= 8 && colour_option <= 15) s.window_attribute = static_cast<std::uint16_t>((colour_option - 8) * 32 + 5);

  // The frame strings and save areas are made for a 40-column result field.
  s.window_width = kResultWidth;
  s.window_height = static_cast<std::int16_t>(std::clamp<int>(s.window_height, kMinWindowHeight, kMaxWindowHeight));
  // Height is settled before y, whose upper bound depends on it.
  s.window_height = std::min(s.window_height, window_row_limit);
  s.window_x = static_cast<std::int16_t>(std::clamp<int>(s.window_x, 0, 75 - kResultWidth));
  s.window_y = static_cast<std::int16_t>(std::clamp<int>(s.window_y, 0, window_row_limit - s.window_height));

  show_window();
  // Showing has just copied text_save into the window, which holds no text of this session yet.
  clear_text_area();
}

void close_window() {
  hide_window();
  show_text_cursor();
}

void clear_text_area() {
  for (int i = 0; i < h(); ++i) blank_text_row(y() + 1 + i);
  output_row = 0;
}

void window_print_line(const char* text) {
  const std::size_t n = std::strlen(text);
  std::uint16_t* cell = char_cell_at(x() + 3, y() + 1 + output_row);
  // Right-aligns the text: "123" gets 37 blanks before it. Beyond 40 characters the tail is
  // dropped.
  for (std::size_t pad = n < kResultWidth ? kResultWidth - n : 0; pad > 0; --pad) *cell++ = 0x0020;
  for (std::size_t i = 0; i < std::min<std::size_t>(n, kResultWidth); ++i) *cell++ = static_cast<unsigned char>(text[i]);
  advance_row();
}

void advance_row() {
  if (++output_row < h()) return;
  // The row index stays on the last row, which scrolling has just blanked.
  scroll_text_area();
  output_row = static_cast<std::int16_t>(h() - 1);
}

void scroll_text_area() {
  for (int i = 0; i + 1 < h(); ++i) {
    std::memcpy(char_cell_at(x() + 3, y() + 1 + i), char_cell_at(x() + 3, y() + 2 + i), kResultWidth * sizeof(std::uint16_t));
  }
  blank_text_row(y() + h());
}

void blank_line_rows(int first, int length) {
  // A started row counts as a whole one: length 41 blanks two rows, 0 none. The caller keeps the
  // rows inside the text area.
  for (int k = 0; length > 0; ++k, length -= kResultWidth) blank_text_row(y() + 1 + first + k);
}

void move_window(int dx, int dy) {
  const int nx = x() + dx;
  const int ny = y() + dy;
  if (nx < 0 || nx > 75 - kResultWidth || ny < 0 || ny > window_row_limit - h()) return;
  // Must run at the old position, since both save areas are addressed through the current
  // settings.
  hide_window();
  settings.window_x = static_cast<std::int16_t>(nx);
  settings.window_y = static_cast<std::int16_t>(ny);
  show_window();
}

void grow_window() {
  if (h() >= kMaxWindowHeight) return;
  if (y() + h() >= window_row_limit) {
    if (y() == 0) return;
    move_window(0, -1);
  }
  settings.window_height = static_cast<std::int16_t>(h() + 1);
  // The row newly covered is saved before anything is drawn on it; the rows above keep their
  // indexes. Growing from 5 to 6 saves row 7 and turns row 6, the old bottom frame, into text.
  save_under_row(h() + 1);
  blank_text_row(y() + h());
  blank_text_row(y() + h() + 1);
  draw_status_line();
}

void shrink_window() {
  if (h() <= kMinWindowHeight) return;
  // With output on the last row, the text moves up one row so that the top line is lost instead of
  // the newest.
  if (output_row + 1 >= h()) {
    scroll_text_area();
    --output_row;
  }
  restore_under_row(h() + 1);
  settings.window_height = static_cast<std::int16_t>(h() - 1);
  draw_status_line();
}

void show_window() {
  // Saving comes first; after drawing, the window itself would be taken for the screen beneath.
  for (int i = 0; i < h() + 2; ++i) save_under_row(i);
  for (int i = 0; i < h(); ++i) {
    for (int j = 0; j < kTextSpan; ++j) {
      *char_cell_at(x() + 2 + j, y() + 1 + i) = saved(text_save, i, j, kTextSpan);
      *attr_cell_at(x() + 2 + j, y() + 1 + i) = kPlainAttribute;
    }
  }
  draw_status_line();
}

void hide_window() {
  for (int i = 0; i < h(); ++i) {
    for (int j = 0; j < kTextSpan; ++j) saved(text_save, i, j, kTextSpan) = *char_cell_at(x() + 2 + j, y() + 1 + i);
  }
  for (int i = 0; i < h() + 2; ++i) restore_under_row(i);
}

void draw_status_line() {
  Settings& s = settings;
  const std::uint16_t colour = s.window_attribute;
  // The whole frame line is redrawn before its labels, which wipes a label whose mode has been
  // switched off.
  write_text(x() + 1, y(), top_string.c_str(), colour);
  const bool reversed = (colour & kReverseBit) != 0;
  // The labels follow the window: the two values of each pair differ in bit 2, the reverse bit.
  s.label_attribute_a = reversed ? 0x85 : 0x81;
  s.label_attribute_b = reversed ? 0xC5 : 0xC1;
  write_text(x() + 35, y(), s.degree_mode != 0 ? " DEG " : " RAD ", s.label_attribute_a);
  if (s.hex_mode != 0) write_text(x() + 29, y(), " HEX ", s.label_attribute_b);
  for (int r = y() + 1; r <= y() + h(); ++r) {
    write_text(x() + 1, r, side_string, colour);
    write_text(x() + 44, r, side_string, colour);
  }
  write_text(x() + 1, y() + h() + 1, bottom_string.c_str(), colour);
  if (s.num_key_mode != 0) write_text(x() + 35, y() + h() + 1, " NUM ", s.label_attribute_b);
  if (s.show_position != 0) {
    // The clamps keep it to 16 characters; the buffer takes any three numbers.
    char position[48];
    std::snprintf(position, sizeof position, " x:%d y:%d h:%d ", x() + 2, y() + 1, h());
    write_text(x() + 3, y() + h() + 1, position, colour);
  }
}

}  // namespace vazez
