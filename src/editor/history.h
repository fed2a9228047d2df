// The line editor's history of sixteen lines.
#pragma once

#include <array>
#include <cstdint>

namespace vazez {

inline constexpr int kHistoryEntries = 16;
inline constexpr int kHistoryLineSize = 128;

extern std::array<std::array<char, kHistoryLineSize>, kHistoryEntries> history;

/// The entry that the next line goes into.
extern std::int16_t history_top;

/// Empties every entry.
void clear_history();

}  // namespace vazez
