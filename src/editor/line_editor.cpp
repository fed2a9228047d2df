#include "editor/line_editor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "driver/main_loop.h"
#include "driver/settings.h"
#include "editor/history.h"
#include "editor/keyboard.h"
#include "engine/value_store.h"
#include "machine/pc98_keys.h"
#include "window/calculator_window.h"
#include "window/help_screen.h"
#include "window/pick_up.h"
#include "window/text_screen.h"

namespace vazez {

namespace {

// NUM key mode turns the right-hand letter block into a numeric pad: the
// character follows the key's place, whatever the modifiers.
struct NumKey {
  std::uint8_t scan;
  char given;
};
constexpr std::array<NumKey, 17> num_key_map{{
    {0x07, '7'},  // key 7
    {0x08, '8'},  // key 8
    {0x09, '9'},  // key 9
    {0x0A, '-'},  // key 0
    {0x0B, '/'},  // key -
    {0x16, '4'},  // key U
    {0x17, '5'},  // key I
    {0x18, '6'},  // key O
    {0x19, '*'},  // key P
    {0x23, '1'},  // key J
    {0x24, '2'},  // key K
    {0x25, '3'},  // key L
    {0x26, '+'},  // key ;
    {0x2F, '0'},  // key M
    {0x30, ','},  // key ,
    {0x31, '.'},  // key .
    {0x32, '='},  // key /
}};

// What each function key types: a keyword and the space after it.
struct Template {
  std::uint8_t scan;
  const char* text;
};
constexpr std::array<Template, 10> function_templates{{
    {0x62, "SIN "},
    {0x63, "COS "},
    {0x64, "TAN "},
    {0x65, "EXP "},
    {0x66, "LN "},
    {0x67, "SINH "},
    {0x68, "COSH "},
    {0x69, "TANH "},
    {0x6A, "CUR "},
    {0x6B, "SQR "},
}};
// SHIFT+f1 to f5: the inverse circular functions, ten to the power and the
// common logarithm.
constexpr std::array<Template, 5> shift_function_templates{{
    {0x82, "ASIN "},
    {0x83, "ACOS "},
    {0x84, "ATAN "},
    {0x85, "TEN "},
    {0x86, "LOG "},
}};

// CTRL+C steps the window colour through the eight colours shown plainly
// and then the eight reversed: the colour number goes up, and past white the
// cycle turns over between plain (x1h) and reverse (x5h).
constexpr std::uint16_t next_window_colour(std::uint16_t colour) {
  colour = static_cast<std::uint16_t>(colour + 0x20);
  if (colour == 0x105) return 0x01;
  if (colour == 0x101) return 0x05;
  return colour;
}

// Character codes the editor acts on.
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kLastPrintable = 0x7E;
constexpr std::uint8_t kBackspaceChar = 0x08;
constexpr std::uint8_t kReturnChar = 0x0D;
constexpr std::uint8_t kCtrlB = 0x02;
constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kCtrlD = 0x04;
constexpr std::uint8_t kCtrlF = 0x06;
constexpr std::uint8_t kCtrlN = 0x0E;
constexpr std::uint8_t kCtrlR = 0x12;
constexpr std::uint8_t kCtrlX = 0x18;

// A key that does not end the line.
constexpr std::int16_t kGoOn = -1;

struct Editor {
  char* line;
  int cursor = 0;
  int length = 0;
  int depth = 0;      // how far back in the history the shown line came from
  int line_rows = 0;  // rows below its first that the line's drawing reached
  int line_row = 0;   // the text row the line starts on
};

int width() { return settings.window_width; }

std::uint16_t* text_cell(int column, int row) {
  return char_cell_at(settings.window_x + 3 + column, settings.window_y + 1 + row);
}

std::uint16_t* cursor_attribute(const Editor& e) {
  return attr_cell_at(settings.window_x + 3 + e.cursor % width(),
                      settings.window_y + 1 + e.line_row + e.cursor / width());
}

void insert_char(char* line, char c, int& cursor, int& length) {
  std::memmove(line + cursor + 1, line + cursor, static_cast<std::size_t>(length - cursor + 1));
  line[cursor] = c;
  ++cursor;
  ++length;
}

void remove_chars(char* line, int at, int count, int& length) {
  std::memmove(line + at, line + at + count, static_cast<std::size_t>(length - at - count + 1));
  length -= count;
}

const char* template_for(const auto& templates, std::uint8_t scan) {
  for (const Template& t : templates) {
    if (t.scan == scan) return t.text;
  }
  return nullptr;
}

// The whole line, from the row it began on; rows past the last scroll the
// text area. The space after it wipes what a shorter line left behind.
void draw_line(Editor& e) {
  output_row = static_cast<std::int16_t>(output_row - e.line_rows);
  int k = 0;
  for (int i = 0; i < e.length; ++i) {
    *text_cell(k, output_row) = static_cast<unsigned char>(e.line[i]);
    if (++k == width()) {
      k = 0;
      advance_row();
    }
  }
  *text_cell(k, output_row) = 0x0020;
  e.line_rows = e.length / width();
  e.line_row = output_row - e.line_rows;
}

// Blinks the cursor until a key is waiting; while GRPH is held the user
// sees the screen beneath the window.
void wait_for_key(const Editor& e) {
  CursorBlink blink;
  while (key_waiting() == 0) {
    if (const std::uint16_t turn = blink.tick()) *cursor_attribute(e) = turn;
    if ((shift_state() & kGrphBit) != 0) {
      hide_window();
      while ((shift_state() & kGrphBit) != 0) {
      }
      show_window();
      blink = CursorBlink{};
    }
  }
}

void replace_line(Editor& e, const char* text) {
  blank_line_rows(e.line_row, e.length);
  std::strcpy(e.line, text);
  e.cursor = e.length = static_cast<int>(std::strlen(e.line));
}

// The line at history depth d is entry (history_top + d) mod 16.
const char* history_entry(int depth) {
  return history[static_cast<std::size_t>((history_top + depth) % kHistoryEntries)].data();
}

void recall_older(Editor& e) {
  if (e.depth >= kHistoryEntries) return;
  const char* entry = history_entry(e.depth + 1);
  if (entry[0] == '\0') return;
  ++e.depth;
  replace_line(e, entry);
}

// Back at depth 0 the line is empty: what was typed before ↑ is gone.
void recall_newer(Editor& e) {
  if (e.depth <= 0) return;
  --e.depth;
  replace_line(e, e.depth == 0 ? "" : history_entry(e.depth));
}

void enter_into_history(const Editor& e) {
  if (e.length == 0) return;
  std::memcpy(history[static_cast<std::size_t>(history_top)].data(), e.line, static_cast<std::size_t>(e.length + 1));
  history_top = static_cast<std::int16_t>(history_top == 0 ? kHistoryEntries - 1 : history_top - 1);
}

std::int16_t act_plain(Editor& e, std::uint8_t scan) {
  switch (scan) {
    case kScanDel:
      if (e.cursor < e.length) remove_chars(e.line, e.cursor, 1, e.length);
      break;
    case kScanLeft:
      if (e.cursor > 0) --e.cursor;
      break;
    case kScanRight:
      if (e.cursor < e.length) ++e.cursor;
      break;
    case kScanUp: recall_older(e); break;
    case kScanDown: recall_newer(e); break;
    case kScanEsc: return kEndOfInput;
    case kScanHomeClr:
      clear_text_area();
      e.line[0] = '\0';
      e.line_row = e.line_rows = 0;
      e.length = e.cursor = 0;
      e.depth = 0;
      break;
    case kScanRollUp: grow_window(); break;
    case kScanRollDown: shrink_window(); break;
    case kScanHelp: show_help(); break;
    default:
      if (const char* text = template_for(function_templates, scan)) insert_text(e.line, text, e.cursor, e.length);
      break;
  }
  return kGoOn;
}

std::int16_t act_shifted(Editor& e, std::uint8_t scan) {
  switch (scan) {
    case kScanEsc: return kShiftEscape;
    case kScanLeft: e.cursor = 0; break;
    case kScanRight: e.cursor = e.length; break;
    case kScanUp: {
      char result[kResultTextSize];
      format_result(value_table[kLastResultSlot], result);
      insert_text(e.line, result, e.cursor, e.length);
      break;
    }
    case kScanDown: {
      char picked[kPickUpSize];
      pick_up(picked);
      insert_text(e.line, picked, e.cursor, e.length);
      break;
    }
    case kScanDel:
      blank_line_rows(e.line_row, e.length);
      e.line[e.cursor] = '\0';
      e.length = e.cursor;
      break;
    case kScanBackspace:
      blank_line_rows(e.line_row, e.length);
      remove_chars(e.line, 0, e.cursor, e.length);
      e.cursor = 0;
      break;
    default:
      if (const char* text = template_for(shift_function_templates, scan))
        insert_text(e.line, text, e.cursor, e.length);
      break;
  }
  return kGoOn;
}

void act_control(Editor& e, KeyCode key) {
  Settings& s = settings;
  switch (char_code(key)) {
    case kCtrlD: s.degree_mode = static_cast<std::int16_t>(1 - s.degree_mode); return;
    case kCtrlR: s.degree_mode = 0; return;
    case kCtrlB:
      if (e.cursor > 0) --e.cursor;
      return;
    case kCtrlF:
      if (e.cursor < e.length) ++e.cursor;
      return;
    case kCtrlX: s.hex_mode = static_cast<std::int16_t>(1 - s.hex_mode); return;
    case kCtrlC:
      s.window_attribute = next_window_colour(s.window_attribute);
      draw_status_line();
      return;
    case kCtrlN: s.num_key_mode = static_cast<std::int16_t>(1 - s.num_key_mode); return;
    default: break;
  }
  // Columns move by two, rows by one.
  switch (scan_code(key)) {
    case kScanUp: move_window(0, -1); break;
    case kScanLeft: move_window(-2, 0); break;
    case kScanRight: move_window(2, 0); break;
    case kScanDown: move_window(0, 1); break;
    default: break;
  }
}

// In NUM key mode the pad keys give their pad characters; the scan code
// stays, so CTRL with a pad key types a digit while CTRL+D and the like work.
KeyCode through_num_keys(KeyCode key) {
  if (settings.num_key_mode == 0) return key;
  for (const NumKey& n : num_key_map) {
    if (n.scan == scan_code(key)) return static_cast<KeyCode>((key & 0xFF00) | static_cast<unsigned char>(n.given));
  }
  return key;
}

// One key, by the first rule that applies. Characters, BS and RETURN work
// under any modifiers; the other keys only plain, with SHIFT or with CTRL.
std::int16_t act(Editor& e, KeyCode key, std::uint8_t modifier) {
  const std::uint8_t c = char_code(key);
  if (c >= kFirstPrintable && c <= kLastPrintable) {
    if (e.length < kLineLimit) {
      insert_char(e.line, static_cast<char>(c), e.cursor, e.length);
      e.depth = 0;
    } else {
      beep();
    }
    return kGoOn;
  }
  if (c == kBackspaceChar && modifier != kShifted && e.cursor > 0) {
    --e.cursor;
    remove_chars(e.line, e.cursor, 1, e.length);
    return kGoOn;
  }
  if (c == kReturnChar) {
    enter_into_history(e);
    advance_row();
    return kLineRead;
  }
  switch (modifier) {
    case kPlain: return act_plain(e, scan_code(key));
    case kShifted: return act_shifted(e, scan_code(key));
    case kControl: act_control(e, key); return kGoOn;
    default: return kGoOn;
  }
}

}  // namespace

std::int16_t edit_line(char* line, int start) {
  discard_keys();
  Editor e{.line = line};
  e.length = static_cast<int>(std::strlen(line));
  e.cursor = std::clamp(start, 0, e.length);

  for (;;) {
    draw_status_line();
    draw_line(e);
    wait_for_key(e);
    const KeyCode key = read_key();
    const std::uint8_t modifier = modifier_class();
    *cursor_attribute(e) = kPlainAttribute;
    if (const std::int16_t code = act(e, through_num_keys(key), modifier); code != kGoOn) return code;
  }
}

void insert_text(char* line, const char* text, int& cursor, int& length) {
  for (; *text != '\0'; ++text) {
    if (length >= kLineLimit) {
      beep();
      return;
    }
    insert_char(line, *text, cursor, length);
  }
}

}  // namespace vazez
