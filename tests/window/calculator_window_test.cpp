/*
 * Drives the calculator window on a simulated PC-98 and checks both text planes, characters and
 * attributes, after opening, printing, moving, resizing, hiding and closing. The window functions
 * take no window argument: they work on the machine given to use_machine and on the globals
 * settings and output_row, so a case has to reset all three through start() before it opens a
 * window. Where the screen beneath matters, the order is start, fill, snapshot, open, because
 * open_window saves what it finds. Closing must then bring that snapshot back word for word.
 */
#include "window/calculator_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/settings.h"
#include "simulated/simulated_machine.h"
#include "window/text_screen.h"

namespace vazez {
namespace {

using Words = std::vector<std::uint16_t>;

// Counted from 0: x is the blank margin left of the frame, y the row of the top frame, and h the
// text rows alone. The whole window therefore covers 46 columns and h + 2 rows.
struct Place {
  int x, y, h;
};

// Options as open_window takes them: -1 when not given.
struct Options {
  // Here x and y count the left frame's column and the top frame's row from 1. Since Place starts
  // one column further left, at the margin, 10 and 4 give Place x 8, y 3.
  std::int16_t x = -1, y = -1, h = -1, colour = -1;
};

class CalculatorWindow : public ::testing::Test {
 protected:
  // Runs before machine_ is destroyed, so the global never keeps a pointer to a dead machine
  // between tests.
  void TearDown() override { use_machine(nullptr); }

  // A new machine and the settings of a run without options.
  SimulatedMachine& start(SimulatedDisplay display = {}) {
    // The assignment destroys the previous case's machine, so a reference returned by an earlier
    // start() or open() must not be used after this.
    machine_ = std::make_unique<SimulatedMachine>(display);
    use_machine(machine_.get());
    // These globals outlive the machine. Without the reset, a case would inherit the place, modes
    // and output row of the case before it.
    settings = Settings{};
    output_row = 0;
    return *machine_;
  }

  // The window opens over the new machine's untouched screen. A test that needs something beneath
  // it calls start(), fills the screen and calls open_window itself.
  SimulatedMachine& open(Options o = {}, SimulatedDisplay display = {}) {
    SimulatedMachine& m = start(display);
    open_window(o.x, o.y, o.h, o.colour);
    return m;
  }

  // Something in every cell: letters in changing attributes, and a kanji
  // every few columns, shifted from row to row, so that on some row a kanji
  // straddles each edge the window can have.
  static void fill_busy(SimulatedMachine& m) {
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 80; ++x) {
        const auto attr = static_cast<std::uint16_t>(((x + y) % 8) * 32 + ((x % 3 == 0) ? 5 : 1));
        // A kanji takes columns x and x + 1, so none may start in column 79, and the extra ++x
        // keeps the loop from overwriting its right half. On row 3 one starts in column 7 and so
        // straddles the left edge of a window at x 8.
        if ((x + y) % 5 == 0 && x < 79) {
          m.put_wide(x, y, static_cast<std::uint16_t>(0x3021 + x), attr);
          ++x;
        } else {
          m.char_at(x, y) = static_cast<std::uint16_t>('a' + (x * 7 + y) % 26);
          m.attr_at(x, y) = attr;
        }
      }
    }
  }

  // open_window stores the place it settled on in the settings, so after it this gives the clamped
  // values and not the options asked for.
  static Place place() { return {settings.window_x, settings.window_y, settings.window_height}; }

