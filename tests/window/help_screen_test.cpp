#include "window/help_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "editor/keyboard.h"
#include "machine/pc98_keys.h"
#include "simulated/simulated_machine.h"
#include "window/calculator_window.h"
#include "window/text_screen.h"

namespace vazez {
namespace {

constexpr std::uint16_t kEscKey = 0x001B;
constexpr std::uint16_t kReturnKey = 0x1C0D;
constexpr std::uint16_t kHelpKey = 0x3F00;
constexpr std::uint16_t kF1Key = 0x6200;
constexpr std::uint16_t kCtrlBracketKey = 0x1B1B;  // CTRL+[ gives ESC's character, not its scan code

// Both planes hold a different word in every cell, double-width halves
// included, so that any cell put back from the wrong place shows.
void fill_with_pattern(SimulatedMachine& m) {
  for (int i = 0; i < kPlaneWords; ++i) {
    m.char_at(i, 0) = static_cast<std::uint16_t>(0x1000 + i);
    m.attr_at(i, 0) = static_cast<std::uint16_t>(0x8000 + i * 3);
  }
}

class HelpScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    use_machine(&m);
    settings = Settings{};
    output_row = 0;
  }
  void TearDown() override { use_machine(nullptr); }

  SimulatedMachine m;
};

// The help box as the user sees it while it waits for the key, with the
// untouched screen ('#', attribute 41h) one cell around it: every line is 44
// cells wide, from column 18, rows 4 to 17.
TEST_F(HelpScreen, DrawsTheKeyListOverTheScreen) {
  m.fill('#', 0x41);
  EXPECT_THROW(show_help(), SimulatedMachine::ScriptEnded);

  const std::string picture =
      "##############################################\n"
      "#+------------------------------------------+#\n"
      "#| [RETURN] ..................... calculate |#\n"
      "#| [ESC] ............................. quit |#\n"
      "#| [SHIFT]+[ESC] ..... quit & output to VUD |#\n"
      "#| [>],[<] .................... move cursor |#\n"
      "#| [^],[v] ........................ history |#\n"
      "#| [SHIFT]+[^] ......... insert last result |#\n"
      "#| [SHIFT]+[v] ........ pick up from screen |#\n"
      "#| [ROLLUP],[ROLLDOWN] ...... resize window |#\n"
      "#| [CTRL]+[>],[<],[^],[v] ..... move window |#\n"
      "#| [CTRL]+[N] ................ NUM key mode |#\n"
      "#| [CTRL]+[X] ............. hex-number mode |#\n"
      "#| [CTRL]+[D] .......... chenge digree mode |#\n"
      "#+------------------------- Hit any key ----+#\n"
      "##############################################";
  EXPECT_EQ(m.text(17, 3, 46, 16), picture);
  // The picture shows every corner as '+'.
  EXPECT_EQ(m.char_at(18, 4), 0x9C);
  EXPECT_EQ(m.char_at(61, 4), 0x9D);
  EXPECT_EQ(m.char_at(18, 17), 0x9E);
  EXPECT_EQ(m.char_at(61, 17), 0x9F);
  for (int row = 3; row <= 18; ++row) {
    for (int column = 17; column <= 62; ++column) {
      const bool in_box = row >= 4 && row <= 17 && column >= 18 && column <= 61;
      EXPECT_EQ(m.attr_at(column, row), in_box ? 0xE1 : 0x41) << "column " << column << ", row " << row;
    }
  }
}

// Over the open window and a screen whose every word differs, one key of
// any kind closes the help and both planes come back word for word, the
// window's text included.
TEST_F(HelpScreen, OneKeyOfAnyKindPutsTheScreenBackExactly) {
  fill_with_pattern(m);
  open_window(kNotGiven, kNotGiven, kNotGiven, kNotGiven);
  window_print_line("42");
  const std::vector<std::uint16_t> before = m.snapshot();

  struct Key {
    std::uint16_t code;
    std::uint8_t shift;
  };
  for (const Key key : {Key{kEscKey, 0}, Key{kEscKey, kShiftBit}, Key{kReturnKey, 0}, Key{key_code_of('a'), 0},
                        Key{kHelpKey, 0}, Key{kF1Key, kCtrlBit}}) {
    SCOPED_TRACE(key.code);
    m.type(key.code, key.shift);
    m.type(key_code_of('z'));
    show_help();
    EXPECT_EQ(m.snapshot(), before);
    EXPECT_EQ(read_key(), key_code_of('z')) << "the help takes one key only";
  }
}

// A PC-98 on which both planes are written over while a key is awaited, as
// by anything else drawing on the screen meanwhile.
class ScribblingMachine : public SimulatedMachine {
 public:
  static constexpr std::uint16_t kChar = 'X';
  static constexpr std::uint16_t kAttr = 0x41;
  void int18(Registers& r, std::span<char> es_di) override {
    if (r.ah() == 0x00) fill(kChar, kAttr);
    SimulatedMachine::int18(r, es_di);
  }
};

