#include "driver/main_loop.h"
#include "machine/machine.h"
#include "host/terminal_machine.h"

// The host's machine serves the DOS services from the start, before any
// window: the EMS store is loaded first, in every front end.
int main(int argc, char** argv) {
  vazez::use_machine(&vazez::terminal_machine());
  return vazez::run_program(argc, argv);
}