  // Every word outside the window's columns x .. x + 45 and rows y .. y + h + 1
  // (counted linearly, as the planes are) is as in `before`.
  static void expect_outside_unchanged(SimulatedMachine& m, const Words& before, Place p) {
    // A snapshot holds the character plane first and the attribute plane kPlaneWords further on,
    // which is why each cell is looked up at two offsets.
    const Words now = m.snapshot();
    int differences = 0;
    for (int i = 0; i < kPlaneWords; ++i) {
      const int row = i / 80;
      bool inside = false;
      // Compares linear indices because the right margin may wrap: with x 35, the margin of row 0
      // is word 80, which is column 0 of row 1. A test by column would report that word as outside
      // the window.
      for (int r = p.y; r <= p.y + p.h + 1; ++r) inside = inside || (i >= r * 80 + p.x && i <= r * 80 + p.x + 45);
      if (inside) continue;
      for (const int plane : {0, kPlaneWords}) {
        const auto at = static_cast<std::size_t>(plane + i);
        // The count goes up for each differing word, but only the first five are reported one by
        // one, so a badly broken screen does not flood the output.
        if (now[at] != before[at] && ++differences <= 5) {
          ADD_FAILURE() << (plane == 0 ? "character" : "attribute") << " word at column " << i % 80 << ", row " << row;
        }
      }
    }
    EXPECT_EQ(differences, 0);
  }

  // The text rows' result fields, leading spaces dropped: a right-aligned
  // "3" reads "3", a left-aligned one "3" and 39 spaces.
  static std::vector<std::string> area_lines(SimulatedMachine& m) {
    const Place p = place();
    std::vector<std::string> lines;
    for (int i = 0; i < p.h; ++i) {
      std::string field = m.text(p.x + 3, p.y + 1 + i, kResultWidth, 1);
      // A field of nothing but spaces has no first other character, so all of it is erased and an
      // empty row reads as "". Spaces after a text stay.
      field.erase(0, field.find_first_not_of(' ') == std::string::npos ? field.size() : field.find_first_not_of(' '));
      lines.push_back(field);
    }
    return lines;
  }

  static void print_lines(std::initializer_list<const char*> lines) {
    for (const char* line : lines) window_print_line(line);
  }

  std::unique_ptr<SimulatedMachine> machine_;
};

// Attribute bytes as SimulatedMachine::attrs renders them, from runs of
// equal values.
std::string attr_runs(std::initializer_list<std::pair<int, const char*>> runs) {
  // For example, {{1, "E1"}, {2, "A5"}} gives "E1 A5 A5", with no space at either end.
  std::string out;
  for (const auto& [count, value] : runs) {
    for (int i = 0; i < count; ++i) {
      if (!out.empty()) out += ' ';
      out += value;
    }
  }
  return out;
}

// The text must not be longer than kResultWidth, or the unsigned count of spaces wraps around.
// "42" gets 38 spaces in front.
std::string right_aligned(const std::string& text) { return std::string(kResultWidth - text.size(), ' ') + text; }

// The 42 columns between the bars are the 40 of the result field and one blank on each side.
const std::string kSideRow = "|" + std::string(42, ' ') + "|";
const std::string kBottomRow = "+" + std::string(42, '-') + "+";

TEST_F(CalculatorWindow, OpeningTouchesOnlyTheWindowAndClosingPutsEveryWordBack) {
  struct Case {
    SimulatedDisplay display;
    Options options;
    Place expected;
  };
  // The expected places follow from keeping the bottom frame off the screen's last row. On 20
  // rows, height 30 is cut to 17: the frames and text then fill rows 0 to 18, and row 19 stays
  // free.
  const Case cases[] = {
      {{}, {}, {8, 3, 6}},
      // The right outer margin is column 80, that is column 0 of the next row.
      {{}, {37, 1, 4, -1}, {35, 0, 4}},
      {{}, {1, 30, 22, -1}, {0, 0, 22}},
      {{}, {20, 30, 6, -1}, {18, 16, 6}},
      {{.rows = 20}, {30, 30, 30, -1}, {28, 0, 17}},
      {{.rows = 30, .extension_installed = true, .extension_mode = true}, {1, 30, 6, 9}, {0, 21, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "/X" << c.options.x << " /Y" << c.options.y << " /H" << c.options.h << " on " << c.display.rows
                                    << " rows");
    SimulatedMachine& m = start(c.display);
    fill_busy(m);
    const Words before = m.snapshot();

    open_window(c.options.x, c.options.y, c.options.h, c.options.colour);
    const Place p = place();
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.h, c.expected.h);
    // Without this, a window that drew nothing would pass the two comparisons with the old screen.
    EXPECT_NE(m.snapshot(), before);
    expect_outside_unchanged(m, before, p);
    EXPECT_EQ(m.text(p.x + 1, p.y + p.h + 1, 44, 1), kBottomRow);

    close_window();
    EXPECT_EQ(m.snapshot(), before);
    // The log belongs to the machine made for this case, so these two entries are all that one
    // opening and one closing may leave in it.
    EXPECT_EQ(m.cursor_log(), (std::vector<std::uint8_t>{0x12, 0x11}));
  }
}

