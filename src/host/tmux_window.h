// What tmux shows beneath the calculator, so that window mode opens over it
// and the pick-up reaches every number on it. In an ordinary pane that is
// the pane. A pop-up (display-popup) is no pane: it floats over the window
// its client shows, so beneath it lies that whole window, every visible
// pane at its place with the lines tmux draws between panes; a zoomed pane
// fills the window alone.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vazez {

/// One pane of a window and what capture-pane gave of it.
struct PaneLines {
  int left = 0, top = 0, width = 0, height = 0;  // in cells of the window
  std::string_view lines;                        // its rows in UTF-8, each ended by a line feed
};

/// The picture of a window of `width` x `height` cells as tmux draws it:
/// each pane's rows at its place, cut or padded to its width by the columns
/// the terminal gives each character, and each cell no pane covers drawn as
/// the border line through it, joined to the border cells beside it as tmux
/// joins them (├, ┬, ┼ ...). `height` rows in UTF-8, as tmux prints panes
/// whatever the locale, each ended by a line feed.
std::string compose_window(int width, int height, std::span<const PaneLines> panes);

/// The text beneath the program, one line a row, when it runs inside tmux:
/// the pane whose terminal it has, else the pane TMUX_PANE names; in a
/// pop-up, which has neither, the window composed as above. tmux runs
/// without a shell, each time within the time limit of run_program. Empty
/// outside tmux and when tmux does not answer.
std::string tmux_text_beneath();

}  // namespace vazez
