// The PC-98 as a terminal shows it: the text planes drawn into the
// terminal's alternate screen at the PC-98's frame rate, PC keys turned into
// PC-98 key codes, and a frame clock that sleeps instead of spinning.
#pragma once

#include "machine/machine.h"

namespace vazez {

/// The machine of this host: the DOS services from the start, in every front
/// end; the terminal library is touched only by open_screen. That takes the
/// terminal for window mode; it fails, after a message on standard error,
/// when standard input and output are no terminal, the terminal is smaller
/// than 80 x 20 or its type cannot move the cursor. The terminal is restored
/// at exit, on every signal that ends the program and on every stop.
Machine& terminal_machine();

/// Rows of the text planes, first and last.
struct RowSpan {
  int first;
  int last;
};

/// While the terminal has fewer rows than the planes, it shows the rows that
/// `rows` gives, asked at every frame; without it, the top ones.
void keep_in_view(RowSpan (*rows)());

/// SIGTERM and SIGHUP make window mode end as the user ending it would; once
/// the program has done so, this ends it by that signal, so that its exit
/// status tells it. Returns when no such signal came.
void end_by_signal_if_asked();

}  // namespace vazez
