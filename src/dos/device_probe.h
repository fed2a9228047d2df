// The probe that gates every optional DOS service, and the opening of the
// devices behind them.
#pragma once

#include <cstdint>

namespace vazez {

inline constexpr std::uint8_t kReadAccess = 0x00;
inline constexpr std::uint8_t kWriteAccess = 0x01;

/// Opens the device `name` (at most 8 characters); gives its handle, or -1.
/// Without a machine no device opens.
std::int16_t open_device(const char* name, std::uint8_t access = kReadAccess);

/// Closes a handle `open_device` gave.
void close_handle(std::int16_t handle);

/// True when `name` opens as a character device, not as a disk file.
bool is_character_device(const char* name);

}  // namespace vazez
