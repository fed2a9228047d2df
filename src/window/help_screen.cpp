#include "window/help_screen.h"

#include <array>

#include "driver/settings.h"
#include "editor/keyboard.h"
#include "window/calculator_window.h"
#include "window/text_screen.h"

namespace vazez {

namespace {

// 44 columns each, shown from column 18, row 4. 1Ch to 1Fh are the arrow
// glyphs; 95h, 96h and 9Ch to 9Fh the frame pieces.
constexpr std::array<const char*, 14> help_lines{
    "\x9C\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95"
    "\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x9D",
    "\x96 [RETURN] ..................... calculate \x96",
    "\x96 [ESC] ............................. quit \x96",
    "\x96 [SHIFT]+[ESC] ..... quit & output to VUD \x96",
    "\x96 [\x1C],[\x1D] .................... move cursor \x96",
    "\x96 [\x1E],[\x1F] ........................ history \x96",
    "\x96 [SHIFT]+[\x1E] ......... insert last result \x96",
    "\x96 [SHIFT]+[\x1F] ........ pick up from screen \x96",
    "\x96 [ROLLUP],[ROLLDOWN] ...... resize window \x96",
    "\x96 [CTRL]+[\x1C],[\x1D],[\x1E],[\x1F] ..... move window \x96",
    "\x96 [CTRL]+[N] ................ NUM key mode \x96",
    "\x96 [CTRL]+[X] ............. hex-number mode \x96",
    "\x96 [CTRL]+[D] .......... chenge digree mode \x96",
    "\x9E\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95\x95"
    "\x95 Hit any key \x95\x95\x95\x95\x9F",
};

constexpr int kHelpColumn = 18;
static_assert(kHelpLastRow - kHelpFirstRow + 1 == help_lines.size());
bool showing = false;  // a shorter terminal keeps the box in view
constexpr const char* kPagingPrompt = "== Hit any key ==";

}  // namespace

bool help_shown() { return showing; }

void show_help() {
  std::array<std::uint16_t, kScreenCells> chars;
  std::array<std::uint16_t, kScreenCells> attrs;
  for (int i = 0; i < kScreenCells; ++i) {
    attrs[static_cast<std::size_t>(i)] = *attr_cell_at(i, 0);
    chars[static_cast<std::size_t>(i)] = *char_cell_at(i, 0);
  }
  for (std::size_t k = 0; k < help_lines.size(); ++k) {
    write_text(kHelpColumn, kHelpFirstRow + static_cast<int>(k), help_lines[k], kPlainAttribute);
  }
  showing = true;
  read_key();  // whichever key, ESC too, only closes the help
  showing = false;
  for (int i = 0; i < kScreenCells; ++i) {
    *attr_cell_at(i, 0) = attrs[static_cast<std::size_t>(i)];
    *char_cell_at(i, 0) = chars[static_cast<std::size_t>(i)];
  }
}

int page_pause(int n) {
  const int h = settings.window_height;
  if (n % (h - 1) != h - 2) return 0;
  write_text(settings.window_x + 3, settings.window_y + 1 + output_row, kPagingPrompt, kPlainAttribute);
  while (key_waiting() == 0) {
    // The key stays in the buffer until the prompt has moved up.
  }
  advance_row();
  return scan_code(read_key()) == kScanEsc ? 1 : 0;
}

}  // namespace vazez
