/*
 * Stores the history ring; clearing puts a NUL first in each entry and leaves history_top alone.
 */
#include "editor/history.h"

namespace vazez {

std::array<std::array<char, kHistoryLineSize>, kHistoryEntries> history{};
std::int16_t history_top = 0;

void clear_history() {
  for (auto& entry : history) entry[0] = '\0';
}

}  // namespace vazez
