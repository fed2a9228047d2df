#include "host/screen_beneath.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/pc98_charset.h"

namespace vazez {
namespace {

constexpr std::uint16_t kUntouched = 0x5A5A;

// The first `count` words of a plane row filled from `row` of `beneath`.
std::vector<std::uint16_t> plane_row(const ScreenBeneath& beneath, int row, std::size_t count) {
  std::array<std::uint16_t, 80> words{};
  words.fill(kUntouched);
  beneath.fill_plane_row(row, words);
  return {words.begin(), words.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Columns are counted as the terminal showed them, whatever the program's
// locale: the tests run in the "C" locale, which knows no width beyond ASCII.
TEST(ScreenBeneath, PlaneRowsByDisplayColumns) {
  struct Case {
    const char* text;
    std::vector<std::uint16_t> words;
  };
  const Case cases[] = {
      {"ab", {0x0061, 0x0062, kUntouched}},
      {"価格!", {0x4112, 0x4192, 0x4A13, 0x4A93, 0x0021, kUntouched}},  // JIS 3241h, 334Ah
      {"─│x", {0x0095, 0x0096, 0x0078, kUntouched}},
      {"a\xFF\x80" "b", {0x0061, 0x0062, kUntouched}},  // bytes that are no UTF-8
      {"e\xCC\x81x", {0x0065, 0x0078, kUntouched}},     // a combining accent takes no column
      {"😀a", {kNoCharacterWord, kNoCharacterWord, 0x0061, kUntouched}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScreenBeneath beneath;
    beneath.take(c.text);
    EXPECT_EQ(plane_row(beneath, 0, c.words.size()), c.words);
  }
}

TEST(ScreenBeneath, CellsBeyondThePlanes) {
  ScreenBeneath beneath;
  // A double-width character across the planes' right edge, then more.
  beneath.take(std::string(79, 'x') + "価z\nsecond row\n");
  std::array<std::uint16_t, 80> words{};
  beneath.fill_plane_row(0, words);
  EXPECT_EQ(words[78], 0x0078);
  EXPECT_EQ(words[79], kNoCharacterWord);
  const auto cell = [&](int column, int row) {
    const ScreenBeneath::Cell c = beneath.at(column, row);
    return std::pair(c.glyph, c.width);
  };
  EXPECT_EQ(cell(79, 0), std::pair(U'価', 2));
  EXPECT_EQ(cell(80, 0).second, 0);  // its second column
  EXPECT_EQ(cell(81, 0), std::pair(U'z', 1));
  EXPECT_EQ(cell(82, 0), std::pair(U' ', 1));  // past the line's end
  EXPECT_EQ(cell(0, 1), std::pair(U's', 1));
  EXPECT_EQ(cell(0, 2), std::pair(U' ', 1));  // a row not taken
  EXPECT_EQ(plane_row(beneath, 2, 1), std::vector<std::uint16_t>{kUntouched});
}

}  // namespace
}  // namespace vazez
