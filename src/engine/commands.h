// The calculator's commands: one keyword that makes a whole line.
#pragma once

#include "engine/tokens.h"

namespace vazez {

/// Carries out a command. Leaves `error_code` 255, or 16 when the command
/// needs window mode and the program is not in it.
void run_command(TokenCode command);

/// Shows one line per named variable (the command LIST).
void list_names();

}  // namespace vazez
