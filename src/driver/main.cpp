#include "driver/main_loop.h"

int main(int argc, char** argv) { return vazez::run_program(argc, argv); }
