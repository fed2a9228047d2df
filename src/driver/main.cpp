#include "driver/main_loop.h"
#include "driver/settings.h"
#include "host/terminal_machine.h"
#include "machine/machine.h"
#include "window/help_screen.h"
#include "window/pick_up.h"

namespace {

// What a terminal with fewer rows than the text screen must show: the
// window, the help box while it is open, or during pick-up the row of the
// pick-up cursor.
vazez::RowSpan rows_in_view() {
  using vazez::settings;
  if (vazez::help_shown()) return {vazez::kHelpFirstRow, vazez::kHelpLastRow};
  if (vazez::picking_up()) return {vazez::pick_cursor.row, vazez::pick_cursor.row};
  return {settings.window_y, settings.window_y + settings.window_height + 1};
}

}  // namespace

// The host's machine serves the DOS services from the start, before any
// window: the EMS store is loaded first, in every front end.
int main(int argc, char** argv) {
  vazez::use_machine(&vazez::terminal_machine());
  vazez::keep_in_view(rows_in_view);
  const int status = vazez::run_program(argc, argv);
  vazez::end_by_signal_if_asked();
  return status;
}
