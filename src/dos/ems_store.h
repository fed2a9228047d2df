// The EMS state store: history, window place, size and colour and the
// display modes kept from one run to the next in one EMS page of a named
// handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vazez {

/// The program's EMS handle; 0 means none, and then nothing is saved.
extern std::int16_t ems_handle;

/// The name the program's handle is found again by (8 characters, no NUL).
inline constexpr std::string_view kEmsHandleName = "vadEVIZO";
inline constexpr std::string_view kEmsSignature = "VAZEZ EMS AREA (type F)\n";

// The stored block at the start of the handle's logical page 0.
inline constexpr std::size_t kEmsHistoryOffset = 0x0018;
inline constexpr std::size_t kEmsWordsOffset = 0x0818;  // history_top, then the eight settings words
inline constexpr std::size_t kEmsBlockSize = 0x082A;

/// The handle of the name kEmsHandleName, or 0.
std::int16_t ems_find_handle();

/// Maps logical page 0 of `ems_handle` into physical page 0; gives the
/// block there, or an empty span when that fails.
std::span<std::uint8_t> ems_map_block();

/// Restores the stored state, when there is one.
void ems_load();

/// Stores the state for the next run.
void ems_save();

/// Gives the stored page back (the option /!), reporting on standard error.
void ems_release();

}  // namespace vazez
