// The EMS state store: history, window place, size and colour and the
// display modes kept from one run to the next.
#pragma once

#include <cstdint>

namespace vazez {

/// The program's EMS handle; 0 means none, and then nothing is saved.
extern std::int16_t ems_handle;

/// Restores the stored state, when there is one.
void ems_load();

/// Stores the state for the next run.
void ems_save();

/// Gives the stored page back (the option /!), reporting on standard error.
void ems_release();

}  // namespace vazez
