/*
 * Runs the line editor against a simulated PC-98: a test queues key presses, calls edit_line, and
 * then looks at the returned code, the line buffer, the screen cells and the global state. The
 * keys must be queued first, because edit_line keeps control until one of them ends it. Settings,
 * history, result format, output row and value table are globals that outlast a call, so the
 * fixture and many loops reset them. Many cases type an X after the key under test, because the
 * place where it lands shows where the cursor was.
 */
#include "editor/line_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "driver/main_loop.h"
#include "driver/settings.h"
#include "editor/history.h"
#include "editor/keyboard.h"
#include "engine/value_store.h"
#include "machine/pc98_keys.h"
#include "simulated/simulated_machine.h"
#include "window/calculator_window.h"
#include "window/pick_up.h"

namespace vazez {
namespace {

// The simulated PC-98 with a look at the screen at the start of every frame
// and at every poll of the shift state that finds GRPH held.
class WatchedMachine : public SimulatedMachine {
 public:
  std::function<void()> each_frame = [] {};
  std::function<void()> while_grph = [] {};

  // Compares the frame counter around the base call, since the counter can move during a port
  // read. The hook runs after the read but before the value goes back to the caller, so it sees
  // the screen before the editor reacts to that value.
  std::uint8_t in_port(std::uint16_t port) override {
    const long before = frame();
    const std::uint8_t value = SimulatedMachine::in_port(port);
    if (frame() != before) each_frame();
    return value;
  }
  void int18(Registers& r, std::span<char> es_di) override {
    // The function number is saved first because the base call writes its answer into the same
    // registers; afterwards AL holds the shift state that is tested for GRPH.
    const std::uint8_t function = r.ah();
    SimulatedMachine::int18(r, es_di);
    if (function == 0x02 && (r.al() & kGrphBit) != 0) while_grph();
  }
};

struct Press {
  KeyCode code;
  std::uint8_t shift = 0;
};

constexpr KeyCode kEscKey = 0x001B;
constexpr KeyCode kReturnKey = 0x1C0D;
constexpr KeyCode kBsKey = 0x0E08;
constexpr KeyCode kInsKey = 0x3800;
constexpr KeyCode kDelKey = 0x3900;
constexpr KeyCode kUpKey = 0x3A00;
constexpr KeyCode kLeftKey = 0x3B00;
constexpr KeyCode kRightKey = 0x3C00;
constexpr KeyCode kDownKey = 0x3D00;
constexpr KeyCode kHomeKey = 0x3E00;
constexpr KeyCode kHelpKey = 0x3F00;
constexpr KeyCode kRollUpKey = 0x3600;
constexpr KeyCode kRollDownKey = 0x3700;
// Key n has scan code 0x61 + n in the high byte and no character in the low byte: f_key(1) is
// 0x6200 and f_key(10) is 0x6B00. With SHIFT the same keys start from 0x8200.
constexpr KeyCode f_key(int n) { return static_cast<KeyCode>((0x61 + n) << 8); }
constexpr KeyCode shift_f_key(int n) { return static_cast<KeyCode>((0x81 + n) << 8); }
/// CTRL with a letter key: the letter's scan code and its control code.
constexpr KeyCode ctrl_key(char letter) {
  // For 'm' the low byte is 13, or 0x0D, the same as that of RETURN (0x1C0D). Just the scan code
  // in the high byte tells the two apart.
  return static_cast<KeyCode>((key_code_of(letter) & 0xFF00) | (letter - 'a' + 1));
}

constexpr Press plain(KeyCode code) { return {code, 0}; }
constexpr Press shifted(KeyCode code) { return {code, kShiftBit}; }
constexpr Press ctrl(KeyCode code) { return {code, kCtrlBit}; }
constexpr Press ctrl(char letter) { return {ctrl_key(letter), kCtrlBit}; }
constexpr Press with(KeyCode code, std::uint8_t shift) { return {code, shift}; }

/// n characters of a pattern that shows where each row of a long line starts.
std::string pattern(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + (i / 10) % 26);
  return s;
}

constexpr std::uint16_t kReverse = 0xE5;
constexpr std::uint16_t kWhite = 0xE1;

class LineEditor : public ::testing::Test {
 protected:
  // The machine goes in before open_window, which draws on its screen. With these defaults the
  // tests find the frame's corner at column 8, row 3, and a field of six rows of 40 columns
  // starting at column 11, row 4.
  void SetUp() override {
    use_machine(&m);
    settings = Settings{};
    result_format = settings.double_format;
    clear_history();
    history_top = 0;
    value_table[kLastResultSlot] = 0.0;
    open_window(-1, -1, -1, -1);
  }
  // Restores the globals as well as the machine, so that modes, colours or history entries left by
  // one test don't reach a later one.
  void TearDown() override {
    use_machine(nullptr);
    settings = Settings{};
    result_format = settings.double_format;
    clear_history();
    history_top = 0;
  }

  void script(const std::vector<Press>& presses) {
    // The delay is left at its default, which lets these keys survive the discard at the start of
    // edit_line. A key queued with a delay of 0 before the call is lost there.
    for (const Press& p : presses) m.type(p.code, p.shift);
  }

