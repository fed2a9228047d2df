// The receiver's tmux mode: every result typed into the tmux pane the user
// was working in, as if typed there, so that SHIFT+ESC in a calculator
// opened in a pop-up over that pane puts the result at its cursor.
#pragma once

#include <string>
#include <string_view>

namespace vazez {

/// Types `text` into the current pane of the tmux client used last (the
/// one whose pop-up the calculator was in) with send-keys -l: literal
/// keys, no shell, never read as key names. A text holding a control
/// character (a line feed would run a shell's line) is not typed. Gives why
/// nothing was typed, or an empty string.
std::string type_into_tmux(std::string_view text);

}  // namespace vazez
