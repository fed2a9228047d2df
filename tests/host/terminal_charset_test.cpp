#include "host/terminal_charset.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vazez {
namespace {

constexpr char32_t kUnshown = kUnshownGlyph;

TEST(TerminalCharset, DoubleWidthPairs) {
  struct Case {
    std::uint16_t left;
    std::uint16_t right;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x3003, 0x3083, U'０'},      // JIS 2330h, the full-width digit zero
      {0x3003, 0x3003, U'０'},      // right half with bit 7 clear, as other software leaves it
      {0x210D, 0x218D, U'①'},       // NEC row 13: 2D21h
      {0x350D, 0x358D, U'Ⅰ'},       // 2D35h
      {0x2101, 0x2181, U'\u3000'},  // the ideographic space, 2121h
      {0x2204, 0x2284, U'あ'},      // 2422h
      {0x2110, 0x2190, U'亜'},      // 3021h
      {0x2108, 0x2188, U'─'},       // 2821h
      {0x4101, 0x4181, U'～'},      // 2141h, the wave dash as EUC-JP-MS has it
      {0x3003, 0x3183, kUnshown},   // halves of different characters
      {0x3083, 0x3083, kUnshown},   // two right halves
      {0x2109, 0x2189, kUnshown},   // 2921h: no character there
      {0x2155, 0x21D5, kUnshown},   // 7521h: a user-defined character
      {0x215F, 0x21DF, kUnshown},   // 7F21h: beyond JIS X 0208
      {0x0041, 0x0041, kUnshown},   // single-byte words
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.left << ' ' << c.right);
    EXPECT_EQ(double_width_to_unicode(c.left, c.right), c.glyph);
  }
}

// A row as a terminal draws it, cell by cell: each glyph as it is, a
// double-width one followed by '+' for the cell it also covers.
std::u32string draw(const std::vector<std::uint16_t>& row) {
  std::u32string shown;
  for (std::size_t x = 0; x < row.size();) {
    const CellGlyph g = cell_glyph(row[x], x + 1 < row.size() ? row[x + 1] : 0);
    shown += g.glyph;
    if (g.cells == 2) shown += U'+';
    x += static_cast<std::size_t>(g.cells);
  }
  return shown;
}

TEST(TerminalCharset, CellsOfARow) {
  EXPECT_EQ(draw({0x0041, 0x3003, 0x3083, 0x3003, 0x3003, 0x0095, 0x009C}), U"A０+０+─╭");
  // A half without its other half, also at the right edge.
  EXPECT_EQ(draw({0x3083, 0x0041, 0x3003, 0x0042, 0x3003}), U"\uFFFDA\uFFFDB\uFFFD");
  // A pair without a glyph: one placeholder per cell.
  EXPECT_EQ(draw({0x2109, 0x2189, 0x0020}), U"\uFFFD\uFFFD ");
}

std::vector<std::uint16_t> words_of(char32_t c) {
  std::array<std::uint16_t, 2> words{};
  const int n = unicode_to_words(c, words);
  return {words.begin(), words.begin() + n};
}

TEST(TerminalCharset, UnicodeToCharacterWords) {
  struct Case {
    char32_t c;
    std::vector<std::uint16_t> words;
  };
  const Case cases[] = {
      {U'A', {0x0041}},
      {U' ', {0x0020}},
      {U'~', {0x007E}},
      {U'→', {0x001C}},
      {U'↓', {0x001F}},
      // Frame pieces and blocks: the single-byte graphics, one cell as on the terminal.
      {U'─', {0x0095}},
      {U'│', {0x0096}},
      {U'╭', {0x009C}},
      {U'╯', {0x009F}},
      {U'┌', {0x0098}},
      {U'┼', {0x008F}},
      {U'▉', {0x008E}},
      {U'█', {0x0087}},
      {U'ｱ', {0x00B1}},
      {U'｡', {0x00A1}},
      {U'ﾟ', {0x00DF}},
      {U'０', {0x3003, 0x3083}},
      {U'①', {0x210D, 0x218D}},
      {U'亜', {0x2110, 0x2190}},
      {U'\u3000', {0x2101, 0x2181}},
      {U'〜', {0x4101, 0x4181}},  // both forms of the wave dash
      {U'～', {0x4101, 0x4181}},
      {U'−', {0x5D01, 0x5D81}},  // both forms of the minus
      {U'－', {0x5D01, 0x5D81}},
      {U'α', {0x4106, 0x4186}},
      {U'¥', {0x005C}},
      // No PC-98 form: the placeholder.
      {U'é', {kNoCharacterWord}},  // JIS X 0212 only
      {U'😀', {kNoCharacterWord}},
      {U'\uE000', {kNoCharacterWord}},
      {U'\t', {kNoCharacterWord}},
      {U'\x7f', {kNoCharacterWord}},
      {U'\0', {kNoCharacterWord}},
      {static_cast<char32_t>(0x110000), {kNoCharacterWord}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(words_of(c.c), c.words);
  }
}

// Every single-byte character with a glyph comes back as its own code.
TEST(TerminalCharset, SingleByteCharactersGoBothWays) {
  for (int code = 0x01; code <= 0xFF; ++code) {
    const char32_t glyph = single_byte_to_unicode(static_cast<std::uint8_t>(code));
    if (glyph == kUnshownGlyph) continue;
    SCOPED_TRACE(code);
    EXPECT_EQ(words_of(glyph), std::vector<std::uint16_t>{static_cast<std::uint16_t>(code)});
  }
  EXPECT_EQ(words_of(kUnshownGlyph), std::vector<std::uint16_t>{kNoCharacterWord});
  EXPECT_EQ(single_byte_to_unicode(static_cast<std::uint8_t>(kNoCharacterWord)), kUnshownGlyph);
}

TEST(TerminalCharset, WordsFittedIntoTheColumnsTheTerminalShowed) {
  struct Case {
    char32_t c;
    int columns;
    std::vector<std::uint16_t> words;
  };
  const Case cases[] = {
      {U'a', 1, {0x0061}},
      {U'０', 2, {0x3003, 0x3083}},
      {U'α', 1, {kNoCharacterWord}},  // double-width on the PC-98, narrow on the terminal
      {U'─', 2, {0x0095, 0x0020}},    // a terminal that draws box pieces wide
      {U'😀', 2, {kNoCharacterWord, kNoCharacterWord}},
      {U'\u0301', 0, {}},  // a combining accent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    std::array<std::uint16_t, 2> words{};
    const int n = unicode_to_cells(c.c, c.columns, words);
    EXPECT_EQ(n, c.columns);
    EXPECT_EQ(std::vector<std::uint16_t>(words.begin(), words.begin() + n), c.words);
  }
}

}  // namespace
}  // namespace vazez
