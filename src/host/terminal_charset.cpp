#include "host/terminal_charset.h"

#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vazez {

namespace {

// iconv gives the user-defined characters (rows 85 to 94) code points of the
// private use area, which terminal fonts do not have.
constexpr bool is_private_use(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// One iconv descriptor, opened once and kept to the very end: the exit
// handler that draws the last screen may still convert.
class Conversion {
 public:
  Conversion(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  /// Converts all of `in`; the bytes written to `out`, or 0 when it cannot.
  std::size_t operator()(std::span<const char> in, std::span<char> out) {
    if (cd_ == kFailed) return 0;
    char* in_at = const_cast<char*>(in.data());  // iconv does not write through it
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    const std::size_t result = iconv(cd_, &in_at, &in_left, &out_at, &out_left);
    if (result == static_cast<std::size_t>(-1) || in_left != 0) {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
      return 0;
    }
    return out.size() - out_left;
  }

 private:
  // What iconv_open gives when the C library lacks the conversion.
  static inline const iconv_t kFailed = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
  iconv_t cd_;
};

// UTF-32 in big-endian order, which iconv takes without a byte-order mark.
Conversion& euc_to_utf32() {
  static Conversion& c = *new Conversion("UTF-32BE", "EUC-JP-MS");
  return c;
}
Conversion& utf32_to_euc() {
  static Conversion& c = *new Conversion("EUC-JP-MS", "UTF-32BE");
  return c;
}

}  // namespace

char32_t double_width_to_unicode(std::uint16_t left, std::uint16_t right) {
  if (!is_pair(left, right)) return kUnshownGlyph;
  const unsigned j1 = (left & 0x7Fu) + 0x20;
  const unsigned j2 = left >> 8;
  if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return kUnshownGlyph;
  const std::array<char, 2> euc{static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
  std::array<char, 8> utf32{};
  if (euc_to_utf32()(euc, utf32) != 4) return kUnshownGlyph;
  char32_t c = 0;
  for (std::size_t i = 0; i < 4; ++i) c = c << 8 | static_cast<unsigned char>(utf32[i]);
  return is_private_use(c) ? kUnshownGlyph : c;
}

CellGlyph cell_glyph(std::uint16_t word, std::uint16_t next) {
  if (!is_double_width(word)) return {single_byte_to_unicode(static_cast<std::uint8_t>(word)), 1};
  if (!is_pair(word, next)) return {kUnshownGlyph, 1};
  const char32_t c = double_width_to_unicode(word, next);
  // Without a glyph each half shows the placeholder on its own cell.
  return {c, c == kUnshownGlyph ? 1 : 2};
}

int unicode_to_words(char32_t c, std::span<std::uint16_t, 2> words) {
  words[0] = kNoCharacterWord;
  if (const std::uint16_t code = single_byte_of(c); code != 0) {
    words[0] = code;
    return 1;
  }
  if (c < 0x80 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || is_private_use(c)) return 1;
  const std::array<char, 4> utf32{static_cast<char>(c >> 24), static_cast<char>(c >> 16 & 0xFF),
                                  static_cast<char>(c >> 8 & 0xFF), static_cast<char>(c & 0xFF)};
  std::array<char, 8> euc{};
  const std::size_t n = utf32_to_euc()(utf32, euc);
  const auto b0 = static_cast<unsigned char>(euc[0]);
  const auto b1 = static_cast<unsigned char>(euc[1]);
  if (n == 1 && b0 >= 0x20 && b0 <= 0x7E) {
    words[0] = b0;  // the yen sign and the overline: JIS X 0201 puts them at 5Ch and 7Eh
    return 1;
  }
  // Two bytes of A1h to FEh are a JIS X 0208 character; 8Eh brings half-width
  // katakana (taken above), 8Fh JIS X 0212, which the PC-98 does not have.
  if (n != 2 || b0 < 0xA1 || b0 > 0xFE || b1 < 0xA1 || b1 > 0xFE) return 1;
  words[0] = static_cast<std::uint16_t>((b1 & 0x7F) << 8 | ((b0 & 0x7F) - 0x20));
  words[1] = static_cast<std::uint16_t>(words[0] | 0x80);
  return 2;
}

int unicode_to_cells(char32_t c, int columns, std::span<std::uint16_t, 2> words) {
  if (columns <= 0) return 0;  // a combining mark: nothing of its own
  const int n = unicode_to_words(c, words);
  if (columns == 1) {
    if (n == 2) words[0] = kNoCharacterWord;
    return 1;
  }
  if (n == 1) words[1] = words[0] == kNoCharacterWord ? kNoCharacterWord : 0x0020;
  return 2;
}

}  // namespace vazez
