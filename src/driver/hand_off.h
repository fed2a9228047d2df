// Handing the last result to another program's device at exit.
#pragma once

namespace vazez {

/// Writes the result text to the device "$$VUD" when it exists; silent otherwise.
void hand_off_result(const char* text);

}  // namespace vazez
