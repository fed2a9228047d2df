// The whole program in window mode on the simulated PC-98: keys typed into
// the line editor, what the window shows while the program waits for each
// key, and the screen it leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/main_loop.h"
#include "tests/support/fresh_program.h"
#include "driver/settings.h"
#include "editor/history.h"
#include "engine/tokens.h"
#include "engine/value_store.h"
#include "machine/pc98_keys.h"
#include "simulated/simulated_machine.h"
#include "window/calculator_window.h"

namespace vazez {
namespace {

using Words = std::vector<std::uint16_t>;
using Rows = std::vector<std::string>;

constexpr std::uint16_t kReturn = 0x1C0D;
constexpr std::uint16_t kEsc = 0x001B;
constexpr std::uint16_t kDel = 0x3900;

// Keeps both planes as they are the moment the program takes each key.
class RecordingMachine : public SimulatedMachine {
 public:
  std::vector<Words> seen;

  void int18(Registers& r, std::span<char> es_di) override {
    if (r.ah() == 0x00 && !script_done()) seen.push_back(snapshot());
    SimulatedMachine::int18(r, es_di);
  }
};

// A recorded screen, read the way SimulatedMachine renders its own.
std::string text_of(const Words& words, int x, int y, int width) {
  SimulatedMachine copy;
  for (int i = 0; i < kPlaneWords; ++i) {
    copy.char_at(i, 0) = words[static_cast<std::size_t>(i)];
    copy.attr_at(i, 0) = words[static_cast<std::size_t>(kPlaneWords + i)];
  }
  return copy.text(x, y, width, 1);
}

// The default window: x 8, y 3, six text rows; the result field starts at
// column 11 of row 4.
constexpr int kFieldX = 11;
constexpr int kFieldY = 4;
constexpr int kRows = 6;

// Each text row of the result field: "" when blank, "<" and the text of a
// line that starts at the left, ">" and the text of a right-aligned one.
Rows area(const Words& words) {
  Rows rows;
  for (int i = 0; i < kRows; ++i) {
    const std::string field = text_of(words, kFieldX, kFieldY + i, kResultWidth);
    const std::size_t first = field.find_first_not_of(' ');
    const std::size_t last = field.find_last_not_of(' ');
    if (first == std::string::npos) rows.emplace_back();
    else if (first == 0) rows.push_back("<" + field.substr(0, last + 1));
    else if (last == field.size() - 1) rows.push_back(">" + field.substr(first));
    else rows.push_back("?" + field);
  }
  return rows;
}

std::string top_frame(const Words& words) { return text_of(words, 9, 3, 44); }
std::string bottom_frame(const Words& words) { return text_of(words, 9, 4 + kRows, 44); }

struct Cell {
  int column, row;
  bool operator==(const Cell&) const = default;
};

// The text-area cell the blinking cursor shows in (attribute E5h).
Cell cursor(const Words& words) {
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kResultWidth; ++column) {
      if (words[static_cast<std::size_t>(kPlaneWords + (kFieldY + row) * 80 + kFieldX + column)] == 0xE5) return {column, row};
    }
  }
  return {-1, -1};
}

std::ostream& operator<<(std::ostream& out, const Cell& c) { return out << "column " << c.column << ", row " << c.row; }

// A LIST line: the name right-aligned in 16 columns, "=", the value in 23.
std::string listed(const std::string& name, const char* value = "1") {
  const std::string v = value;
  return ">" + name + "=" + std::string(23 - v.size(), ' ') + v;
}
const std::string kPrompt = "<== Hit any key ==";

class WindowMode : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { use_machine(nullptr); }

  // A fresh machine and program state, as at the start of a run. The
  // program's state is global, so each run begins from here.
  void start() {
    fresh_program();
    machine_ = std::make_unique<RecordingMachine>();
    m = machine_.get();
    use_machine(m);
    keys_ = 0;
    // Whatever another program left on the screen, kanji included.
    for (int y = 0; y < 25; ++y) {
      m->put_text(0, y, "C:\\>dir  " + std::to_string(y * 1234567) + "  bytes free and some more text to reach",
                  static_cast<std::uint16_t>(0x21 + 0x20 * (y % 7)));
      m->put_wide(7 + y % 3, y, 0x3441, 0x41);
      m->put_wide(52 + y % 3, y, 0x2330, 0xC1);
    }
    before_ = m->snapshot();
  }

  // Runs the program with /NE and `options`; gives its exit code.
  int run(std::vector<std::string> options = {}) {
    std::vector<std::string> words{"vazez", "/NE"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return run_program(static_cast<int>(words.size()), argv.data());
  }

  // The index of the key in the script, for seen().
  int key(std::uint16_t code, std::uint8_t shift = 0) {
    m->type(code, shift);
    return keys_++;
  }
  // A line typed and RETURN; gives the index of the RETURN.
  int enter(std::string_view text) {
    m->type_text(text);
    keys_ += static_cast<int>(text.size());
    return key(kReturn);
  }

  // The screen as the program took key `k` of the script.
  const Words& seen(int k) const { return m->seen.at(static_cast<std::size_t>(k)); }

  void expect_screen_restored() {
    EXPECT_TRUE(m->script_done());
    EXPECT_EQ(m->snapshot(), before_) << "the screen beneath the window was not put back";
  }

  std::unique_ptr<RecordingMachine> machine_;
  RecordingMachine* m = nullptr;
  Words before_;
  int keys_ = 0;
};

