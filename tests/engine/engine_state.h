// A clean calculator engine for each test: the engine's state is global.
#pragma once

#include "engine/compiler.h"
#include "engine/interpreter.h"
#include "engine/tokens.h"
#include "engine/value_store.h"

namespace vazez {

inline void reset_engine() {
  reset_names();
  value_table.fill(0.0);
  put_constants();
  error_code = kNoError;
  next_number_slot = kFirstNumberSlot;
  angle_factor = 1.0;
}

}  // namespace vazez
