// The PC-98 as a terminal shows it: the text planes drawn into the
// terminal's alternate screen at the PC-98's frame rate, PC keys turned into
// PC-98 key codes, and a frame clock that sleeps instead of spinning.
#pragma once

#include "machine/machine.h"

namespace vazez {

/// The machine of this host: the DOS services from the start, in every front
/// end. Its open_screen takes the terminal for window mode; it fails, after
/// a message on standard error, when standard input and output are no
/// terminal or the terminal is smaller than 80 x 20. The terminal is
/// restored at exit and on the signals that end the program.
Machine& terminal_machine();

}  // namespace vazez