// The first 2400 cells of each plane come back from the save area, the 400
// below the 25 visible rows too; the cells after them are not the help's.
TEST(HelpScreenSave, PutsBackTheFirst2400CellsOfBothPlanes) {
  ScribblingMachine m;
  use_machine(&m);
  fill_with_pattern(m);
  const std::vector<std::uint16_t> before = m.snapshot();
  m.type(kReturnKey);
  show_help();
  for (int i = 0; i < kPlaneWords; ++i) {
    const bool saved = i < 2400;
    ASSERT_EQ(m.char_at(i, 0), saved ? before[static_cast<std::size_t>(i)] : ScribblingMachine::kChar) << "cell " << i;
    ASSERT_EQ(m.attr_at(i, 0), saved ? before[static_cast<std::size_t>(kPlaneWords + i)] : ScribblingMachine::kAttr)
        << "cell " << i;
  }
  use_machine(nullptr);
}

class Paging : public ::testing::Test {
 protected:
  void SetUp() override {
    use_machine(&m);
    settings = Settings{};
    output_row = 0;
  }
  void TearDown() override { use_machine(nullptr); }

  void open(int height) { open_window(kNotGiven, kNotGiven, static_cast<std::int16_t>(height), kNotGiven); }
  // The result field of the default window: columns 11 to 50, rows 4 on.
  std::string text_area() { return m.text(11, 4, 40, settings.window_height); }

  SimulatedMachine m;
};

// Listing lines 0 to 19: a pause (a key taken, the prompt shown) comes
// before each line n with n mod (h - 1) = h - 2, and nothing at all happens
// before the others.
TEST_F(Paging, PausesEachTimeTheTextAreaHasFilled) {
  struct Case {
    int height;
    std::vector<int> pauses;
  };
  for (const Case& c : {Case{6, {4, 9, 14, 19}}, Case{4, {2, 5, 8, 11, 14, 17}}}) {
    SCOPED_TRACE(c.height);
    SimulatedMachine fresh;
    use_machine(&fresh);
    settings = Settings{};
    output_row = 0;
    open(c.height);
    std::vector<int> pauses;
    for (int n = 0; n < 20; ++n) {
      if (fresh.script_done()) fresh.type(key_code_of('a'));
      const std::vector<std::uint16_t> before = fresh.snapshot();
      EXPECT_EQ(page_pause(n), 0);
      if (fresh.script_done()) {
        pauses.push_back(n);
      } else {
        EXPECT_EQ(fresh.snapshot(), before) << "line " << n;
      }
    }
    EXPECT_EQ(pauses, c.pauses);
  }
  use_machine(&m);
}

// The prompt stands on the output row while it waits, and only the key
// moves on to the next row; on the last row the prompt then scrolls up.
TEST_F(Paging, PromptWaitsOnTheOutputRowAndScrollsWithTheListing) {
  open(6);
  window_print_line("1");
  window_print_line("2");
  EXPECT_THROW(page_pause(4), SimulatedMachine::ScriptEnded);
  EXPECT_EQ(output_row, 2);
  EXPECT_EQ(m.text(11, 6, 17, 1), "== Hit any key ==");

  clear_text_area();
  for (const char* line : {"1", "2", "3", "4", "5"}) window_print_line(line);
  ASSERT_EQ(output_row, 5);
  m.type(key_code_of('a'));
  EXPECT_EQ(page_pause(4), 0);
  EXPECT_EQ(output_row, 5);
  const std::string blank(40, ' ');
  EXPECT_EQ(text_area(), std::string(39, ' ') + "2\n" + std::string(39, ' ') + "3\n" + std::string(39, ' ') + "4\n" +
                             std::string(39, ' ') + "5\n" + "== Hit any key ==" + std::string(23, ' ') + "\n" + blank);
}

TEST_F(Paging, EscStopsTheListingWhateverTheShiftOtherKeysGoOn) {
  open(6);
  struct Case {
    std::uint16_t code;
    std::uint8_t shift;
    int result;
  };
  const Case cases[] = {
      {kEscKey, 0, 1},    {kEscKey, kShiftBit, 1},  {kEscKey, kCtrlBit, 1},           {kEscKey, kKanaBit, 1},
      {kReturnKey, 0, 0}, {key_code_of(' '), 0, 0}, {key_code_of('Q'), kShiftBit, 0}, {kCtrlBracketKey, kCtrlBit, 0},
      {kHelpKey, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    m.type(c.code, c.shift);
    EXPECT_EQ(page_pause(4), c.result);
    EXPECT_TRUE(m.script_done());
  }
}

}  // namespace
}  // namespace vazez
