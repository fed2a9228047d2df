/*
 * Holds single_byte_to_unicode to a table of sample codes, each paired with the one code point it
 * must return; codes without a glyph must give kUnshownGlyph.
 */
#include "machine/pc98_charset.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vazez {
namespace {

constexpr char32_t kUnshown = kUnshownGlyph;

TEST(Pc98Charset, SingleByteCharacters) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  // The kUnshown rows mostly sit at the edges of the shown ranges: 0x1B before the arrows, 0x7F
  // after '~', 0xA0 and 0xE0 around the katakana. 0x00 is a blank, not unshown.
  const Case cases[] = {
      {0x00, U' '},
      {0x20, U' '},
      {0x41, U'A'},
      {0x5C, U'\\'},
      {0x7E, U'~'},
      {0x1C, U'→'},
      {0x1D, U'←'},
      {0x1E, U'↑'},
      {0x1F, U'↓'},
      {0x80, U'▁'},
      {0x87, U'█'},
      {0x88, U'▏'},
      {0x8B, U'▌'},
      {0x8E, U'▉'},
      {0x8F, U'┼'},
      {0x90, U'┴'},
      {0x91, U'┬'},
      {0x92, U'┤'},
      {0x93, U'├'},
      {0x94, U'▔'},
      {0x95, U'─'},
      {0x96, U'│'},
      {0x97, U'▕'},
      // the square corners
      {0x98, U'┌'},
      {0x99, U'┐'},
      {0x9A, U'└'},
      {0x9B, U'┘'},
      // the rounded ones of the frame
      {0x9C, U'╭'},
      {0x9D, U'╮'},
      {0x9E, U'╰'},
      {0x9F, U'╯'},
      // half-width katakana
      {0xA1, U'｡'},
      {0xB1, U'ｱ'},
      {0xDD, U'ﾝ'},
      {0xDF, U'ﾟ'},
      {0x01, kUnshown},
      {0x1B, kUnshown},
      {0x7F, kUnshown},
      {0xA0, kUnshown},
      {0xE0, kUnshown},
      {0xFF, kUnshown},
  };
  for (const Case& c : cases) {
    // A std::uint8_t would stream as a raw character; as an int, a failure at 0x5C reads 92.
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(single_byte_to_unicode(c.code), c.glyph);
  }
}

}  // namespace
}  // namespace vazez
