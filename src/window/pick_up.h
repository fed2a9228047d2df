// Picking text up from anywhere on the screen into the line, and the beep.
#pragma once

#include <cstdint>

namespace vazez {

inline constexpr int kPickUpSize = 41;  // 40 characters and the NUL

struct PickCursor {
  std::int16_t column = 0;
  std::int16_t row = 0;
};
/// Where the pick-up cursor stands; kept from one pick-up to the next.
extern PickCursor pick_cursor;

/// Takes the window off the screen and lets the user select up to 40
/// characters anywhere; full-width letters, digits and symbols arrive as
/// ASCII. Leaves the text in `buffer`, empty when the user backs out.
void pick_up(char (&buffer)[kPickUpSize]);
/// True while pick_up runs: the window is off the screen and the cursor
/// may stand on any row.
bool picking_up();

/// The number (1 to 81) of the full-width character whose left-half word is
/// `code`, or 0.
int find_wide_char(std::uint16_t code);

/// Sounds the buzzer for three frames, dropping keys typed meanwhile.
void beep();

}  // namespace vazez