TEST_F(CalculatorWindow, FrameTitleAndLabelsOfTheDefaultWindow) {
  SimulatedMachine& m = open();
  EXPECT_EQ(m.text(8, 3, 46, 8),
            " +-- VAZEZ ver 1.00 --------------- RAD ----+ \n"
            " |                                          | \n"
            " |                                          | \n"
            " |                                          | \n"
            " |                                          | \n"
            " |                                          | \n"
            " |                                          | \n"
            " +------------------------------------------+ ");
  // The five cells of 85 are columns 43 to 47, the label RAD with the blank on either side of it.
  // The outer margins have the text area's E1, not the frame's attribute.
  EXPECT_EQ(m.attrs(8, 3, 46, 1), attr_runs({{1, "E1"}, {34, "A5"}, {5, "85"}, {5, "A5"}, {1, "E1"}}));
  EXPECT_EQ(m.attrs(8, 4, 46, 1), attr_runs({{1, "E1"}, {1, "A5"}, {42, "E1"}, {1, "A5"}, {1, "E1"}}));
  EXPECT_EQ(m.attrs(8, 10, 46, 1), attr_runs({{1, "E1"}, {44, "A5"}, {1, "E1"}}));
  EXPECT_EQ(output_row, 0);
}

TEST_F(CalculatorWindow, LabelsFollowTheModesAndVanishWhenSwitchedOff) {
  struct Case {
    std::int16_t degree, hex, num, position;
    const char* top;
    const char* bottom;
  };
  const Case cases[] = {
      {0, 0, 0, 0, "+-- VAZEZ ver 1.00 --------------- RAD ----+", "+------------------------------------------+"},
      {1, 1, 1, 0, "+-- VAZEZ ver 1.00 --------- HEX - DEG ----+", "+--------------------------------- NUM ----+"},
      {0, 1, 0, 1, "+-- VAZEZ ver 1.00 --------- HEX - RAD ----+", "+- x:10 y:4 h:6 ---------------------------+"},
      {0, 0, 1, 1, "+-- VAZEZ ver 1.00 --------------- RAD ----+", "+- x:10 y:4 h:6 ------------------ NUM ----+"},
  };
  // All cases share one window, so a label left behind by one case would show up in the next.
  SimulatedMachine& m = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bottom);
    settings.degree_mode = c.degree;
    settings.hex_mode = c.hex;
    settings.num_key_mode = c.num;
    settings.show_position = c.position;
    draw_status_line();
    EXPECT_EQ(m.text(9, 3, 44, 1), c.top);
    EXPECT_EQ(m.text(9, 10, 44, 1), c.bottom);

    // Changing a mode draws nothing by itself. Only draw_status_line brings the frame up to date,
    // and here it must write frame characters over the labels that went off.
    settings.degree_mode = settings.hex_mode = settings.num_key_mode = settings.show_position = 0;
    draw_status_line();
    EXPECT_EQ(m.text(9, 3, 44, 1), cases[0].top);
    EXPECT_EQ(m.text(9, 10, 44, 1), cases[0].bottom);
  }
}

