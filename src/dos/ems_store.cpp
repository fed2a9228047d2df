#include "dos/ems_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dos/device_probe.h"
#include "driver/local_text.h"
#include "driver/settings.h"
#include "editor/history.h"
#include "machine/machine.h"

namespace vazez {

std::int16_t ems_handle = 0;

namespace {

constexpr const char* kManagerDevice = "EMMXXXX0";
constexpr std::string_view kNoManagerMessage = "EMM が見つかりません\n";
constexpr std::string_view kNoHandleMessage = "EMS ハンドルが見つかりません\n";
constexpr std::string_view kReleasedMessage = "EMS を開放しました\n";

static_assert(kEmsHandleName.size() == 8 && kEmsSignature.size() == kEmsHistoryOffset);
static_assert(kEmsWordsOffset == kEmsHistoryOffset + sizeof history && kEmsBlockSize == 2090);

std::uint16_t word_at(std::span<const std::uint8_t> block, std::size_t at) {
  return static_cast<std::uint16_t>(block[at] | block[at + 1] << 8);
}

void put_word(std::span<std::uint8_t> block, std::size_t at, std::uint16_t word) {
  block[at] = static_cast<std::uint8_t>(word & 0xFF);
  block[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

// A history entry is what the line editor can have put there: bytes 20h to
// 7Fh (a line picked up from the screen can hold 7Fh) ended by a NUL within
// the entry's 128 bytes.
bool is_typed_line(const std::array<char, kHistoryLineSize>& entry) {
  for (const char c : entry) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return true;
    if (byte < 0x20 || byte > 0x7F) return false;
  }
  return false;
}

// The sixteen colours the options and CTRL+C give: a colour number in the
// top three bits, shown plainly (x1h) or reversed (x5h).
bool is_window_colour(std::uint16_t attribute) { return attribute <= 0xFF && ((attribute & 0x1F) == 0x01 || (attribute & 0x1F) == 0x05); }

bool is_flag(std::int16_t value) { return value == 0 || value == 1; }

// A block with the right signature may still have been damaged, or written
// by something else. Each part is judged on its own, so a sound history
// survives a bad word beside it:
//  - an entry that is no typed line is emptied whole;
//  - history_top outside 0..15 becomes 0, where an empty history starts;
//  - a mode word other than 0 or 1, and a colour no key or option gives,
//    keep the built-in setting they would have replaced;
//  - the place, height and width are taken as they are: open_window clamps
//    them to the screen before anything is drawn, and fixes the width at 40.
void restore_block(std::span<const std::uint8_t> block) {
  std::memcpy(history.data(), block.data() + kEmsHistoryOffset, sizeof history);
  for (auto& entry : history) {
    if (!is_typed_line(entry)) entry.fill('\0');
  }
  const Settings built_in = settings;
  Settings& s = settings;
  const auto word = [block](std::size_t i) { return word_at(block, kEmsWordsOffset + 2 * i); };
  const auto signed_word = [&word](std::size_t i) { return static_cast<std::int16_t>(word(i)); };
  history_top = signed_word(0);
  s.window_x = signed_word(1);
  s.window_y = signed_word(2);
  s.window_width = signed_word(3);
  s.window_height = signed_word(4);
  s.window_attribute = word(5);
  s.degree_mode = signed_word(6);
  s.hex_mode = signed_word(7);
  s.num_key_mode = signed_word(8);
  if (history_top < 0 || history_top >= kHistoryEntries) history_top = 0;
  if (!is_flag(s.degree_mode)) s.degree_mode = built_in.degree_mode;
  if (!is_flag(s.hex_mode)) s.hex_mode = built_in.hex_mode;
  if (!is_flag(s.num_key_mode)) s.num_key_mode = built_in.num_key_mode;
  if (!is_window_colour(s.window_attribute)) s.window_attribute = built_in.window_attribute;
}

}  // namespace

std::int16_t ems_find_handle() {
  Registers r{.ax = kEmsSearchHandleName};
  machine().int67(r, kEmsHandleName.data());
  return r.ah() == 0 ? static_cast<std::int16_t>(r.dx) : std::int16_t{0};
}

std::span<std::uint8_t> ems_map_block() {
  // Physical page 0, logical page 0; what was mapped there before is not kept.
  Registers map{.ax = kEmsMap << 8, .bx = 0, .dx = static_cast<std::uint16_t>(ems_handle)};
  machine().int67(map);
  if (map.ah() != 0) return {};
  Registers frame{.ax = kEmsPageFrame << 8};
  machine().int67(frame);
  if (frame.ah() != 0) return {};
  const std::span<std::uint8_t> page = machine().ems_page_frame(frame.bx);
  if (page.size() < kEmsBlockSize) return {};
  return page.first(kEmsBlockSize);
}

void ems_load() {
  ems_handle = 0;
  if (!is_character_device(kManagerDevice)) return;
  ems_handle = ems_find_handle();
  if (ems_handle == 0) {
    Registers allocate{.ax = kEmsAllocate << 8, .bx = 1};
    machine().int67(allocate);
    if (allocate.ah() != 0) return;
    ems_handle = static_cast<std::int16_t>(allocate.dx);
    // Not naming it only costs a new page at the next start.
    Registers name{.ax = kEmsSetHandleName, .dx = allocate.dx};
    machine().int67(name, kEmsHandleName.data());
  }
  // A page that cannot be mapped now is tried again at the save.
  const std::span<std::uint8_t> block = ems_map_block();
  if (block.empty()) return;
  // A fresh page has no signature: nothing to restore, the end writes it.
  if (!std::equal(kEmsSignature.begin(), kEmsSignature.end(), block.begin())) return;
  restore_block(block);
}

void ems_save() {
  if (ems_handle == 0) return;
  const std::span<std::uint8_t> block = ems_map_block();
  if (block.empty()) return;
  std::copy(kEmsSignature.begin(), kEmsSignature.end(), block.begin());
  std::memcpy(block.data() + kEmsHistoryOffset, history.data(), sizeof history);
  const Settings& s = settings;
  const auto u = [](std::int16_t value) { return static_cast<std::uint16_t>(value); };
  // The width comes before the height.
  const std::uint16_t words[] = {u(history_top),     u(s.window_x),    u(s.window_y),
                                 u(s.window_width),  u(s.window_height), s.window_attribute,
                                 u(s.degree_mode),   u(s.hex_mode),    u(s.num_key_mode)};
  static_assert(kEmsWordsOffset + sizeof words == kEmsBlockSize);
  for (std::size_t i = 0; i < std::size(words); ++i) put_word(block, kEmsWordsOffset + 2 * i, words[i]);
}

void ems_release() {
  ems_handle = 0;
  if (!is_character_device(kManagerDevice)) {
    write_local_text(stderr, kNoManagerMessage);
    return;
  }
  const std::int16_t handle = ems_find_handle();
  if (handle == 0) {
    write_local_text(stderr, kNoHandleMessage);
    return;
  }
  Registers r{.ax = kEmsDeallocate << 8, .dx = static_cast<std::uint16_t>(handle)};
  machine().int67(r);
  write_local_text(stderr, kReleasedMessage);
}

}  // namespace vazez