  std::int16_t edit(const std::string& initial = "", int start = 0) {
    // The copy is unchecked, so initial must fit in kLineSize with its NUL. Called without
    // arguments, it starts from an empty line whatever the last edit left in the buffer.
    std::strcpy(line, initial.c_str());
    return edit_line(line, start);
  }

  /// The line after `presses` and RETURN, starting from `initial`.
  std::string after(const std::string& initial, int start, const std::vector<Press>& presses) {
    // RETURN is queued behind the presses, so none of them may end the editor itself, or the
    // RETURN would stay behind for the next edit. A RETURN that the screen pick-up consumes is
    // fine. Each call also stores a non-empty line in the history and moves the output row.
    script(presses);
    m.type(kReturnKey);
    EXPECT_EQ(edit(initial, start), 0);
    return line;
  }

  /// Enters each line with RETURN, as the main loop would ask for them.
  void enter(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      m.type_text(l);
      m.type(kReturnKey);
      // A failed ASSERT leaves this helper but not the test that called it, which goes on with
      // fewer lines entered.
      ASSERT_EQ(edit(), 0);
    }
  }

  /// Text row r of the result field, without trailing spaces.
  std::string row(int r) {
    std::string s = m.text(settings.window_x + 3, settings.window_y + 1 + r, 40, 1);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased and the result is "".
    return s.erase(s.find_last_not_of(' ') + 1);
  }

  WatchedMachine m;
  char line[kLineSize] = {};
};

// --- return codes, the stored line, the output row -------------------------

TEST_F(LineEditor, EndsWithReturnEscOrShiftEsc) {
  struct Case {
    Press end;
    std::int16_t code;
    bool stored;
  };
  const Case cases[] = {
      {plain(kReturnKey), 0, true},          {shifted(kReturnKey), 0, true}, {ctrl(kReturnKey), 0, true},
      {with(kReturnKey, kKanaBit), 0, true}, {plain(kEscKey), 2, false},     {shifted(kEscKey), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << std::hex << c.end.code << " shift " << int{c.end.shift});
    // Every case needs an empty history and an empty field, because the checks below expect slot 0
    // and rows 0 and 1 whatever the case before did.
    clear_history();
    history_top = 0;
    clear_text_area();
    m.type_text("1+2");
    script({c.end});

    EXPECT_EQ(edit(), c.code);
    EXPECT_STREQ(line, "1+2");
    EXPECT_EQ(row(0), "1+2");
    EXPECT_EQ(output_row, c.stored ? 1 : 0);
    // Storing fills slot 0 and then steps the index down, which wraps it from 0 to 15. ESC and
    // SHIFT+ESC leave the index and the slot as they were, though the typed text stays in the line
    // buffer and on the screen.
    EXPECT_EQ(history_top, c.stored ? 15 : 0);
    EXPECT_STREQ(history[0].data(), c.stored ? "1+2" : "");
  }
}

TEST_F(LineEditor, ShiftEscGivesOneWhateverTheHandOffOption) {
  settings.hand_off_at_exit = 1;
  script({shifted(kEscKey)});
  EXPECT_EQ(edit(), 1);
}

TEST_F(LineEditor, ReturnOnAnEmptyLineStoresNothingButMovesDown) {
  m.type(kReturnKey);
  EXPECT_EQ(edit(), 0);
  EXPECT_EQ(output_row, 1);
  EXPECT_EQ(history_top, 0);
  for (const auto& entry : history) EXPECT_EQ(entry[0], '\0');
}

TEST_F(LineEditor, HistoryEntriesGoDownwardsFromTheTop) {
  // The index is lowered after each store, modulo 16: "1" goes to slot 0, "2" to slot 15, and 14
  // is the next to be filled.
  enter({"1", "2"});
  EXPECT_STREQ(history[0].data(), "1");
  EXPECT_STREQ(history[15].data(), "2");
  EXPECT_EQ(history_top, 14);
}

// --- entry -------------------------------------------------------------------

