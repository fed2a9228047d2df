#include "window/pick_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/settings.h"
#include "editor/keyboard.h"
#include "machine/pc98_keys.h"
#include "simulated/simulated_machine.h"
#include "window/calculator_window.h"
#include "window/text_screen.h"

namespace vazez {
namespace {

constexpr std::uint16_t kUpKey = 0x3A00;
constexpr std::uint16_t kLeftKey = 0x3B00;
constexpr std::uint16_t kRightKey = 0x3C00;
constexpr std::uint16_t kDownKey = 0x3D00;
constexpr std::uint16_t kReturnKey = 0x1C0D;
constexpr std::uint16_t kEscKey = 0x001B;

// JIS codes of double-width characters.
constexpr std::uint16_t kWideOne = 0x2331;
constexpr std::uint16_t kWideTwo = 0x2332;
constexpr std::uint16_t kWideThree = 0x2333;
constexpr std::uint16_t kWideFour = 0x2334;
constexpr std::uint16_t kWideFive = 0x2335;
constexpr std::uint16_t kWideStop = 0x2125;
constexpr std::uint16_t kKanji = 0x3021;  // never picked
// Single-byte characters that cannot be picked.
constexpr std::uint16_t kHalfWidthKana = 0x00B1;
constexpr std::uint16_t kVerticalLine = 0x0096;

// The character word of the left half of a double-width character.
constexpr std::uint16_t left_word(std::uint16_t jis) {
  return static_cast<std::uint16_t>((jis & 0xFF) << 8 | ((jis >> 8) - 0x20));
}

// Screen contents in reading order: a value below 100h is a single-byte
// character, any other the JIS code of a double-width character.
using Glyphs = std::vector<std::uint16_t>;

Glyphs ascii(std::string_view text) { return Glyphs(text.begin(), text.end()); }

Glyphs operator+(Glyphs a, const Glyphs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The 81 characters the pick-up turns into ASCII, in the order they are
// numbered, and what each gives.
const Glyphs& table_characters() {
  static const Glyphs table = [] {
    Glyphs g;
    for (std::uint16_t jis = 0x2330; jis <= 0x2339; ++jis) g.push_back(jis);
    for (std::uint16_t jis = 0x2361; jis <= 0x237A; ++jis) g.push_back(jis);
    for (std::uint16_t jis = 0x2341; jis <= 0x235A; ++jis) g.push_back(jis);
    return g + Glyphs{0x2125, 0x2124, 0x215C, 0x215D, 0x2176, 0x215F, 0x213F, 0x2160, 0x2161, 0x216F,
                      0x2130, 0x2173, 0x2132, 0x214A, 0x214B, 0x214E, 0x214F, 0x2150, 0x2151};
  }();
  return table;
}
constexpr std::string_view kTableAscii =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.,+-**//=\\^%_()[]{}";

class PickUp : public ::testing::Test {
 protected:
  static constexpr int kRow = 14;  // below the window, which covers rows 3 to 10

  void SetUp() override {
    output_row = 0;
    pick_cursor = {};
    start_on(m);
  }
  void TearDown() override { use_machine(nullptr); }

  // The program on `machine` with its window open, for a case that needs a
  // machine of its own.
  static void start_on(SimulatedMachine& machine) {
    use_machine(&machine);
    settings = Settings{};
    open_window(kNotGiven, kNotGiven, kNotGiven, kNotGiven);
  }

  std::string pick() {
    char buffer[kPickUpSize];
    pick_up(buffer);
    return buffer;
  }

  // Rows kRow - 1 to kRow + 1 cleared, then the glyphs from `column` of kRow
  // on (a column below 0 lies in the row above).
  void lay_out(int column, const Glyphs& glyphs, std::uint16_t attribute = 0xE1) {
    m.put_text(0, kRow - 1, std::string(240, ' '));
    int cell = kRow * 80 + column;
    for (const std::uint16_t g : glyphs) {
      if (g < 0x100) {
        m.char_at(cell, 0) = g;
        m.attr_at(cell++, 0) = attribute;
      } else {
        m.put_wide(cell, 0, g, attribute);
        cell += 2;
      }
    }
  }

  // RETURN, then '>' for each right and '<' for each left arrow of
  // `arrows`, then RETURN.
  void type_selection(std::string_view arrows) {
    m.type(kReturnKey);
    for (const char a : arrows) m.type(a == '>' ? kRightKey : kLeftKey);
    m.type(kReturnKey);
  }

  SimulatedMachine m;
};

TEST_F(PickUp, FindWideCharNumbersTheLeftHalvesOfTheTable) {
  const Glyphs& table = table_characters();
  ASSERT_EQ(table.size(), 81u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i]);
    EXPECT_EQ(find_wide_char(left_word(table[i])), static_cast<int>(i + 1));
    EXPECT_EQ(find_wide_char(static_cast<std::uint16_t>(left_word(table[i]) | 0x80)), 0) << "a right half";
  }
  EXPECT_EQ(find_wide_char(left_word(0x2371)), 27);  // small q
  EXPECT_EQ(find_wide_char(left_word(0x2377)), 33);  // small w
  for (const std::uint16_t other :
       Glyphs{0xFFFF, 0x0000, 0x0030, 0x0041, 0x00B1, left_word(0x2121), left_word(kKanji)}) {
    EXPECT_EQ(find_wide_char(other), 0) << std::hex << other;
  }
}

// Every character of the table, twenty at a time (the most a selection of
// double-width characters holds), comes out as its ASCII character.
TEST_F(PickUp, TableCharactersArePickedAsAscii) {
  const Glyphs& table = table_characters();
  for (std::size_t first = 0; first < table.size(); first += 20) {
    const std::size_t count = std::min<std::size_t>(20, table.size() - first);
    SCOPED_TRACE(first);
    lay_out(0, Glyphs(table.begin() + static_cast<long>(first), table.begin() + static_cast<long>(first + count)));
    pick_cursor = {0, kRow};
    type_selection(std::string(count - 1, '>'));
    EXPECT_EQ(pick(), kTableAscii.substr(first, count));
  }
}

// A selection from the cursor grows over printable single-byte characters
// and table characters and nothing else, shrinks with <, holds at most 40
// characters, and runs on into the next row. Afterwards the screen, window
// included, is as it was, and no refusal beeps.
TEST_F(PickUp, SelectionGrowsOverPickableCharactersOnly) {
  struct Case {
    const char* name;
    int column;
    Glyphs glyphs;
    std::string arrows;
    std::string text;
  };
  const Case cases[] = {
      {"full-width 12.5", 0, {kWideOne, kWideTwo, kWideStop, kWideFive}, ">>>", "12.5"},
      {"single-byte", 0, ascii("3.14"), ">>>", "3.14"},
      {"mixed", 0, ascii("x=") + Glyphs{kWideOne, kWideTwo} + ascii("+3"), ">>>>>", "x=12+3"},
      {"over a space", 0, ascii("1 2"), ">>", "1 2"},
      {"stops at 00h", 0, Glyphs{'1', '2', 0x00, '3'}, ">>>", "12"},
      {"stops at half-width kana", 0, Glyphs{'1', '2', kHalfWidthKana, '3'}, ">>>", "12"},
      {"stops at a frame piece", 0, Glyphs{'1', kVerticalLine, '3'}, ">>", "1"},
      {"stops at a kanji", 0, Glyphs{'1', '2', kKanji, '3'}, ">>>", "12"},
      {"stops at a kanji after a wide one", 0, Glyphs{kWideOne, kKanji}, ">>", "1"},
      {"< on one character", 0, ascii("12"), "<>", "12"},
      {"< drops a single-byte character", 0, Glyphs{'1', kWideTwo, '3'}, ">><", "12"},
      {"< drops a whole wide character", 0, Glyphs{'1', kWideTwo, '3'}, ">><<", "1"},
      {"grows again after <", 0, Glyphs{kWideOne, kWideTwo, kWideThree}, ">><>", "123"},
      {"40 single-byte at most", 0, ascii("1234567890123456789012345678901234567890ABCDE"), std::string(44, '>'),
       "1234567890123456789012345678901234567890"},
      {"20 wide at most", 0, Glyphs(25, kWideOne), std::string(24, '>'), std::string(20, '1')},
      {"a wide one as the 40th", 0, ascii(std::string(39, 'a')) + Glyphs{kWideTwo} + ascii("b"), std::string(41, '>'),
       std::string(39, 'a') + "2"},
      {"into the next row", 76, ascii("123") + Glyphs{kWideFour} + ascii("5"), ">>>>", "12345"},
  };
  window_print_line("7");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lay_out(c.column, c.glyphs, 0x41);
    pick_cursor = {static_cast<std::int16_t>(c.column), kRow};
    const std::vector<std::uint16_t> before = m.snapshot();
    type_selection(c.arrows);
    EXPECT_EQ(pick(), c.text);
    EXPECT_EQ(m.snapshot(), before);
    EXPECT_TRUE(m.buzzer_log().empty());
  }
}

