// The program's state as a fresh process starts with it. The state is
// global, so every test or fuzz input that runs the program begins here.
#pragma once

#include <cstdlib>

#include "dos/ems_store.h"
#include "driver/settings.h"
#include "editor/history.h"
#include "host/host_files.h"
#include "engine/compiler.h"
#include "engine/interpreter.h"
#include "engine/tokens.h"
#include "engine/value_store.h"
#include "window/calculator_window.h"

namespace vazez {

inline void fresh_program() {
  unsetenv("VAZEZ");
  settings = Settings{};
  result_format = settings.double_format;
  value_table.fill(0.0);
  reset_names();
  clear_history();
  history_top = 0;
  output_row = 0;
  error_code = kNoError;
  ems_handle = 0;
  next_number_slot = kFirstNumberSlot;
  angle_factor = 1.0;
  file_problem_reported = false;
}

}  // namespace vazez