TEST_F(LineEditor, StartsWithTheCursorAtStartButNotPastTheEnd) {
  struct Case {
    const char* initial;
    int start;
    const char* after_x;
  };
  const Case cases[] = {
      {"12345", 0, "X12345"},  {"12345", 2, "12X345"}, {"12345", 5, "12345X"},
      {"12345", 99, "12345X"}, {"", 0, "X"},           {"", 7, "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initial << " from " << c.start);
    // ESC leaves the line on the screen, so the field is cleared to make row 0 hold this case's
    // text and nothing else.
    clear_text_area();
    m.type_text("X");
    m.type(kEscKey);
    EXPECT_EQ(edit(c.initial, c.start), 2);
    EXPECT_STREQ(line, c.after_x);
    EXPECT_EQ(row(0), c.after_x);
  }
}

TEST_F(LineEditor, KeysTypedAheadAreLostOnEntry) {
  m.type(key_code_of('9'), 0, 0);  // waiting before the editor starts
  m.type_text("1");
  m.type(kReturnKey);
  // With no delay this key is already waiting by the time the second edit begins, just as the 9 is
  // for the first, and is thrown away with it.
  m.type(key_code_of('8'), 0, 0);  // typed while the line is computed
  m.type_text("2");
  m.type(kReturnKey);

  EXPECT_EQ(edit(), 0);
  EXPECT_STREQ(line, "1");
  EXPECT_EQ(edit(), 0);
  EXPECT_STREQ(line, "2");
}

// --- editing keys in each modifier class ---------------------------------------

// Each key acts on "abc" with the cursor at `start`; the X typed after it
// shows where the cursor went.
TEST_F(LineEditor, EditingKeysByModifierClassAndCapsNeverMatters) {
  // With BS at 1 the a goes and the X lands at 0, giving "Xbc". SHIFT+BS at 2 deletes from the
  // start up to the cursor, giving "Xc", and SHIFT+DEL at 1 deletes from the cursor to the end,
  // giving "aX".
  struct Case {
    const char* name;
    int start;
    Press key;
    const char* after_x;
  };
  const Case cases[] = {
      {"left", 2, plain(kLeftKey), "aXbc"},
      {"left at the start", 0, plain(kLeftKey), "Xabc"},
      {"right", 1, plain(kRightKey), "abXc"},
      {"right at the end", 3, plain(kRightKey), "abcX"},
      {"DEL", 1, plain(kDelKey), "aXc"},
      {"DEL at the end", 3, plain(kDelKey), "abcX"},
      {"BS", 1, plain(kBsKey), "Xbc"},
      {"BS at the start", 0, plain(kBsKey), "Xabc"},
      {"CTRL+BS deletes as BS", 1, ctrl(kBsKey), "Xbc"},
      {"CTRL+B", 2, ctrl('b'), "aXbc"},
      {"CTRL+B at the start", 0, ctrl('b'), "Xabc"},
      {"CTRL+F", 1, ctrl('f'), "abXc"},
      {"CTRL+F at the end", 3, ctrl('f'), "abcX"},
      {"SHIFT+left", 2, shifted(kLeftKey), "Xabc"},
      {"SHIFT+right", 1, shifted(kRightKey), "abcX"},
      {"SHIFT+DEL", 1, shifted(kDelKey), "aX"},
      {"SHIFT+BS", 2, shifted(kBsKey), "Xc"},
      {"SHIFT+BS at the start", 0, shifted(kBsKey), "Xabc"},
      {"CTRL+left moves the window, not the cursor", 2, ctrl(kLeftKey), "abXc"},
      {"CTRL+DEL", 1, ctrl(kDelKey), "aXbc"},
      {"INS", 1, plain(kInsKey), "aXbc"},
  };
  for (const std::uint8_t caps : {std::uint8_t{0}, kCapsBit}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (caps != 0 ? " with CAPS" : ""));
      EXPECT_EQ(after("abc", c.start,
                      {with(c.key.code, static_cast<std::uint8_t>(c.key.shift | caps)), plain(key_code_of('X'))}),
                c.after_x);
    }
  }
}

// SHIFT with CTRL, and the KANA lock, are none of the three classes: only
// characters, BS and RETURN work then.
TEST_F(LineEditor, OnlyCharactersBsAndReturnWorkOutsideTheThreeClasses) {
  const std::uint8_t modifiers[] = {
      kShiftBit | kCtrlBit, kKanaBit, kKanaBit | kShiftBit, kKanaBit | kCtrlBit, kShiftBit | kCtrlBit | kCapsBit,
      kKanaBit | kCapsBit,
  };
  const KeyCode dead_keys[] = {
      kEscKey,       kLeftKey,      kRightKey,     kUpKey,        kDownKey,       kDelKey,       kHomeKey,
      kRollUpKey,    kRollDownKey,  kHelpKey,      f_key(1),      shift_f_key(1), ctrl_key('d'), ctrl_key('r'),
      ctrl_key('x'), ctrl_key('n'), ctrl_key('c'), ctrl_key('b'), ctrl_key('f'),
  };
  // Degrees are switched on so that a CTRL+R that took effect would show as a change from 1 to 0;
  // from the default of 0 it would go unnoticed. The history entry does the same for the up key,
  // and the printed 42 for HOME/CLR.
  settings.degree_mode = 1;
  enter({"old"});
  clear_text_area();
  window_print_line("42");
  const auto state = [] {
    const Settings& s = settings;
    // The tuple holds copies of the fields, so before keeps the old values while the keys run.
    return std::tuple(s.window_x, s.window_y, s.window_height, s.window_attribute, s.degree_mode, s.hex_mode,
                      s.num_key_mode);
  };
  const auto before = state();

  for (const std::uint8_t modifier : modifiers) {
    for (const KeyCode key : dead_keys) {
      SCOPED_TRACE(testing::Message() << "key " << std::hex << key << " shift " << int{modifier});
      // RETURN moves the output row down each time. Setting it back to 1 puts the edited line
      // under the 42 again, so the field doesn't scroll and the 42 stays on row 0.
      output_row = 1;
      EXPECT_EQ(after("abc", 1, {with(key, modifier), plain(key_code_of('X'))}), "aXbc");
      EXPECT_EQ(state(), before);
      EXPECT_EQ(row(0), std::string(38, ' ') + "42");
    }
    SCOPED_TRACE(testing::Message() << "shift " << int{modifier});
    EXPECT_EQ(after("abc", 1, {with(key_code_of('q'), modifier)}), "aqbc");
    EXPECT_EQ(after("abc", 1, {with(kBsKey, modifier)}), "bc");
    // This RETURN carries the modifier itself, so it is queued by hand; the one that after() adds
    // is plain.
    m.type(kReturnKey, modifier);
    EXPECT_EQ(edit("abc"), 0);
  }
}