// The highlight while the selection waits for its next key: both halves of
// a double-width character, over a screen painted plain white.
TEST_F(PickUp, SelectionIsHighlightedCellByCell) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "A5 E1 E1 E1 E1 E1"},    {">", "A5 A5 A5 E1 E1 E1"},    {">>", "A5 A5 A5 A5 E1 E1"},
      {">><", "A5 A5 A5 E1 E1 E1"}, {">><<", "A5 E1 E1 E1 E1 E1"},
  };
  for (const auto& [arrows, highlight] : cases) {
    SCOPED_TRACE(arrows);
    SimulatedMachine fresh;
    start_on(fresh);
    fresh.put_text(0, kRow, "1");
    fresh.put_wide(1, kRow, kWideTwo, 0x41);
    fresh.put_text(3, kRow, "34", 0x41);
    pick_cursor = {0, kRow};
    fresh.type(kReturnKey);
    for (const char a : std::string_view(arrows)) fresh.type(a == '>' ? kRightKey : kLeftKey);
    EXPECT_THROW(pick(), SimulatedMachine::ScriptEnded);
    EXPECT_EQ(fresh.attrs(0, kRow, 6, 1), highlight);
  }
  use_machine(&m);
}

// RETURN on the cursor cell: what starts a selection (then RETURN again
// takes it) and what beeps (then ESC leaves), with the cursor column after.
TEST_F(PickUp, ReturnStartsASelectionOnPickableCellsAndBeepsElsewhere) {
  struct Case {
    const char* name;
    int glyph_column;
    Glyphs glyphs;
    int cursor_column;
    bool beeps;
    std::string text;
    int column_after;
  };
  const Case cases[] = {
      {"a digit", 0, ascii("7"), 0, false, "7", 0},
      {"a blank cell", 0, {}, 5, false, " ", 5},
      {"00h", 0, Glyphs{0x00}, 0, true, "", 0},
      {"an arrow glyph", 0, Glyphs{0x1C}, 0, true, "", 0},
      {"half-width kana", 0, Glyphs{kHalfWidthKana}, 0, true, "", 0},
      {"a frame piece", 0, Glyphs{kVerticalLine}, 0, true, "", 0},
      {"left half of a table character", 4, Glyphs{kWideTwo}, 4, false, "2", 4},
      {"right half of a table character", 4, Glyphs{kWideTwo}, 5, false, "2", 4},
      {"right half in column 1", 0, Glyphs{kWideTwo}, 1, false, "2", 0},
      {"left half of a kanji", 0, Glyphs{kKanji}, 0, true, "", 0},
      {"right half of a kanji", 0, Glyphs{kKanji}, 1, true, "", 1},
      // Its left half stands in column 79 of the row above.
      {"right half in column 0", 79 - 80, Glyphs{kWideTwo}, 0, true, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lay_out(c.glyph_column, c.glyphs);
    pick_cursor = {static_cast<std::int16_t>(c.cursor_column), kRow};
    const std::size_t buzzer_writes = m.buzzer_log().size();
    m.type(kReturnKey);
    m.type(c.beeps ? kEscKey : kReturnKey, 0, 5);
    EXPECT_EQ(pick(), c.text);
    EXPECT_EQ(m.buzzer_log().size() - buzzer_writes, c.beeps ? 2u : 0u);
    EXPECT_EQ(pick_cursor.column, c.column_after);
    EXPECT_EQ(pick_cursor.row, kRow);
  }
}

// One key in the cursor phase, then ESC: where the cursor ends up. Row 14
// holds double-width characters in columns 0-1, 40-41 and 78-79.
TEST_F(PickUp, ArrowsMoveTheCursorWithinTheScreen) {
  struct Case {
    PickCursor from;
    std::uint16_t key;
    std::uint8_t shift;
    PickCursor to;
  };
  constexpr std::int16_t kLastCursorRow = 23;  // R - 2 on 25 rows
  const Case cases[] = {
      {{0, 0}, kLeftKey, 0, {0, 0}},
      {{0, 5}, kLeftKey, 0, {79, 4}},
      {{79, 5}, kRightKey, 0, {0, 6}},
      {{79, kLastCursorRow}, kRightKey, 0, {79, kLastCursorRow}},
      {{50, 5}, kLeftKey, 0, {49, 5}},
      {{50, 5}, kRightKey, 0, {51, 5}},
      {{50, 5}, kLeftKey, kShiftBit, {0, 5}},
      {{50, 5}, kRightKey, kShiftBit, {79, 5}},
      {{50, 5}, kRightKey, kShiftBit | kCapsBit, {79, 5}},
      {{50, 5}, kRightKey, kShiftBit | kCtrlBit, {51, 5}},
      {{50, 5}, kLeftKey, kShiftBit | kKanaBit, {49, 5}},
      {{50, 5}, kUpKey, 0, {50, 4}},
      {{50, 0}, kUpKey, 0, {50, 0}},
      {{50, 5}, kUpKey, kShiftBit, {50, 0}},
      {{50, 5}, kUpKey, kCtrlBit, {50, 4}},
      {{50, 5}, kDownKey, 0, {50, 6}},
      {{50, kLastCursorRow}, kDownKey, 0, {50, kLastCursorRow}},
      {{50, kLastCursorRow}, kDownKey, kShiftBit, {50, kLastCursorRow}},
      {{50, 5}, kDownKey, kShiftBit, {50, kLastCursorRow}},
      {{50, 5}, key_code_of('a'), 0, {50, 5}},
      // Over double-width characters.
      {{40, kRow}, kRightKey, 0, {42, kRow}},
      {{41, kRow}, kRightKey, 0, {42, kRow}},
      {{41, kRow}, kLeftKey, 0, {39, kRow}},
      {{40, kRow}, kLeftKey, 0, {39, kRow}},
      {{42, kRow}, kLeftKey, 0, {41, kRow}},
      {{39, kRow}, kRightKey, 0, {40, kRow}},
      // A double step stops at the edge of the row.
      {{78, kRow}, kRightKey, 0, {79, kRow}},
      {{1, kRow}, kLeftKey, 0, {0, kRow}},
  };
  lay_out(0, {kWideOne});
  m.put_wide(40, kRow, kWideTwo);
  m.put_wide(78, kRow, kWideThree);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from.column << "," << c.from.row << " key " << std::hex << c.key
                                    << " shift " << int{c.shift});
    pick_cursor = c.from;
    m.type(c.key, c.shift);
    m.type(kEscKey);
    EXPECT_EQ(pick(), "");
    EXPECT_EQ(pick_cursor.column, c.to.column);
    EXPECT_EQ(pick_cursor.row, c.to.row);
  }
  EXPECT_TRUE(m.buzzer_log().empty());
}

