// The value store: every number the calculator can name, and the packed
// names of the named variables.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

namespace vazez {

// Slots of the value table.
enum Slot : std::uint8_t {
  kLastResultSlot = 0,
  kFirstLetterSlot = 1,  // A; Z is 26
  kPiSlot = 27,
  kInftySlot = 28,
  kMinimSlot = 29,
  kFirstNamedSlot = 32,  // named variable j lives in slot 32 + j
  kFirstNumberSlot = 96, // literals of the line being compiled, up to 255
};
inline constexpr int kValueSlots = 256;
inline constexpr int kPersistentSlots = 96;
inline constexpr int kMaxNames = 64;
inline constexpr int kNameAreaSize = 1024;

inline constexpr double kPi = std::bit_cast<double>(0x400921FB54442D18ULL);
/// Four units in the last place below the largest double: the largest
/// magnitude the calculator accepts.
inline constexpr double kInfty = std::bit_cast<double>(0x7FEFFFFFFFFFFFFBULL);
/// The smallest positive subnormal double.
inline constexpr double kMinim = std::bit_cast<double>(0x0000000000000001ULL);

extern std::array<double, kValueSlots> value_table;

/// Byte 0 holds a line feed; from byte 1 the names follow, each ended by a
/// NUL, closed by an empty string at `name_area_used`.
extern std::array<char, kNameAreaSize> name_area;

/// Offsets into `name_area` of the names in area order, ended by 0 (no name
/// starts at byte 0).
extern std::array<std::uint16_t, kMaxNames + 1> name_table;

/// The index of the area's closing NUL, where the next name goes.
extern std::uint16_t name_area_used;

/// Empties the name table and area; the values of slots 32 to 95 stay.
void reset_names();

/// The slot of the named variable called `identifier` (capital letters),
/// created with the value 0 when new. On failure sets `error_code` to 13
/// (64 names exist) or 12 (no room in the area) and gives -1.
int find_or_add_name(std::string_view identifier);

/// Drops the named variables whose value is zero and repacks the rest.
void compact_names();

/// Sets up the name table and `name_area_used` from the area's bytes, as a
/// variables file left them.
void rebuild_name_table();

/// The number of named variables.
int name_count();

/// The name of named variable j.
std::string_view name_of(int j);

/// Puts PI, INFTY and MINIM into their slots.
void put_constants();

}  // namespace vazez