TEST_F(LineEditor, NeverInsertsKanaOrGraphicCharacters) {
  // The low bytes 0xB1 and 0x9E lie above the ASCII range and are dropped. The 1 that follows
  // shows that the editor goes on taking keys.
  EXPECT_EQ(after("", 0, {with(0x2AB1, kKanaBit), with(0x3A9E, kGrphBit), plain(key_code_of('1'))}), "1");
}

// Keys that shorten the line leave nothing of the longer line on the screen.
TEST_F(LineEditor, ShorteningTheLineWipesWhatItShowedBefore) {
  // DEL on pattern(41) is the tight case: 40 characters remain and exactly fill row 0, so the
  // single E that stood on row 1 must be wiped. SHIFT+BS at 42 of 45 leaves the last three
  // characters, "EEE".
  struct Case {
    const char* name;
    std::string initial;
    int start;
    std::vector<Press> keys;
    const char* row0;
  };
  const std::vector<Case> cases = {
      {"DEL", "abc", 1, {plain(kDelKey)}, "ac"},
      {"BS", "abc", 3, {plain(kBsKey)}, "ab"},
      {"DEL on a line of 41", pattern(41), 0, {plain(kDelKey)}, "AAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDDE"},
      {"SHIFT+DEL", pattern(45), 5, {shifted(kDelKey)}, "AAAAA"},
      {"SHIFT+BS", pattern(45), 42, {shifted(kBsKey)}, "EEE"},
      {"up to a short entry", pattern(45), 0, {plain(kUpKey)}, "short"},
      {"up and down to the empty line", pattern(45), 0, {plain(kUpKey), plain(kDownKey)}, ""},
  };
  // One entry serves all the cases, because they end with ESC and so add nothing to the history.
  enter({"short"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_text_area();
    script(c.keys);
    m.type(kEscKey);
    edit(c.initial, c.start);
    EXPECT_EQ(row(0), c.row0);
    EXPECT_EQ(row(1), "");
  }
}

// --- lines longer than a row ---------------------------------------------------

TEST_F(LineEditor, WrapsLinesAt40ColumnsAndReturnsBelowTheLastRow) {
  struct Case {
    // The cursor needs a cell of its own after the text, so a full row pushes it to the next one.
    // With 40 characters from row 5, the field scrolls once to give the cursor row 5, with the
    // text on row 4; RETURN scrolls once more, leaving the text on row 3 and the output row at 5.
    int start_row;  // results shown before the line
    int length;
    int cursor_column, cursor_row;  // while the editor waits for RETURN
    int line_row;                   // where the line stands after RETURN
    int output_row;
  };
  const Case cases[] = {
      {0, 39, 39, 0, 0, 1}, {0, 40, 0, 1, 0, 2}, {0, 41, 1, 1, 0, 2}, {0, 127, 7, 3, 0, 4},
      {2, 80, 0, 4, 2, 5},  {5, 40, 0, 5, 3, 5}, {5, 45, 5, 5, 3, 5}, {3, 120, 0, 5, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " characters from row " << c.start_row);
    clear_text_area();
    for (int r = 0; r < c.start_row; ++r) window_print_line("0");
    const std::string text = pattern(c.length);
    std::string cursor_seen;
    // Each frame overwrites the last picture, so what remains is the field as it stood while the
    // editor waited. The delay of 5 on RETURN provides those frames, and they fall within the
    // cursor's first reverse phase.
    m.each_frame = [&] { cursor_seen = m.attrs(11, 4, 40, 6); };
    m.type_text(text);
    m.type(kReturnKey, 0, 5);

    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(line, text);
    EXPECT_EQ(output_row, c.output_row);
    for (int k = 0; k * 40 < c.length; ++k)
      EXPECT_EQ(row(c.line_row + k), text.substr(static_cast<std::size_t>(k) * 40, 40));
    // Dividing after adding 39 rounds up to whole rows: 40 characters take one row and 41 take
    // two.
    EXPECT_EQ(row(c.line_row + (c.length + 39) / 40), "") << "the row below the line";
    const std::size_t reverse = cursor_seen.find("E5");
    ASSERT_NE(reverse, std::string::npos);
    EXPECT_EQ(cursor_seen.find("E5", reverse + 1), std::string::npos) << "one cursor cell";
    // The dump uses three characters per cell, hence 120 per row of 40. For 41 characters the
    // cursor is on row 1, column 1, and E5 must start at 120 + 3 = 123.
    EXPECT_EQ(reverse, static_cast<std::size_t>(c.cursor_row * 120 + c.cursor_column * 3));
    // The hook refers to cursor_seen, which dies with this pass of the loop, so it is replaced
    // before any later frame could call it.
    m.each_frame = [] {};
  }
}

// --- the blinking cursor and GRPH ----------------------------------------------

TEST_F(LineEditor, CursorBlinksReverseFirstFor29FramesEachPhase) {
  std::vector<std::uint16_t> seen;
  // Column 13 is the field's first column, 11, plus the two characters of "ab": the cell under the
  // cursor.
  m.each_frame = [&] { seen.push_back(m.attr_at(13, 4)); };
  std::strcpy(line, "ab");
  // No key is queued, so nothing ends the edit; the editor blinks until the machine gives up and
  // throws.
  EXPECT_THROW(edit_line(line, 2), SimulatedMachine::ScriptEnded);

  // Runs of the same attribute, frame by frame.
  std::vector<std::pair<std::uint16_t, int>> runs;
  for (const std::uint16_t a : seen) {
    // A new run opens when the attribute differs from the last one, so the length of a run is the
    // number of frames the phase lasted.
    if (runs.empty() || runs.back().first != a) runs.emplace_back(a, 0);
    ++runs.back().second;
  }
  ASSERT_GE(runs.size(), 8u);
  EXPECT_EQ(runs[0].first, kReverse);
  EXPECT_EQ(runs[0].second, 29);
  for (std::size_t i = 1; i < 8; ++i) {
    EXPECT_EQ(runs[i].first, i % 2 == 0 ? kReverse : kWhite) << "phase " << i;
    EXPECT_EQ(runs[i].second, 29) << "phase " << i;
  }
}

TEST_F(LineEditor, TheCursorCellTurnsWhiteWhenAKeyIsTaken) {
  m.type_text("ab");
  // Moving left gives two cells the chance to stay reverse, the one the cursor left and the one it
  // was on when ESC came. The search covers the whole field and so catches both.
  m.type(kLeftKey);
  m.type(kEscKey);
  edit();
  EXPECT_EQ(m.attrs(11, 4, 40, 6).find("E5"), std::string::npos);
}

TEST_F(LineEditor, HoldingGrphShowsTheScreenBeneathUntilReleased) {
  // The window has to be closed while the text is written and the reference picture taken, since
  // it covers this area. The 46 by 8 cells are the whole window: 40 columns and 6 rows of text
  // with the frame and margins around them.
  close_window();
  m.put_text(8, 3, "the screen beneath", 0x41);
  const std::string beneath = m.text(8, 3, 46, 8);
  const std::string beneath_attrs = m.attrs(8, 3, 46, 8);
  open_window(-1, -1, -1, -1);

  std::string seen_text, seen_attrs;
  std::vector<std::uint16_t> cursor_after;
  bool grph_seen = false;
  m.while_grph = [&] {
    // Each poll that finds GRPH held replaces the picture, so the comparison uses the last one
    // before the release.
    seen_text = m.text(8, 3, 46, 8);
    seen_attrs = m.attrs(8, 3, 46, 8);
    grph_seen = true;
  };
  m.each_frame = [&] {
    if (grph_seen) cursor_after.push_back(m.attr_at(13, 4));
  };
  m.type_text("ab");
  m.hold_grph(40, 5);
  // The delay leaves the editor some frames before the line ends, so that the cursor cell can be
  // sampled once the hold has begun.
  m.type(kReturnKey, 0, 3);

  EXPECT_EQ(edit(), 0);
  EXPECT_STREQ(line, "ab");
  EXPECT_EQ(seen_text, beneath);
  EXPECT_EQ(seen_attrs, beneath_attrs);
  EXPECT_EQ(m.text(9, 3, 3, 1), "+--") << "the window is back";
  EXPECT_EQ(m.text(11, 4, 2, 1), "ab");
  ASSERT_FALSE(cursor_after.empty());
  EXPECT_EQ(cursor_after.front(), kReverse) << "the blink starts again reverse";
}

// --- history -------------------------------------------------------------------

TEST_F(LineEditor, HistoryRecallAndItsDepth) {
  // The depth is how many entries back the line shown lies, with 0 for the new line. After two ups
  // it is 2 and shows "2": a further up gives "1" if the key between kept the depth, and "3" if
  // that key set it back to 0.
  struct Case {
    const char* name;
    std::vector<Press> keys;
    const char* shown;
  };
  const Press up = plain(kUpKey);
  const Press down = plain(kDownKey);
  const Press x = plain(key_code_of('x'));
  const std::vector<Case> cases = {
      {"up", {up}, "3"},
      {"up twice", {up, up}, "2"},
      {"up past the oldest line", {up, up, up, up, up}, "1"},
      {"down", {up, up, down}, "3"},
      {"down back to the new line", {up, down}, ""},
      {"down to the new line forgets what was typed", {x, up, down}, ""},
      {"down at depth 0", {x, down}, "x"},
      {"typing starts again from the newest", {up, up, x, up}, "3"},
      {"BS keeps the depth", {up, up, plain(kBsKey), up}, "1"},
      {"DEL keeps the depth", {up, up, plain(kLeftKey), plain(kDelKey), up}, "1"},
      {"a template keeps the depth", {up, up, plain(f_key(1)), up}, "1"},
      {"the last result keeps the depth", {up, up, shifted(kUpKey), up}, "1"},
      {"picked-up text keeps the depth", {up, up, shifted(kDownKey), plain(kReturnKey), plain(kReturnKey), up}, "1"},
      {"HOME/CLR starts again from the newest", {up, up, plain(kHomeKey), up}, "3"},
      {"the cursor goes to the end", {up, up, x}, "2x"},
  };
  // The entries are made once, as ESC stores nothing. Each edit starts again at depth 0, so a case
  // doesn't depend on how far up the one before went.
  enter({"1", "2", "3"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.keys);
    m.type(kEscKey);
    EXPECT_EQ(edit(), 2);
    EXPECT_STREQ(line, c.shown);
  }
}

TEST_F(LineEditor, SixteenEntriesAndTheSeventeenthOverwritesTheOldest) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 17; ++i) lines.push_back(std::to_string(i));
  enter(lines);
  struct Case {
    int ups;
    const char* shown;
  };
  // With 17 lines in 16 slots, "1" is gone and n ups show 18 - n: 15 ups give "3" and 16 give "2".
  // Further ups stay there instead of wrapping round to the newest.
  const Case cases[] = {{1, "17"}, {15, "3"}, {16, "2"}, {17, "2"}, {20, "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ups << " times up");
    script(std::vector<Press>(static_cast<std::size_t>(c.ups), plain(kUpKey)));
    m.type(kEscKey);
    edit();
    EXPECT_STREQ(line, c.shown);
  }
}

