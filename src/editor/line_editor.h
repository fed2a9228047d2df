// The line editor of window mode: one line typed into the window, with
// history, templates, the last result, pick-up and the window's own keys.
#pragma once

#include <cstdint>

namespace vazez {

inline constexpr int kLineLimit = 127;

/// Edits the caller's 128-byte `line` in place, with the cursor first at
/// `start` (at most the line's length). Gives 0 after RETURN, 1 after
/// SHIFT+ESC, 2 after ESC.
std::int16_t edit_line(char* line, int start);

/// Inserts `text` at the cursor, a character at a time, while the line has
/// room (a beep for the first that does not fit).
void insert_text(char* line, const char* text, int& cursor, int& length);

}  // namespace vazez