// A cursor kept from a screen with more rows comes back onto this one.
TEST_F(PickUp, CursorOutsideTheScreenIsBroughtBack) {
  pick_cursor = {90, 28};
  m.type(kEscKey);
  EXPECT_EQ(pick(), "");
  EXPECT_EQ(pick_cursor.column, 79);
  EXPECT_EQ(pick_cursor.row, 23);
}

// The cursor blinks reverse for 29 frames and plain for 29, starting
// reverse, on both halves of a double-width character, and so again after
// each key, also on a display still in the retrace that came with the key.
// The simulated clock stops kQuietFrames after the script; an idle stretch
// first sets the moment.
TEST_F(PickUp, CursorBlinksTwentyNineFramesEachWay) {
  constexpr int kQuietFrames = 600;
  struct Case {
    const char* name;
    SimulatedDisplay display;
    std::int16_t column;
    std::uint16_t key;  // 0: none
  };
  const Case cases[] = {
      {"on the left half", {}, 40, 0},
      {"on the right half", {}, 41, 0},
      {"after a key", {}, 39, kRightKey},
      {"after a key, first look in retrace", {.retrace_reads = 2}, 42, kLeftKey},
  };
  for (const Case& c : cases) {
    for (int idle = 0; idle < 60; ++idle) {
      SCOPED_TRACE(testing::Message() << c.name << ", idle " << idle);
      SimulatedMachine fresh{c.display};
      start_on(fresh);
      fresh.put_wide(40, kRow, kWideTwo);
      pick_cursor = {c.column, kRow};
      if (c.key != 0) fresh.type(c.key);
      fresh.idle(idle);
      EXPECT_THROW(pick(), SimulatedMachine::ScriptEnded);
      const bool reverse = (idle + kQuietFrames) % 58 < 29;
      EXPECT_EQ(fresh.attrs(39, kRow, 4, 1), reverse ? "E1 E5 E5 E1" : "E1 E1 E1 E1");
    }
  }
  use_machine(&m);
}

