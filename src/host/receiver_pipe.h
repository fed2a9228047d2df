// Where the program that receives the last result listens: a named pipe
// "$$VUD" in a directory only the user can enter. The calculator writes to
// it and vazez-vud creates it, so both find it here.
#pragma once

#include <string>

#include "host/host_files.h"

namespace vazez {

/// `$XDG_RUNTIME_DIR/vazez`, or `/tmp/vazez-UID` when XDG_RUNTIME_DIR is
/// unset or empty.
std::string receiver_directory();

/// The named pipe in `receiver_directory()`.
std::string receiver_pipe_path();

}  // namespace vazez