TEST_F(LineEditor, TheSameLineTwiceTakesTwoEntries) {
  // Two equal lines are not merged, so it takes a third up to get past both fives to "a".
  enter({"a", "5", "5"});
  EXPECT_EQ(after("", 0, {plain(kUpKey), plain(kUpKey), plain(kUpKey)}), "a");
}

// --- inserted texts --------------------------------------------------------------

TEST_F(LineEditor, FunctionKeysInsertTheirTemplatesAtTheCursor) {
  struct Case {
    Press key;
    const char* after;
  };
  const Case cases[] = {
      {plain(f_key(1)), "(SIN )"},
      {plain(f_key(2)), "(COS )"},
      {plain(f_key(3)), "(TAN )"},
      {plain(f_key(4)), "(EXP )"},
      {plain(f_key(5)), "(LN )"},
      {plain(f_key(6)), "(SINH )"},
      {plain(f_key(7)), "(COSH )"},
      {plain(f_key(8)), "(TANH )"},
      {plain(f_key(9)), "(CUR )"},
      {plain(f_key(10)), "(SQR )"},
      {shifted(shift_f_key(1)), "(ASIN )"},
      {shifted(shift_f_key(2)), "(ACOS )"},
      {shifted(shift_f_key(3)), "(ATAN )"},
      {shifted(shift_f_key(4)), "(TEN )"},
      {shifted(shift_f_key(5)), "(LOG )"},
      // SHIFT+f6 to f10 and CTRL with a function key are not templates.
      {shifted(shift_f_key(6)), "()"},
      {shifted(shift_f_key(10)), "()"},
      {ctrl(static_cast<KeyCode>(0x9200)), "()"},
      {plain(shift_f_key(1)), "()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key.code);
    EXPECT_EQ(after("()", 1, {c.key}), c.after);
  }
}

TEST_F(LineEditor, ShiftUpInsertsTheLastResult) {
  enum Mode { kDouble, kSingle, kHex };
  struct Case {
    double value;
    Mode mode;
    const char* after;
  };
  // Hex mode rounds down and keeps the low 32 bits: 255.9 becomes 0xFF, -1.5 becomes -2 and so
  // 0xFFFFFFFE, and 4294967296, which is 2 to the 32nd, becomes 0x0. The other modes print with
  // result_format, so one third shows 16 digits or 8.
  const Case cases[] = {
      {2.5, kDouble, "(2.5)"},
      {1.0 / 3.0, kDouble, "(0.3333333333333333)"},
      {1.0 / 3.0, kSingle, "(0.33333333)"},
      {-1e20, kDouble, "(-1E+020)"},
      {255.9, kHex, "(0xFF)"},
      {-1.5, kHex, "(0xFFFFFFFE)"},
      {4294967296.0, kHex, "(0x0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    value_table[kLastResultSlot] = c.value;
    settings.hex_mode = c.mode == kHex ? 1 : 0;
    result_format = c.mode == kSingle ? settings.single_format : settings.double_format;
    EXPECT_EQ(after("()", 1, {shifted(kUpKey)}), c.after);
  }
}

// The pick-up starts at the top left corner of the screen.
TEST_F(LineEditor, ShiftDownInsertsWhatIsPickedUpFromTheScreen) {
  struct Case {
    const char* name;
    std::vector<Press> pick_keys;
    const char* after;
  };
  // The first RETURN starts the selection at one cell, three rights widen it to four, and the
  // second RETURN takes "12.5". Both belong to the pick-up; the RETURN that ends the line comes
  // from after().
  const Press enter_key = plain(kReturnKey);
  const Press grow = plain(kRightKey);
  const std::vector<Case> cases = {
      {"four characters", {enter_key, grow, grow, grow, enter_key}, "(12.5)"},
      {"backed out", {plain(kEscKey)}, "()"},
  };
  m.put_text(0, 0, "12.5");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pick-up position is a global, so it is put back to the corner before each case; the
    // first case has moved it.
    pick_cursor = PickCursor{};
    clear_text_area();
    script({shifted(kDownKey)});
    script(c.pick_keys);
    EXPECT_EQ(after("()", 1, {}), c.after);
    EXPECT_EQ(row(0), c.after);
    EXPECT_EQ(m.text(0, 0, 4, 1), "12.5");
  }
}

TEST_F(LineEditor, TheLineHoldsAtMost127CharactersAndBeepsOnceForTheRest) {
  struct Case {
    const char* name;
    int length;  // of the line before
    int start;
    Press key;
    std::string tail;  // of the line after
  };
  // The longer texts are cut, not refused: from 125 characters two of "SINH " still fit, giving
  // "SI", and from 124 three of the result do, giving "0.3".
  const Case cases[] = {
      {"a character fits", 126, 126, plain(key_code_of('y')), "My"},
      {"a character does not fit", 127, 127, plain(key_code_of('y')), "MMMMMMM"},
      {"nor in the middle", 127, 3, plain(key_code_of('y')), "MMMMMMM"},
      {"part of a template", 125, 125, plain(f_key(6)), "MSI"},
      {"part of the last result", 124, 124, shifted(kUpKey), "M0.3"},
  };
  value_table[kLastResultSlot] = 1.0 / 3.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t beeps = m.buzzer_log().size();
    script({c.key});
    m.type(kReturnKey, 0, 10);  // a key typed while the beep sounds would be lost
    EXPECT_EQ(edit(pattern(c.length), c.start), 0);
    EXPECT_EQ(std::strlen(line), 127u);
    EXPECT_EQ(std::string(line).substr(127 - c.tail.size()), c.tail);
    // The beep counts once per key press, not per lost character: the template loses three
    // characters and still gives one on and one off. The line of 126 takes its character and stays
    // silent.
    const std::size_t expected_writes = c.length == 126 ? 0 : 2;  // buzzer on, buzzer off
    ASSERT_EQ(m.buzzer_log().size() - beeps, expected_writes);
    if (expected_writes != 0) {
      EXPECT_EQ(m.buzzer_log()[beeps].value, 0x06);
      EXPECT_EQ(m.buzzer_log()[beeps + 1].value, 0x07);
    }
  }
}

