#include "window/text_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulated/simulated_machine.h"

namespace vazez {
namespace {

class TextScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    use_machine(&m);
    select_text_planes();
  }
  void TearDown() override {
    // The planes are chosen once per run; leave the normal ones for the next test.
    m.display().high_resolution = false;
    select_text_planes();
    use_machine(nullptr);
  }

  SimulatedMachine m;
};

// Row 10 holds "ab", a kanji, "cd", a kanji, "ef" from column 0; the kanji
// carry attribute 41h, everything else E1h.
TEST_F(TextScreen, WriteTextSplitsTheKanjiItCutsAndNothingElse) {
  struct Case {
    int x;
    const char* text;
    const char* chars;  // columns 0 to 9 afterwards
    const char* attrs;
  };
  const Case cases[] = {
      // Starting on a right half blanks its left half, whose attribute stays.
      {3, "XY", "ab XYd{}ef", "E1 E1 41 07 07 E1 41 41 E1 E1"},
      // Ending on a left half blanks its right half, whose attribute stays.
      {6, "Z", "ab{}cdZ ef", "E1 E1 41 41 E1 E1 07 41 E1 E1"},
      {3, "WXYZ", "ab WXYZ ef", "E1 E1 41 07 07 07 07 41 E1 E1"},
      // Single-byte neighbours are left alone at both ends.
      {4, "PQ", "ab{}PQ{}ef", "E1 E1 41 41 07 07 41 41 E1 E1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SimulatedMachine fresh;
    use_machine(&fresh);
    fresh.put_text(0, 10, "ab");
    fresh.put_wide(2, 10, 0x2330, 0x41);
    fresh.put_text(4, 10, "cd");
    fresh.put_wide(6, 10, 0x3441, 0x41);
    fresh.put_text(8, 10, "ef");
    std::vector<std::uint16_t> expected = fresh.snapshot();

    write_text(c.x, 10, c.text, 0x07);

    EXPECT_EQ(fresh.text(0, 10, 10, 1), c.chars);
    EXPECT_EQ(fresh.attrs(0, 10, 10, 1), c.attrs);
    // The rest of both planes is untouched.
    // ('{' and '}' are kanji halves, ' ' only the space word 0020h.)
    std::vector<std::uint16_t> after = fresh.snapshot();
    for (int column = 0; column < 10; ++column) {
      after[static_cast<std::size_t>(10 * 80 + column)] = 0;
      after[static_cast<std::size_t>(kPlaneWords + 10 * 80 + column)] = 0;
      expected[static_cast<std::size_t>(10 * 80 + column)] = 0;
      expected[static_cast<std::size_t>(kPlaneWords + 10 * 80 + column)] = 0;
    }
    EXPECT_EQ(after, expected);
  }
  use_machine(&m);
}

// Bytes from 80h up are the PC-98's single-byte graphics: the byte goes into
// the low byte, never sign-extended into a double-width code.
TEST_F(TextScreen, HighBytesStaySingleByteCharacters) {
  write_text(5, 5, "\x96\x9C\xDF", 0xA5);
  EXPECT_EQ(m.char_at(5, 5), 0x0096);
  EXPECT_EQ(m.char_at(6, 5), 0x009C);
  EXPECT_EQ(m.char_at(7, 5), 0x00DF);
  EXPECT_EQ(m.attrs(5, 5, 3, 1), "A5 A5 A5");
}

TEST_F(TextScreen, ColumnEightyIsColumnZeroOfTheNextRow) {
  write_text(78, 3, "wxyz", 0x41);
  EXPECT_EQ(m.text(78, 3, 2, 1), "wx");
  EXPECT_EQ(m.text(0, 4, 3, 1), "yz ");
  EXPECT_EQ(m.attrs(0, 4, 3, 1), "41 41 E1");
  EXPECT_EQ(*char_cell_at(80, 3), *char_cell_at(0, 4));
}

TEST_F(TextScreen, ProbeLastRowAsTheBiosReportsIt) {
  struct Case {
    int rows;
    bool installed;
    bool mode;  // bit 4 of the mode byte
    int last_row;
  };
  const Case cases[] = {
      {25, false, false, 24},
      {20, false, false, 19},
      // The extension's answer counts only with both its mark and the mode bit.
      {25, true, false, 24},
      {20, true, false, 19},
      {30, false, true, 24},
      {30, true, true, 29},
      {20, true, true, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, installed " << c.installed << ", mode " << c.mode);
    m.display().rows = c.rows;
    m.display().extension_installed = c.installed;
    m.display().extension_mode = c.mode;
    EXPECT_EQ(probe_last_row(), c.last_row);
  }
}

TEST_F(TextScreen, HighResolutionPlanesAreChosenFromTheWorkArea) {
  for (const bool high : {false, true}) {
    SCOPED_TRACE(high ? "high resolution" : "normal");
    SimulatedMachine fresh;
    use_machine(&fresh);
    fresh.display().high_resolution = high;
    select_text_planes();

    write_text(5, 2, "A", 0x41);

    const std::uint16_t* chars = fresh.text_plane(high ? kHighResCharSegment : kNormalCharSegment);
    const std::uint16_t* attrs = fresh.text_plane(high ? kHighResAttrSegment : kNormalAttrSegment);
    const std::uint16_t* other_chars = fresh.text_plane(high ? kNormalCharSegment : kHighResCharSegment);
    const std::uint16_t* other_attrs = fresh.text_plane(high ? kNormalAttrSegment : kHighResAttrSegment);
    EXPECT_EQ(chars[2 * 80 + 5], 'A');
    EXPECT_EQ(attrs[2 * 80 + 5], 0x41);
    EXPECT_EQ(other_chars[2 * 80 + 5], 0x0020);
    EXPECT_EQ(other_attrs[2 * 80 + 5], 0x00E1);
    EXPECT_EQ(char_cell_at(5, 2), &chars[2 * 80 + 5]);
    EXPECT_EQ(attr_cell_at(5, 2), &attrs[2 * 80 + 5]);
  }
  use_machine(&m);
}

TEST_F(TextScreen, CursorCallsReachTheCrtBios) {
  hide_text_cursor();
  show_text_cursor();
  EXPECT_EQ(m.cursor_log(), (std::vector<std::uint8_t>{0x12, 0x11}));
}

}  // namespace
}  // namespace vazez
