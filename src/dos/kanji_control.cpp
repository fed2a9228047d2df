#include "dos/kanji_control.h"

#include <array>
#include <cstdint>
#include <span>

#include "dos/device_probe.h"
#include "machine/machine.h"

namespace vazez {

namespace {

constexpr const char* kKanjiDevice = "MS$KANJI";

// The program's summary of a front end's mode.
enum KanjiState : std::int16_t { kNotRead = -1, kInputOff = 0, kOnWith4 = 1, kOn = 2 };

// Mode bits of function 5.
constexpr std::uint16_t kSetMode = 0x8000;
constexpr std::uint16_t kInputOffBit = 0x0001;
constexpr std::uint16_t kInputOnBit = 0x0002;
constexpr std::uint16_t kSecondPair4 = 0x0004;
constexpr std::uint16_t kSecondPair8 = 0x0008;

std::int16_t saved_state = kNotRead;
std::uint32_t entry_point = 0;  // segment high, offset low
std::array<std::uint8_t, kKanjiBlockSize> block{};
std::array<std::uint8_t, 88> info_area{};

void put_word(std::size_t at, std::uint16_t word) {
  block[at] = static_cast<std::uint8_t>(word & 0xFF);
  block[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

std::uint16_t word_of(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void start_block(std::uint16_t function) {
  block.fill(0);
  put_word(0, function);
}

std::int16_t call_kanji_api() { return static_cast<std::int16_t>(machine().call_kanji_entry(entry_point, block, info_area)); }

bool find_kanji_api() {
  if (!is_character_device(kKanjiDevice)) return false;
  const std::int16_t handle = open_device(kKanjiDevice);
  if (handle < 0) return false;
  std::array<std::uint8_t, 4> entry{};
  Registers r{.ax = kDosReadControlData, .bx = static_cast<std::uint16_t>(handle), .cx = 4};
  machine().int21(r, nullptr, entry);
  close_handle(handle);
  // A failed read leaves an error code in AX, which is no count.
  if (r.carry || r.ax != 4) return false;
  entry_point = static_cast<std::uint32_t>(word_of(entry, 2)) << 16 | word_of(entry, 0);

  // A front end that leaves the area alone must not pass for one that answered.
  info_area.fill(0);
  start_block(1);
  put_word(4, static_cast<std::uint16_t>(kKanjiInfoAddress & 0xFFFF));
  put_word(6, static_cast<std::uint16_t>(kKanjiInfoAddress >> 16));
  if (call_kanji_api() < 0) return false;
  return static_cast<std::int16_t>(word_of(info_area, 0)) >= 1;
}

std::int16_t kanji_get_mode() {
  start_block(5);
  call_kanji_api();
  const std::uint16_t mode = word_of(block, 2);
  if ((mode & kInputOffBit) != 0) return kInputOff;
  return (mode & kSecondPair4) != 0 ? kOnWith4 : kOn;
}

// Input off is sent with 0x0008: the second pair is kept only for input
// that was on.
void kanji_set_mode(std::int16_t state) {
  start_block(5);
  put_word(2, static_cast<std::uint16_t>(kSetMode | (state == kInputOff ? kInputOffBit : kInputOnBit) |
                                         (state == kOnWith4 ? kSecondPair4 : kSecondPair8)));
  call_kanji_api();
}

}  // namespace

void suspend_kanji() {
  saved_state = kNotRead;
  if (!find_kanji_api()) return;
  saved_state = kanji_get_mode();
  kanji_set_mode(kInputOff);
}

void resume_kanji() {
  if (saved_state == kNotRead) return;
  kanji_set_mode(saved_state);
  saved_state = kNotRead;
}

}  // namespace vazez