// The other half of a double-width character at the edge of a row lights
// with the cursor at the far end of the row above or below; the first cell
// of the screen has no cell before it.
TEST_F(PickUp, CursorLightsTheOtherHalfAcrossTheRowEdge) {
  struct Case {
    const char* name;
    int wide_cell;  // the left half, counted from the first cell of the screen
    PickCursor cursor;
    std::vector<int> lit;  // cells in reverse, counted the same way
  };
  const Case cases[] = {
      {"right half in column 0", kRow * 80 - 1, {0, kRow}, {kRow * 80 - 1, kRow * 80}},
      {"left half in column 79", kRow * 80 + 79, {79, kRow}, {kRow * 80 + 79, kRow * 80 + 80}},
      {"right half in the first cell", -1, {0, 0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedMachine fresh;
    start_on(fresh);
    if (c.wide_cell >= 0) {
      fresh.put_wide(c.wide_cell, 0, kWideTwo);
    } else {
      fresh.char_at(0, 0) = left_word(kWideTwo) | 0x80;
    }
    pick_cursor = c.cursor;
    EXPECT_THROW(pick(), SimulatedMachine::ScriptEnded);  // with the cursor reverse
    std::vector<int> lit;
    for (int cell = 0; cell < 25 * 80; ++cell) {
      if (fresh.attr_at(cell, 0) == 0xE5) lit.push_back(cell);
    }
    EXPECT_EQ(lit, c.lit);
  }
  use_machine(&m);
}

// While the cursor is out, the window is off the screen and every row is
// plain white; ESC in the selection takes the highlight away again.
TEST_F(PickUp, EscInTheSelectionClearsItsHighlight) {
  lay_out(0, ascii("ab") + Glyphs{kWideThree} + ascii("d"), 0x41);
  m.put_text(0, 24, "last row", 0x45);
  pick_cursor = {0, kRow};
  m.type(kReturnKey);
  m.type(kRightKey);
  m.type(kRightKey);
  m.type(kEscKey);
  EXPECT_THROW(pick(), SimulatedMachine::ScriptEnded);
  EXPECT_EQ(m.text(8, 3, 46, 1), std::string(46, ' ')) << "the window's top frame is gone";
  for (int cell = 0; cell < 25 * 80; ++cell) {
    if (cell == kRow * 80) continue;  // the cursor, reverse or not as it blinks
    ASSERT_EQ(m.attr_at(cell, 0), 0xE1) << "cell " << cell;
  }
  EXPECT_NE(m.attr_at(0, kRow), 0xA5);
}

// The cursor stays where the selection started, and is kept for the next
// pick-up.
TEST_F(PickUp, EscInTheSelectionGoesBackToTheCursorWhereItWas) {
  lay_out(0, ascii("ab") + Glyphs{kWideThree} + ascii("d"));
  pick_cursor = {0, kRow};
  m.type(kReturnKey);
  m.type(kRightKey);
  m.type(kRightKey);
  m.type(kEscKey);
  m.type(kRightKey);
  m.type(kEscKey);
  EXPECT_EQ(pick(), "");
  EXPECT_EQ(pick_cursor.column, 1);
  type_selection(">");
  EXPECT_EQ(pick(), "b3");
}

// ESC at once gives an empty text and leaves the screen as it was.
TEST_F(PickUp, EscAtOnceChangesNothing) {
  lay_out(0, ascii("12"), 0x41);
  window_print_line("3");
  const std::vector<std::uint16_t> before = m.snapshot();
  m.type(kEscKey);
  char buffer[kPickUpSize] = "old";
  pick_up(buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(m.snapshot(), before);
}

TEST_F(PickUp, BeepDropsKeysTypedAheadAndDuringIt) {
  lay_out(0, Glyphs{0x00});
  m.type(kReturnKey);        // beeps
  m.type(kEscKey, 0, 0);     // already waiting: lost in the beep
  m.type(kEscKey, 0, 1);     // typed while it sounds: lost too
  m.type(kRightKey, 0, 10);  // comes after it
  m.type(kEscKey);
  pick_cursor = {0, kRow};
  EXPECT_EQ(pick(), "");
  EXPECT_EQ(pick_cursor.column, 1);
}

struct ScreenCase {
  const char* name;
  SimulatedDisplay display;
  int rows;  // R, as far as the pick-up goes
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class PickUpScreen : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override {
    use_machine(&m);
    settings = Settings{};
    output_row = 0;
    pick_cursor = {};
  }
  void TearDown() override { use_machine(nullptr); }

  SimulatedMachine m{GetParam().display};
};

// The attribute plane is saved and painted white over all R rows, and the
// cursor reaches row R - 2; R stays within the 30 rows the save area holds.
TEST_P(PickUpScreen, PaintsAndRestoresAllRows) {
  const int rows = GetParam().rows;
  m.fill(' ', 0x45);
  open_window(kNotGiven, kNotGiven, kNotGiven, kNotGiven);
  const std::vector<std::uint16_t> before = m.snapshot();
  m.type(kDownKey, kShiftBit);
  m.type(kEscKey);
  char buffer[kPickUpSize];
  pick_up(buffer);
  EXPECT_EQ(pick_cursor.row, rows - 2);
  EXPECT_EQ(m.snapshot(), before);

  EXPECT_THROW(pick_up(buffer), SimulatedMachine::ScriptEnded);
  for (int cell = 0; cell < (rows + 1) * 80; ++cell) {
    if (cell == (rows - 2) * 80) continue;  // the cursor
    ASSERT_EQ(m.attr_at(cell, 0), cell < rows * 80 ? 0xE1 : 0x45) << "cell " << cell;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Displays, PickUpScreen,
    ::testing::Values(ScreenCase{"twenty", {.rows = 20}, 20}, ScreenCase{"twentyfive", {.rows = 25}, 25},
                      ScreenCase{"thirty", {.rows = 30, .extension_installed = true, .extension_mode = true}, 30},
                      ScreenCase{
                          "forty_reported", {.rows = 40, .extension_installed = true, .extension_mode = true}, 30}),
    [](const ::testing::TestParamInfo<ScreenCase>& p) { return std::string(p.param.name); });

TEST(Beep, SoundsForThreeFrames) {
  for (const bool in_retrace : {false, true}) {
    SCOPED_TRACE(in_retrace);
    SimulatedMachine m;
    use_machine(&m);
    if (in_retrace) retrace_flag();
    const long start = m.frame();
    beep();
    ASSERT_EQ(m.buzzer_log().size(), 2u);
    EXPECT_EQ(m.buzzer_log()[0].value, 0x06);
    EXPECT_EQ(m.buzzer_log()[0].frame, start);
    EXPECT_EQ(m.buzzer_log()[1].value, 0x07);
    EXPECT_EQ(m.buzzer_log()[1].frame, start + 3);
    use_machine(nullptr);
  }
}

}  // namespace
}  // namespace vazez
