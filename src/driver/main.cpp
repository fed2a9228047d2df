#include "driver/main_loop.h"
#include "machine/terminal_machine.h"

int main(int argc, char** argv) { return vazez::run_program(argc, argv, vazez::start_terminal_machine); }
