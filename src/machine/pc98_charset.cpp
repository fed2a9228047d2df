#include "machine/pc98_charset.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vazez {

namespace {

// clang-format off
// The graphic characters 80h to 9Fh as the PC-98 font draws them.
constexpr char32_t kGraphics[32] = {
    U'▁', U'▂', U'▃', U'▄', U'▅', U'▆', U'▇', U'█',  // 80h-87h: rising blocks
    U'▏', U'▎', U'▍', U'▌', U'▋', U'▊', U'▉',        // 88h-8Eh: widening blocks
    U'┼', U'┴', U'┬', U'┤', U'├',                    // 8Fh-93h
    U'▔', U'─', U'│', U'▕',                          // 94h-97h
    U'┌', U'┐', U'└', U'┘',                          // 98h-9Bh: square corners
    U'╭', U'╮', U'╰', U'╯',                          // 9Ch-9Fh: rounded corners
};

constexpr char32_t kArrows[4] = {U'→', U'←', U'↑', U'↓'};  // 1Ch-1Fh
// clang-format on

constexpr std::uint8_t kFirstKana = 0xA1;
constexpr std::uint8_t kLastKana = 0xDF;
constexpr char32_t kKanaBase = U'\uFF61';  // half-width katakana in Unicode, from A1h

constexpr std::array<char32_t, 256> make_single_bytes() {
  std::array<char32_t, 256> glyphs{};
  for (char32_t& g : glyphs) g = kUnshownGlyph;
  glyphs[0x00] = U' ';
  for (std::size_t i = 0; i < 4; ++i) glyphs[0x1C + i] = kArrows[i];
  for (std::size_t c = 0x20; c <= 0x7E; ++c) glyphs[c] = static_cast<char32_t>(c);
  for (std::size_t i = 0; i < 32; ++i) glyphs[0x80 + i] = kGraphics[i];
  for (std::size_t c = kFirstKana; c <= kLastKana; ++c) glyphs[c] = kKanaBase + static_cast<char32_t>(c - kFirstKana);
  return glyphs;
}
constexpr std::array<char32_t, 256> kSingleBytes = make_single_bytes();

}  // namespace

char32_t single_byte_to_unicode(std::uint8_t code) { return kSingleBytes[code]; }

std::uint16_t single_byte_of(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return static_cast<std::uint16_t>(c);
  if (c >= kKanaBase && c <= kKanaBase + (kLastKana - kFirstKana)) {
    return static_cast<std::uint16_t>(kFirstKana + (c - kKanaBase));
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (kArrows[i] == c) return static_cast<std::uint16_t>(0x1C + i);
  }
  for (std::size_t i = 0; i < 32; ++i) {
    if (kGraphics[i] == c) return static_cast<std::uint16_t>(0x80 + i);
  }
  return 0;
}

}  // namespace vazez
