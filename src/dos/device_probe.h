// The probe that gates every optional DOS service.
#pragma once

namespace vazez {

/// True when `name` opens as a character device.
bool is_character_device(const char* name);

}  // namespace vazez
