// The help box over the whole screen, and the pause of long listings.
#pragma once

namespace vazez {

/// The screen rows the help box covers.
inline constexpr int kHelpFirstRow = 4;
inline constexpr int kHelpLastRow = 17;

/// Shows the help box over everything, waits for one key (thrown away) and
/// puts the screen back exactly.
void show_help();
/// True while the help box waits for its key.
bool help_shown();

/// Called before listing line `n`: pauses with "== Hit any key ==" each time
/// the text area has filled. Gives 1 when the user stops the listing (ESC,
/// with or without SHIFT), 0 when it goes on.
int page_pause(int n);

}  // namespace vazez