TEST_F(CalculatorWindow, ColourOptionPaintsFrameAndPositionAndChoosesLabelAttributes) {
  struct Case {
    std::int16_t option;
    std::uint16_t colour, label_a, label_b;
  };
  // The low three bits of the option times 32, plus 1, or plus 5 from option 8 on, give the
  // colour: 7 gives E1h, 8 gives 05h and 13 gives A5h. The labels end in the same 1 or 5. Option
  // 16 is out of range and counts as not given.
  const Case cases[] = {
      {-1, 0xA5, 0x85, 0xC5}, {0, 0x01, 0x81, 0xC1}, {7, 0xE1, 0x81, 0xC1}, {8, 0x05, 0x85, 0xC5},
      {13, 0xA5, 0x85, 0xC5}, {15, 0xE5, 0x85, 0xC5}, {16, 0xA5, 0x85, 0xC5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "/C" << c.option);
    SimulatedMachine& m = start();
    // Set after start(), which clears the settings, and before open_window, so that the labels and
    // the position display are already there when the window is first drawn.
    settings.degree_mode = settings.hex_mode = settings.num_key_mode = settings.show_position = 1;
    open_window(-1, -1, -1, c.option);
    EXPECT_EQ(settings.window_attribute, c.colour);
    EXPECT_EQ(settings.label_attribute_a, c.label_a);
    EXPECT_EQ(settings.label_attribute_b, c.label_b);
    // Cells of the default window, whose frame runs from column 9 to 52 and from row 3 to 10. The
    // labels are probed at the blank before their first letter, which carries the label's
    // attribute too.
    const struct {
      int x, y;
      std::uint16_t attr;
    } cells[] = {
        {9, 3, c.colour},     {12, 3, c.colour},     {52, 3, c.colour},  // corner, title, corner
        {9, 4, c.colour},     {52, 9, c.colour},     {9, 10, c.colour},  // side bars, bottom
        {12, 10, c.colour},                                              // position display
        {43, 3, c.label_a},   {37, 3, c.label_b},    {43, 10, c.label_b},  // DEG, HEX, NUM
        {10, 4, 0xE1},        {11, 4, 0xE1},         {51, 9, 0xE1},        // text area and margins
    };
    for (const auto& cell : cells) EXPECT_EQ(m.attr_at(cell.x, cell.y), cell.attr) << "column " << cell.x << ", row " << cell.y;
  }
}

TEST_F(CalculatorWindow, OptionsAreTakenAndClampedToTheScreen) {
  struct Case {
    SimulatedDisplay display;
    Options options;
    Place expected;
    const char* position;  // the position display
  };
  // Zero for x or y, or a height of 3, gives the default, while values too large are cut: x 60
  // becomes 35, and height 30 becomes 22 and pushes the window up to row 0. The display shows the
  // place reached, counted from 1 at the frame, so x 1 is shown as 2.
  const Case cases[] = {
      {{}, {10, 4, 6, -1}, {8, 3, 6}, " x:10 y:4 h:6 "},
      {{}, {1, -1, -1, -1}, {0, 3, 6}, " x:2 y:4 h:6 "},
      {{}, {0, 0, 3, -1}, {8, 3, 6}, " x:10 y:4 h:6 "},
      {{}, {60, -1, -1, -1}, {35, 3, 6}, " x:37 y:4 h:6 "},
      {{}, {-1, 18, -1, -1}, {8, 16, 6}, " x:10 y:17 h:6 "},
      {{}, {-1, 30, 4, -1}, {8, 18, 4}, " x:10 y:19 h:4 "},
      {{}, {-1, -1, 30, -1}, {8, 0, 22}, " x:10 y:1 h:22 "},
      {{.rows = 20}, {-1, -1, 30, -1}, {8, 0, 17}, " x:10 y:1 h:17 "},
      {{.rows = 20}, {-1, 30, -1, -1}, {8, 11, 6}, " x:10 y:12 h:6 "},
      // The extension's rows count only when the probe finds it switched on.
      {{.rows = 30, .extension_installed = true, .extension_mode = true}, {-1, 30, 30, -1}, {8, 5, 22}, " x:10 y:6 h:22 "},
      {{.rows = 30, .extension_installed = true}, {-1, 30, -1, -1}, {8, 16, 6}, " x:10 y:17 h:6 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    SimulatedMachine& m = start(c.display);
    settings.show_position = 1;
    open_window(c.options.x, c.options.y, c.options.h, c.options.colour);
    const Place p = place();
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.h, c.expected.h);
    EXPECT_EQ(m.text(p.x + 3, p.y + p.h + 1, static_cast<int>(std::string(c.position).size()), 1), c.position);
    // The bottom frame stays above the screen's last row.
    EXPECT_LE(p.y + p.h + 1, probe_last_row() - 1);
  }
}

