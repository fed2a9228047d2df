#include "engine/value_store.h"

#include <cstring>

#include "engine/tokens.h"

namespace vazez {

std::array<double, kValueSlots> value_table{};
std::array<char, kNameAreaSize> name_area{};
std::array<std::uint16_t, kMaxNames + 1> name_table{};
std::uint16_t name_area_used = 1;

namespace {

constexpr char kAreaMark = '\n';

bool is_name_start(char c) { return c >= 'A' && c <= 'Z'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '_'; }

// The length of the name at `at` when it is one the program could have
// written there: capitals, digits and _, a capital first, two characters at
// least, and a NUL early enough to leave room for the closing empty string.
// 0 otherwise.
std::size_t stored_name_length(std::size_t at) {
  std::size_t end = at;
  while (end < kNameAreaSize && name_area[end] != '\0') {
    if (!is_name_char(name_area[end])) return 0;
    ++end;
  }
  const std::size_t length = end - at;
  if (end + 1 >= kNameAreaSize || length < 2 || !is_name_start(name_area[at])) return 0;
  return length;
}

}  // namespace

void reset_names() {
  name_table[0] = 0;
  name_area[0] = kAreaMark;
  name_area[1] = '\0';
  name_area_used = 1;
}

int name_count() {
  int n = 0;
  while (name_table[static_cast<std::size_t>(n)] != 0) ++n;
  return n;
}

std::string_view name_of(int j) { return &name_area[name_table[static_cast<std::size_t>(j)]]; }

int find_or_add_name(std::string_view identifier) {
  const int n = name_count();
  for (int j = 0; j < n; ++j) {
    if (same_word(name_of(j), identifier)) return kFirstNamedSlot + j;
  }
  if (n >= kMaxNames) {
    error_code = kUserVarAreaExceed;
    return -1;
  }
  if (name_area_used + identifier.size() + 2 > kNameAreaSize) {
    error_code = kNameAreaFilledUp;
    return -1;
  }
  name_table[static_cast<std::size_t>(n)] = name_area_used;
  name_table[static_cast<std::size_t>(n) + 1] = 0;
  value_table[static_cast<std::size_t>(kFirstNamedSlot + n)] = 0.0;
  std::memcpy(&name_area[name_area_used], identifier.data(), identifier.size());
  name_area_used = static_cast<std::uint16_t>(name_area_used + identifier.size() + 1);
  name_area[name_area_used - 1U] = '\0';
  name_area[name_area_used] = '\0';
  return kFirstNamedSlot + n;
}

void compact_names() {
  std::size_t w = 1;
  std::size_t d = 0;
  for (std::size_t s = 0; name_table[s] != 0; ++s) {
    if (value_table[kFirstNamedSlot + s] == 0.0) continue;
    value_table[kFirstNamedSlot + d] = value_table[kFirstNamedSlot + s];
    // Kept names only move towards the start, so a forward copy is safe.
    std::size_t from = name_table[s];
    name_table[d] = static_cast<std::uint16_t>(w);
    while (name_area[from] != '\0') name_area[w++] = name_area[from++];
    name_area[w++] = '\0';
    ++d;
  }
  name_table[d] = 0;
  name_area[w] = '\0';
  name_area_used = static_cast<std::uint16_t>(w);
}

void rebuild_name_table() {
  // A damaged area is cut at its first name that the program could not have
  // written (a bad byte, no NUL in reach, a repeated name, a 65th name): the
  // names before it are kept and the closing empty string is put there, so
  // the area again holds exactly what the table says.
  std::size_t at = 1;
  std::size_t n = 0;
  while (name_area[at] != '\0' && n < kMaxNames) {
    const std::size_t length = stored_name_length(at);
    if (length == 0) break;
    const std::string_view name(&name_area[at], length);
    bool repeated = false;
    for (std::size_t j = 0; j < n; ++j) repeated = repeated || name_of(static_cast<int>(j)) == name;
    if (repeated) break;
    name_table[n++] = static_cast<std::uint16_t>(at);
    at += length + 1;
  }
  name_area[at] = '\0';
  name_table[n] = 0;
  name_area_used = static_cast<std::uint16_t>(at);
}

void put_constants() {
  value_table[kPiSlot] = kPi;
  value_table[kInftySlot] = kInfty;
  value_table[kMinimSlot] = kMinim;
}

}  // namespace vazez
