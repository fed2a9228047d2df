/*
 * Carries out a line that is one command token, which evaluate hands over instead of computing a
 * value. Most commands only change the shared settings, the result format or the value table, so
 * their effect shows in later lines; the others write text straight to the display.
 */
#include "engine/commands.h"

#include <cstdio>

#include "driver/main_loop.h"
#include "driver/settings.h"
#include "engine/value_store.h"
#include "window/calculator_window.h"
#include "window/help_screen.h"

namespace vazez {

void run_command(TokenCode command) {
  // Set before the switch so that CLS and HELP can replace it with their own error.
  error_code = kNothingToShow;
  switch (command) {
    case kClear:
      for (int slot = kFirstLetterSlot; slot < kFirstLetterSlot + 26; ++slot) value_table[static_cast<std::size_t>(slot)] = 0.0;
      reset_names();
      break;
    case kDeg: settings.degree_mode = 1; break;
    case kRad: settings.degree_mode = 0; break;
    case kCls:
      if (settings.front_end != kWindowMode) error_code = kNotWindowMode;
      else clear_text_area();
      break;
    case kHelp:
      if (settings.front_end != kWindowMode) error_code = kNotWindowMode;
      else show_help();
      break;
    case kHex: settings.hex_mode = 1; break;
    case kDec: settings.hex_mode = 0; break;
    case kDefdbl: result_format = settings.double_format; break;
    case kDefsng: result_format = settings.single_format; break;
    case kList: list_names(); break;
    case kLocate: settings.show_position = settings.show_position != 0 ? 0 : 1; break;
    case kVazez:
      show_line("Yes!! I'm  R U K E N version 1.00");
      show_line(copyright_text.data());
      break;
    default: break;  // QUIT and EXIT are the main loop's
  }
}

void list_names() {
  char number[kResultTextSize];
  char line[16 + 1 + kResultTextSize];  // 40 characters are written
  const int n = name_count();
  for (int i = 0; i < n; ++i) {
    // Outside window mode the test short-circuits and the list runs through without pausing; a
    // nonzero answer abandons the remaining names.
    if (settings.front_end == kWindowMode && page_pause(i) != 0) return;
    format_decimal(value_table[static_cast<std::size_t>(kFirstNamedSlot + i)], "%.16G", number);
    // The precision cuts a name at 16 characters and the width right-aligns a shorter one, so a
    // 4-letter name gets 12 leading spaces.
    std::snprintf(line, sizeof line, "%16.16s=%23s", name_of(i).data(), number);
    show_line(line);
  }
}

}  // namespace vazez