TEST_F(CalculatorWindow, ResultsAreRightAlignedAndCutAtForty) {
  const std::string digits = "0123456789012345678901234567890123456789";
  struct Case {
    std::string text;
    std::string field;
  };
  const Case cases[] = {
      {"12", right_aligned("12")},
      {"", right_aligned("")},
      {digits, digits},
      {digits + "ABCDE", digits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SimulatedMachine& m = open();
    // Put there after opening, so the blanks before a short result have to be written and not
    // merely left alone.
    m.put_text(11, 4, std::string(40, 'x'));  // what the row showed before
    window_print_line(c.text.c_str());
    EXPECT_EQ(m.text(9, 4, 44, 1), "| " + c.field + " |");
    // The 45-character text must lose its last five characters, not carry them over to the next
    // row.
    EXPECT_EQ(m.text(9, 5, 44, 1), kSideRow);
    EXPECT_EQ(output_row, 1);
  }
}

TEST_F(CalculatorWindow, PrintingOnTheLastRowScrollsTheTextUp) {
  SimulatedMachine& m = open({-1, -1, 4, -1});
  // The fourth line lands on the last row and at once scrolls up, so "1" is lost, the last row is
  // blank again and output_row stays at 3.
  print_lines({"1", "2", "3", "4"});
  EXPECT_EQ(area_lines(m), (std::vector<std::string>{"2", "3", "4", ""}));
  EXPECT_EQ(output_row, 3);

  m.attr_at(15, 5) = 0xE5;  // a cursor cell on text row 1: attributes stay where they are
  window_print_line("5");
  EXPECT_EQ(area_lines(m), (std::vector<std::string>{"3", "4", "5", ""}));
  EXPECT_EQ(output_row, 3);
  EXPECT_EQ(m.attr_at(15, 5), 0xE5);
  // Had the attributes scrolled along with the characters, the E5 from row 5 would now be here.
  EXPECT_EQ(m.attr_at(15, 4), 0xE1);
  EXPECT_EQ(m.text(8, 3, 46, 6),
            " +-- VAZEZ ver 1.00 --------------- RAD ----+ \n"
            " |                                        3 | \n"
            " |                                        4 | \n"
            " |                                        5 | \n"
            " |                                          | \n"
            " +------------------------------------------+ ");
}

TEST_F(CalculatorWindow, ClearingEmptiesTheAreaAndStartsAtTheTop) {
  SimulatedMachine& m = open();
  print_lines({"1", "2", "3"});
  clear_text_area();
  EXPECT_EQ(area_lines(m), std::vector<std::string>(6, ""));
  EXPECT_EQ(output_row, 0);
}

TEST_F(CalculatorWindow, BlankLineRowsClearsOneRowPerStartedForty) {
  struct Case {
    int length;
    const char* rows;  // x: row still full, blank: cleared
  };
  // The count is the length divided by 40, rounded up, starting at text row 1: 40 clears one row,
  // 41 two and 127 four. Zero and negative lengths clear nothing.
  const Case cases[] = {{-3, "xxxxxx"}, {0, "xxxxxx"}, {1, "x xxxx"}, {40, "x xxxx"}, {41, "x  xxx"}, {127, "x    x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SimulatedMachine& m = open();
    for (int i = 0; i < 6; ++i) m.put_text(11, 4 + i, std::string(40, 'x'));
    blank_line_rows(1, c.length);
    std::string rows;
    for (const std::string& line : area_lines(m)) rows += line.empty() ? ' ' : 'x';
    EXPECT_EQ(rows, c.rows);
    // The side bars next to the cleared rows must survive, so the blanking has to stay within the
    // result field.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.text(9, 4 + i, 1, 1) + m.text(52, 4 + i, 1, 1), "||");
  }
}

TEST_F(CalculatorWindow, MovingKeepsTheTextAndPutsTheOldPlaceBack) {
  struct Case {
    Options options;
    int dx, dy;
    int x, y;  // afterwards
  };
  // Sideways the window goes two columns at a time, and a step that would leave the screen is
  // dropped, not shortened: from x 1, a step of -2 would reach -1, so x stays 1.
  const Case cases[] = {
      {{}, 2, 0, 10, 3},
      {{}, -2, 0, 6, 3},
      {{}, 0, 1, 8, 4},
      {{}, 0, -1, 8, 2},
      {{35, -1, -1, -1}, 2, 0, 35, 3},
      {{37, -1, -1, -1}, 2, 0, 35, 3},   // the right edge
      {{4, -1, -1, -1}, -2, 0, 0, 3},
      {{2, -1, -1, -1}, -2, 0, 0, 3},    // the left edge
      {{3, -1, -1, -1}, -2, 0, 1, 3},    // an odd column never reaches 0
      {{-1, 1, -1, -1}, 0, -1, 8, 0},    // the top
      {{-1, 16, -1, -1}, 0, 1, 8, 16},
      {{-1, 17, -1, -1}, 0, 1, 8, 16},   // the lowest row allowed
      {{-1, 17, -1, -1}, 0, -1, 8, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "/X" << c.options.x << " /Y" << c.options.y << " by " << c.dx << ", " << c.dy);
    SimulatedMachine& m = start();
    fill_busy(m);
    const Words original = m.snapshot();
    open_window(c.options.x, c.options.y, c.options.h, c.options.colour);
    window_print_line("42");
    const Place from = place();
    const Words before_move = m.snapshot();

    move_window(c.dx, c.dy);
    const Place to = place();
    EXPECT_EQ(to.x, c.x);
    EXPECT_EQ(to.y, c.y);
    if (to.x == from.x && to.y == from.y) {
      EXPECT_EQ(m.snapshot(), before_move);
    } else {
      EXPECT_EQ(m.text(to.x + 1, to.y + 1, 44, 2), "| " + right_aligned("42") + " |\n" + kSideRow);
      // Compared with the screen from before the opening, so the strip the window has just left
      // must show its old contents again.
      expect_outside_unchanged(m, original, to);
    }
    close_window();
    // The old and new places overlap. Had the words beneath the new place been saved before the
    // old place was put back, parts of the window itself would reappear here.
    EXPECT_EQ(m.snapshot(), original);
  }
}

TEST_F(CalculatorWindow, GrowingAddsARowAtTheBottomWithinTheLimits) {
  struct Case {
    SimulatedDisplay display;
    Options options;
    Place expected;  // afterwards
  };
  // The limits are 22 text rows and a bottom frame above the last row. From y 16 with 6 rows the
  // frame is already on row 23, so growing to 7 rows has to start from y 15.
  const Case cases[] = {
      {{}, {}, {8, 3, 7}},
      // At the lowest place the window moves up first.
      {{}, {-1, 17, -1, -1}, {8, 15, 7}},
      {{}, {-1, -1, 21, -1}, {8, 0, 22}},
      // Already 22 rows; or from row 0 to the lowest row.
      {{.rows = 30, .extension_installed = true, .extension_mode = true}, {-1, 3, 22, -1}, {8, 2, 22}},
      {{.rows = 20}, {-1, -1, 17, -1}, {8, 0, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "/Y" << c.options.y << " /H" << c.options.h << " on " << c.display.rows << " rows");
    SimulatedMachine& m = start(c.display);
    fill_busy(m);
    const Words original = m.snapshot();
    open_window(c.options.x, c.options.y, c.options.h, c.options.colour);
    window_print_line("7");
    const Place from = place();
    const Words before_grow = m.snapshot();

    grow_window();
    const Place to = place();
    EXPECT_EQ(to.y, c.expected.y);
    EXPECT_EQ(to.h, c.expected.h);
    if (to.h == from.h) {
      EXPECT_EQ(m.snapshot(), before_grow);
    } else {
      EXPECT_EQ(area_lines(m).front(), "7");
      // Reads the last text row and the frame below it: the new row must be blank, and the old
      // bottom frame must not be left standing in it.
      EXPECT_EQ(m.text(to.x + 1, to.y + to.h, 44, 2), kSideRow + "\n" + kBottomRow);
      expect_outside_unchanged(m, original, to);
    }
    close_window();
    EXPECT_EQ(m.snapshot(), original);
  }
}

TEST_F(CalculatorWindow, ShrinkingKeepsTheOutputRowInsideTheSmallerArea) {
  struct Case {
    std::int16_t height;
    std::initializer_list<const char*> printed;
    int h, output_row;  // afterwards
    std::vector<std::string> lines;
  };
  // Six lines in six rows have already scrolled once, leaving "2" to "6" and output row 5. Five
  // rows have no row 5, so "2" scrolls off too and the output row becomes 4. With output row 2
  // nothing needs to scroll, and a window of 4 rows does not shrink at all.
  const Case cases[] = {
      // The output row is the last: the text scrolls up first.
      {6, {"1", "2", "3", "4", "5", "6"}, 5, 4, {"3", "4", "5", "6", ""}},
      {6, {"1", "2", "3", "4", "5"}, 5, 4, {"2", "3", "4", "5", ""}},
      {6, {"1", "2"}, 5, 2, {"1", "2", "", "", ""}},
      {4, {"1", "2"}, 4, 2, {"1", "2", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.printed.size() << " lines in " << c.height << " rows");
    SimulatedMachine& m = start();
    fill_busy(m);
    const Words original = m.snapshot();
    open_window(-1, -1, c.height, -1);
    print_lines(c.printed);
    const Words before_shrink = m.snapshot();

    shrink_window();
    const Place p = place();
    EXPECT_EQ(p.h, c.h);
    EXPECT_EQ(output_row, c.output_row);
    EXPECT_EQ(area_lines(m), c.lines);
    if (p.h == c.height) {
      EXPECT_EQ(m.snapshot(), before_shrink);
    } else {
      EXPECT_EQ(m.text(p.x + 1, p.y + p.h + 1, 44, 1), kBottomRow);
      // Measured against the smaller window, so the row given up at the bottom must show the
      // original screen again.
      expect_outside_unchanged(m, original, p);
    }
    close_window();
    EXPECT_EQ(m.snapshot(), original);
  }
}

TEST_F(CalculatorWindow, HideAndShowPutTheScreensBackAndSaveBeneathAnew) {
  SimulatedMachine& m = start();
  fill_busy(m);
  const Words original = m.snapshot();
  open_window(-1, -1, -1, -1);
  print_lines({"1", "22", "333"});
  const Words shown = m.snapshot();

  hide_window();
  EXPECT_EQ(m.snapshot(), original);
  show_window();
  EXPECT_EQ(m.snapshot(), shown);

  // Another program writes beneath while the window is away.
  hide_window();
  // Both writes fall inside the hidden window's place, where a copy kept from the first opening
  // would be out of date.
  m.put_text(10, 5, "written meanwhile", 0x41);
  m.put_wide(30, 6, 0x2330, 0x81);
  const Words meanwhile = m.snapshot();
  show_window();
  EXPECT_EQ(area_lines(m), (std::vector<std::string>{"1", "22", "333", "", "", ""}));
  close_window();
  // Closing must bring back what the other program wrote, which works only if show_window saved
  // the screen again before drawing.
  EXPECT_EQ(m.snapshot(), meanwhile);
}

}  // namespace
}  // namespace vazez
