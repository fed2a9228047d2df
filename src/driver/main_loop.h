// The program's spine: start-up, the read-compile-run-show loop, the end;
// and how lines go in and out of the front end in use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vazez {

inline constexpr std::size_t kLineSize = 128;
inline constexpr std::size_t kResultTextSize = 42;

enum ReaderCode : std::int16_t {
  kLineRead = 0,
  kShiftEscape = 1,  // the user ended the program with SHIFT+ESC
  kEndOfInput = 2,   // ESC, the end of standard input, or the expression used up
  kBreak = 3,        // CTRL+C outside window mode: end at once, no end steps
  kLineTooLong = 4,  // a line longer than the line buffer, dropped whole
  kLineWithNul = 5,  // a line holding a NUL byte, dropped
};

/// Runs the calculator with the program's arguments on the machine
/// installed; gives the exit code. Window mode ends with 1 when there is
/// none, or when it cannot open its screen (it said why).
int run_program(int argc, char** argv);

/// Gets one line from the front end into `line`.
ReaderCode read_line(char (&line)[kLineSize], std::int16_t start_position);

/// Shows one line of output through the front end in use.
void show_line(const char* text);

/// The text of a result as the display shows it, in the current mode.
void format_result(double value, char (&text)[kResultTextSize]);

/// `value` by a "%.nG" format, its exponent widened to a sign and three digits.
void format_decimal(double value, const char* format, char (&text)[kResultTextSize]);

}  // namespace vazez