// --- modes and the window --------------------------------------------------------

TEST_F(LineEditor, ControlKeysSwitchTheModesAndTheFrameShowsThem) {
  struct Case {
    std::vector<Press> keys;
    std::int16_t degree, hex, num;
    const char* top_labels;  // columns x + 29 to x + 39 of the top frame
    const char* num_label;   // columns x + 35 to x + 39 of the bottom frame
  };
  // CTRL+D, CTRL+X and CTRL+N toggle, so a second press undoes the first. CTRL+R sets radians
  // outright, which is why pressing it twice still shows RAD.
  const std::vector<Case> cases = {
      {{ctrl('d')}, 1, 0, 0, "------ DEG ", "-----"},
      {{ctrl('d'), ctrl('d')}, 0, 0, 0, "------ RAD ", "-----"},
      {{ctrl('d'), ctrl('r')}, 0, 0, 0, "------ RAD ", "-----"},
      {{ctrl('r'), ctrl('r')}, 0, 0, 0, "------ RAD ", "-----"},
      {{ctrl('x')}, 0, 1, 0, " HEX - RAD ", "-----"},
      {{ctrl('x'), ctrl('x')}, 0, 0, 0, "------ RAD ", "-----"},
      {{ctrl('n')}, 0, 0, 1, "------ RAD ", " NUM "},
      {{ctrl('n'), ctrl('n')}, 0, 0, 0, "------ RAD ", "-----"},
      {{ctrl('d'), ctrl('x'), ctrl('n')}, 1, 1, 1, " HEX - DEG ", " NUM "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top_labels << c.num_label);
    settings.degree_mode = settings.hex_mode = settings.num_key_mode = 0;
    script(c.keys);
    m.type(kEscKey);
    edit();
    EXPECT_EQ(settings.degree_mode, c.degree);
    EXPECT_EQ(settings.hex_mode, c.hex);
    EXPECT_EQ(settings.num_key_mode, c.num);
    EXPECT_EQ(m.text(8 + 29, 3, 11, 1), c.top_labels);
    EXPECT_EQ(m.text(8 + 35, 10, 5, 1), c.num_label);
  }
}

