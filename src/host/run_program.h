// Running another program for a short answer: fcitx5-remote for the input
// method, tmux for what it shows and for typing a result. Such a helper
// answers at once; one that hangs must not hold up the calculator or the
// receiver for long.
#pragma once

#include <cstddef>
#include <string>

namespace vazez {

/// Runs the program `argv` names (found on PATH, no shell), standard input
/// and standard error on /dev/null, within a second; its standard output
/// caught up to `output_limit` bytes. True when it ended by itself with
/// status 0; one that overstays is killed.
bool run_program(const char* const* argv, std::string& output, std::size_t output_limit);

}  // namespace vazez
