#include "dos/device_probe.h"

namespace vazez {

// This host offers no DOS character devices yet: every optional service
// that asks finds itself absent and is skipped silently.
bool is_character_device(const char*) { return false; }

}  // namespace vazez