TEST_F(LineEditor, NumKeyModeTurnsTheRightHandKeysIntoAPad) {
  // The pad goes by the key, not by the character it sends: shifted ' sits on the 7 key and gives
  // 7, and 0x16C5 has the scan code of U and gives 4 although its low byte is kana. CTRL+D, X and
  // N are handled before the pad.
  struct Case {
    const char* name;
    std::vector<Press> keys;
    const char* after;
    std::int16_t degree = 0, hex = 0, num = 1;
  };
  std::vector<Press> pad_keys;
  // Taken in order, these 17 keys give the 17 characters of the first case: 0 gives -, - gives /,
  // U I O give 456, J K L give 123, M gives 0 and / gives =.
  for (const char c : std::string("7890-uiopjkl;m,./")) pad_keys.push_back(plain(key_code_of(c)));
  const std::vector<Case> cases = {
      {"the pad", pad_keys, "789-/456*123+0,.="},
      {"with SHIFT", {shifted(key_code_of('U')), shifted(key_code_of('\'')), shifted(key_code_of('+'))}, "47+"},
      {"with CTRL", {ctrl('u'), ctrl('j'), ctrl('p')}, "41*"},
      {"CTRL+M gives 0, not RETURN", {ctrl('m')}, "0"},
      {"with the KANA lock", {with(0x16C5, kKanaBit)}, "4"},
      {"other keys keep their characters",
       {plain(key_code_of('a')), plain(key_code_of('1')), shifted(key_code_of('Q'))},
       "a1Q"},
      {"CTRL+D and CTRL+X still work", {ctrl('d'), ctrl('x'), ctrl('u')}, "4", 1, 1, 1},
      {"CTRL+N leaves the mode", {ctrl('u'), ctrl('n'), plain(key_code_of('u'))}, "4u", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.degree_mode = settings.hex_mode = 0;
    settings.num_key_mode = 1;
    EXPECT_EQ(after("", 0, c.keys), c.after);
    EXPECT_EQ(std::tuple(settings.degree_mode, settings.hex_mode, settings.num_key_mode),
              std::tuple(c.degree, c.hex, c.num));
  }
}

TEST_F(LineEditor, CtrlCCyclesTheWindowColourThroughSixteenValues) {
  // Each press adds 0x20 to the attribute. Past 0xE5 it starts again at 0x01 with bit 0x04 off,
  // and past 0xE1 at 0x05 with the bit on, so the sixteenth press is back at 0xA5.
  const std::uint16_t cycle[] = {0xC5, 0xE5, 0x01, 0x21, 0x41, 0x61, 0x81, 0xA1,
                                 0xC1, 0xE1, 0x05, 0x25, 0x45, 0x65, 0x85, 0xA5};
  ASSERT_EQ(settings.window_attribute, 0xA5);
  for (const std::uint16_t colour : cycle) {
    SCOPED_TRACE(testing::Message() << std::hex << colour);
    script({ctrl('c')});
    m.type(kEscKey);
    edit();
    EXPECT_EQ(settings.window_attribute, colour);
    EXPECT_EQ(m.attr_at(9, 3), colour) << "the frame";
    EXPECT_EQ(m.attr_at(9, 5), colour) << "a side bar";
    // The label keeps its own colour and follows just bit 0x04 of the window's: 0x85 when the bit
    // is on, 0x81 when it is off.
    EXPECT_EQ(m.attr_at(8 + 35, 3), (colour & 0x04) != 0 ? 0x85 : 0x81) << "the angle label";
  }
}

TEST_F(LineEditor, WindowKeysMoveAndResizeTheWindowAndTheLineFollows) {
  struct Case {
    Press key;
    int x, y, h;
  };
  // From 8, 3 and a height of 6, ROLL UP adds a row and ROLL DOWN takes one off, while CTRL with
  // an arrow moves by one row or two columns. The last two keys have the wrong modifier and must
  // change nothing.
  const Case cases[] = {
      {plain(kRollUpKey), 8, 3, 7},   {plain(kRollDownKey), 8, 3, 5}, {ctrl(kUpKey), 8, 2, 6},
      {ctrl(kDownKey), 8, 4, 6},      {ctrl(kLeftKey), 6, 3, 6},      {ctrl(kRightKey), 10, 3, 6},
      {shifted(kRollUpKey), 8, 3, 6}, {ctrl(kRollDownKey), 8, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key.code << " shift " << int{c.key.shift});
    // The old window is closed while the settings still hold the place and size the last case gave
    // it; after that they go back to the defaults for the new one.
    close_window();
    settings = Settings{};
    open_window(-1, -1, -1, -1);
    script({c.key});
    m.type_text("7");
    m.type(kEscKey);
    edit();
    EXPECT_EQ(std::tuple(settings.window_x, settings.window_y, settings.window_height), std::tuple(c.x, c.y, c.h));
    EXPECT_EQ(m.text(c.x + 1, c.y + c.h + 1, 2, 1), "+-") << "the bottom frame";
    EXPECT_EQ(m.text(c.x + 3, c.y + 1, 2, 1), "7 ");
  }
}

// The key that closes the help, ESC here, does nothing else.
TEST_F(LineEditor, HelpWaitsForAKeyAndPutsTheScreenBack) {
  // The first edit draws the same line without the help, for comparison. ESC leaves the output row
  // alone, so the second edit draws on the same row and the two pictures can match.
  script({plain(kEscKey)});
  edit("1", 1);
  std::vector<std::uint16_t> expected = m.snapshot();
  // A row has 80 cells, so this is row 4, column 12: the cell right after the 1, where the 2 typed
  // after the help must stand.
  expected[4 * 80 + 12] = '2';

  script({plain(kHelpKey), plain(kEscKey), plain(key_code_of('2')), plain(kEscKey)});
  EXPECT_EQ(edit("1", 1), 2);
  EXPECT_STREQ(line, "12");
  EXPECT_EQ(m.snapshot(), expected);
}

TEST_F(LineEditor, HomeClrClearsTheWindowAndStartsTheLineOnTheTopRow) {
  // The lengths cover a line within one row, a line that fills its row and pushes the cursor to
  // the next, and a line on two rows. The two printed results make it start on row 2, so a clear
  // that left it there would show.
  for (const int length : {3, 40, 45}) {
    SCOPED_TRACE(testing::Message() << length << " characters");
    clear_text_area();
    window_print_line("11");
    window_print_line("22");
    m.type_text(pattern(length));
    script({plain(kHomeKey)});
    m.type_text("7");
    m.type(kReturnKey);
    EXPECT_EQ(edit(), 0);
    EXPECT_STREQ(line, "7");
    EXPECT_EQ(row(0), "7");
    for (int r = 1; r < 6; ++r) EXPECT_EQ(row(r), "") << "row " << r;
    EXPECT_EQ(output_row, 1);
  }
}

}  // namespace
}  // namespace vazez