TEST_F(WindowMode, ResultsStandRightAlignedBelowTheirLinesAndScrollUp) {
  const int first = enter("1+2");
  enter("3*4");
  enter("2^10");
  const int end = key(kEsc);
  EXPECT_EQ(run(), 0);

  EXPECT_EQ(area(seen(first)), (Rows{"<1+2", "", "", "", "", ""}));
  EXPECT_EQ(cursor(seen(first)), (Cell{3, 0}));
  EXPECT_EQ(area(seen(first + 1)), (Rows{"<1+2", ">3", "", "", "", ""}));
  EXPECT_EQ(cursor(seen(first + 1)), (Cell{0, 2}));
  // The third result lands on the last row: the text moves up one row.
  EXPECT_EQ(area(seen(end)), (Rows{">3", "<3*4", ">12", "<2^10", ">1024", ""}));
  EXPECT_EQ(cursor(seen(end)), (Cell{0, 5}));
  EXPECT_EQ(value_table[kLastResultSlot], 1024.0);
  expect_screen_restored();
}

TEST_F(WindowMode, CompileErrorOffersTheLineAgainWithTheCursorOnTheError) {
  struct Case {
    const char* typed;
    Rows offered;  // the text area when the line comes back
    Cell cursor;
    std::uint16_t fix;  // a key typed at the cursor
    const char* fixed;
    const char* result;
  };
  const Case cases[] = {
      {"1)+2", {"<1)+2", ">exstra right bracket", "<1)+2", "", "", ""}, {1, 2}, kDel, "<1+2", ">3"},
      {"2*", {"<2*", ">syntax error", "<2*", "", "", ""}, {2, 2}, key_code_of('5'), "<2*5", ">10"},
      // A line of spaces compiles to nothing: no message, the same line, the cursor at its start.
      {"   ", {"", "", "", "", "", ""}, {0, 1}, key_code_of('7'), "<7", ">7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    start();
    const int entered = enter(c.typed);
    key(c.fix);
    const int fixed = key(kReturn);
    const int end = key(kEsc);
    EXPECT_EQ(run(), 0);

    EXPECT_EQ(area(seen(entered + 1)), c.offered);
    EXPECT_EQ(cursor(seen(entered + 1)), c.cursor);
    const auto row = static_cast<std::size_t>(c.cursor.row);
    EXPECT_EQ(area(seen(fixed))[row], c.fixed);
    EXPECT_EQ(area(seen(end))[row + 1], c.result);
    // The next, empty line starts with the cursor at 0.
    EXPECT_EQ(cursor(seen(end)), (Cell{0, c.cursor.row + 2}));
    expect_screen_restored();
  }
}

TEST_F(WindowMode, EscShiftEscQuitAndExitEndTheProgramAndPutTheScreenBack) {
  struct Case {
    const char* name;
    const char* line;  // typed and entered last, or nullptr
    std::uint8_t esc_shift;
    std::int16_t hand_off;  // what /W leaves for the end
  };
  const Case cases[] = {
      {"ESC", nullptr, 0, 0},
      {"SHIFT+ESC", nullptr, kShiftBit, 1},
      {"QUIT", "QUIT", 0, 0},
      {"EXIT", "exit", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    enter("6*7");
    if (c.line != nullptr) enter(c.line);
    else key(kEsc, c.esc_shift);
    EXPECT_EQ(run({"/W"}), 0);
    EXPECT_EQ(settings.hand_off_at_exit, c.hand_off);
    EXPECT_EQ(value_table[kLastResultSlot], 42.0);
    expect_screen_restored();
    EXPECT_EQ(m->cursor_log(), (std::vector<std::uint8_t>{0x12, 0x11}));
  }
}

TEST_F(WindowMode, ClsClearsTheTextAreaAndStartsAtTheTop) {
  enter("1+2");
  const int cls = enter("CLS");
  const int end = key(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(area(seen(cls)), (Rows{"<1+2", ">3", "<CLS", "", "", ""}));
  EXPECT_EQ(area(seen(end)), Rows(kRows, ""));
  EXPECT_EQ(cursor(seen(end)), (Cell{0, 0}));
  expect_screen_restored();
}

TEST_F(WindowMode, HelpShowsTheBoxOverEverythingUntilOneKey) {
  for (const char* command : {"HELP", "?"}) {
    SCOPED_TRACE(command);
    start();
    const int entered = enter(command);
    const int closing = key(kEsc);  // closes the help only
    const int end = key(kEsc);
    EXPECT_EQ(run(), 0);

    const Words& help = seen(closing);
    EXPECT_EQ(text_of(help, 18, 4, 44), "+" + std::string(42, '-') + "+");
    EXPECT_EQ(text_of(help, 18, 5, 44), "| [RETURN] ..................... calculate |");
    EXPECT_EQ(text_of(help, 18, 17, 44), "+" + std::string(25, '-') + " Hit any key ----+");
    // Afterwards the screen shows again what it showed before RETURN, the
    // cursor one row down.
    const Words& typed = seen(entered);
    const Words& after = seen(end);
    for (int y = 0; y < 25; ++y) EXPECT_EQ(text_of(after, 0, y, 80), text_of(typed, 0, y, 80)) << "row " << y;
    EXPECT_EQ(cursor(after), (Cell{0, 1}));
    expect_screen_restored();
  }
}

class WindowModeList : public WindowMode {
 protected:
  // Ten named variables of value 1, then LIST.
  int define_and_list() {
    enter("NA=NB=NC=ND=NE=NF=NG=NH=NI=NJ=1");
    return enter("LIST");
  }
};

TEST_F(WindowModeList, PausesEachTimeTheAreaHasFilled) {
  const int list = define_and_list();
  const int first_pause = key(key_code_of('x'));
  const int second_pause = key(key_code_of(' '));
  const int end = key(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(first_pause, list + 1);
  // The prompt stood on the output row; by the time the key is taken it has
  // moved up with the text.
  EXPECT_EQ(area(seen(first_pause)), (Rows{listed("NA"), listed("NB"), listed("NC"), listed("ND"), kPrompt, ""}));
  EXPECT_EQ(area(seen(second_pause)), (Rows{listed("NF"), listed("NG"), listed("NH"), listed("NI"), kPrompt, ""}));
  EXPECT_EQ(area(seen(end)), (Rows{listed("NG"), listed("NH"), listed("NI"), kPrompt, listed("NJ"), ""}));
  expect_screen_restored();
}

TEST_F(WindowModeList, EscOrShiftEscAtThePromptStopsTheListingOnly) {
  for (const std::uint8_t shift : {std::uint8_t{0}, kShiftBit}) {
    SCOPED_TRACE(shift != 0 ? "SHIFT+ESC" : "ESC");
    start();
    define_and_list();
    const int stop = key(kEsc, shift);
    const int next = enter("1+1");
    const int end = key(kEsc);
    EXPECT_EQ(run({"/W"}), 0);
    const Rows first_page{listed("NA"), listed("NB"), listed("NC"), listed("ND"), kPrompt, ""};
    EXPECT_EQ(area(seen(stop)), first_page);
    // The editor takes over with nothing more listed.
    EXPECT_EQ(area(seen(next - 3)), first_page);
    EXPECT_EQ(area(seen(end)), (Rows{listed("NC"), listed("ND"), kPrompt, "<1+1", ">2", ""}));
    // The program went on to the plain ESC, which ends it without a hand-off.
    EXPECT_EQ(settings.hand_off_at_exit, 0);
    expect_screen_restored();
  }
}

TEST_F(WindowMode, ModeLabelsAndThePositionDisplayAppearFromTheNextKeyOn) {
  const int plain = enter("DEG");
  const int degrees = enter("HEX");
  const int hex = enter("255");
  const int locate = enter("LOCATE");
  const int shown = enter("LOCATE");
  const int end = key(kEsc);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(top_frame(seen(plain)), "+-- VAZEZ ver 1.00 --------------- RAD ----+");
  EXPECT_EQ(top_frame(seen(degrees)), "+-- VAZEZ ver 1.00 --------------- DEG ----+");
  EXPECT_EQ(top_frame(seen(hex)), "+-- VAZEZ ver 1.00 --------- HEX - DEG ----+");
  EXPECT_EQ(area(seen(locate))[3], ">0xFF");
  EXPECT_EQ(bottom_frame(seen(locate)), "+------------------------------------------+");
  EXPECT_EQ(bottom_frame(seen(shown)), "+- x:10 y:4 h:6 ---------------------------+");
  EXPECT_EQ(bottom_frame(seen(end)), "+------------------------------------------+");
  expect_screen_restored();
}

}  // namespace
}  // namespace vazez
