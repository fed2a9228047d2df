// Standard input and output of filter and command-line mode: lines read
// from large blocks, output gathered in one large buffer, and every failure
// of either kept to be told at the end.
#pragma once

#include <csignal>
#include <cstddef>

#include "driver/main_loop.h"

namespace vazez {

/// Set by CTRL+C outside window mode: a read or write it interrupts gives up
/// instead of waiting on.
extern volatile std::sig_atomic_t break_requested;

/// Takes standard input and output as this run finds them: a closed one of
/// the three standard descriptors is held by /dev/null, so that no file the
/// program opens lands on it, and counts as failed at its first use; input
/// from a terminal is not echoed, since the terminal has shown it already.
/// Empties both buffers; called once at the start of every run.
void open_standard_io();

enum class InputLine {
  kRead,      // a line is in the buffer
  kTooLong,   // a line longer than the buffer was read whole and echoed
  kNulByte,   // a line holding a NUL byte, echoed as it came
  kEnd,       // end of input, a read error, or output that can no longer be written
  kBreak,     // CTRL+C
};

/// Reads the next line of standard input without its line feed (nor a CR
/// right before it) and echoes it. What was written before is sent out
/// first whenever the input must be waited for.
InputLine read_input_line(char (&line)[kLineSize]);

/// Adds bytes to the output; the buffer goes out when it is full.
void put_output(const char* bytes, std::size_t size);

/// Room for `size` bytes (at most 64 KiB) at the end of the output, to be
/// written in place; as put_output, the buffer goes out first when they do
/// not fit.
char* output_space(std::size_t size);

/// Sends out what the buffer holds; false once any write has failed.
bool flush_output();

/// Names each failed read or write of this run on standard error; gives
/// true when there was one.
bool report_stream_errors();

}  // namespace vazez
