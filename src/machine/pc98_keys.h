// Where the printable ASCII characters lie on the PC-98 keyboard.
#pragma once

#include <array>
#include <cstdint>

namespace vazez {

/// Key code: scan code in the high byte, character code in the low byte.
using KeyCode = std::uint16_t;

inline constexpr std::uint8_t kShiftBit = 0x01;
inline constexpr std::uint8_t kCapsBit = 0x02;
inline constexpr std::uint8_t kKanaBit = 0x04;
inline constexpr std::uint8_t kGrphBit = 0x08;
inline constexpr std::uint8_t kCtrlBit = 0x10;

struct KeyPlace {
  std::uint8_t scan;
  bool shifted;  // typed with SHIFT
};

namespace detail {
constexpr std::array<KeyPlace, 95> make_key_places() {
  // Characters 20h to 7Eh in order.
  constexpr const char* symbols = " !\"#$%&'()*+,-./";
  constexpr std::array<KeyPlace, 16> symbol_places{{
      {0x34, false}, {0x01, true}, {0x02, true}, {0x03, true}, {0x04, true}, {0x05, true},
      {0x06, true},  {0x07, true}, {0x08, true}, {0x09, true}, {0x27, true}, {0x26, true},
      {0x30, false}, {0x0B, false}, {0x31, false}, {0x32, false},
  }};
  // a to z in order.
  constexpr std::array<std::uint8_t, 26> letters{
      0x1D, 0x2D, 0x2B, 0x1F, 0x12, 0x20, 0x21, 0x22, 0x17, 0x23, 0x24, 0x25, 0x2F,
      0x2E, 0x18, 0x19, 0x10, 0x13, 0x1E, 0x14, 0x16, 0x2C, 0x11, 0x2A, 0x15, 0x29,
  };
  std::array<KeyPlace, 95> places{};
  for (int i = 0; i < 16; ++i) places[static_cast<std::size_t>(symbols[i] - 0x20)] = symbol_places[static_cast<std::size_t>(i)];
  places['0' - 0x20] = {0x0A, false};
  for (int d = 1; d <= 9; ++d) places[static_cast<std::size_t>('0' + d - 0x20)] = {static_cast<std::uint8_t>(d), false};
  places[':' - 0x20] = {0x27, false};
  places[';' - 0x20] = {0x26, false};
  places['<' - 0x20] = {0x30, true};
  places['=' - 0x20] = {0x0B, true};
  places['>' - 0x20] = {0x31, true};
  places['?' - 0x20] = {0x32, true};
  places['@' - 0x20] = {0x1A, false};
  for (int l = 0; l < 26; ++l) {
    places[static_cast<std::size_t>('A' + l - 0x20)] = {letters[static_cast<std::size_t>(l)], true};
    places[static_cast<std::size_t>('a' + l - 0x20)] = {letters[static_cast<std::size_t>(l)], false};
  }
  places['[' - 0x20] = {0x1B, false};
  places['\\' - 0x20] = {0x0D, false};
  places[']' - 0x20] = {0x28, false};
  places['^' - 0x20] = {0x0C, false};
  places['_' - 0x20] = {0x33, true};
  places['`' - 0x20] = {0x0C, true};
  places['{' - 0x20] = {0x1B, true};
  places['|' - 0x20] = {0x0D, true};
  places['}' - 0x20] = {0x28, true};
  places['~' - 0x20] = {0x1A, true};
  return places;
}
}  // namespace detail

/// The key of each printable character 20h to 7Eh, indexed by character - 20h.
inline constexpr std::array<KeyPlace, 95> key_places = detail::make_key_places();

/// The key code the keyboard BIOS gives for a printable character.
constexpr std::uint16_t key_code_of(char c) {
  return static_cast<std::uint16_t>(key_places[static_cast<std::size_t>(c - 0x20)].scan << 8 | static_cast<unsigned char>(c));
}

}  // namespace vazez
