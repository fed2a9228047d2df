#include "host/terminal_keys.h"

#include <optional>
#include <string_view>

#include "machine/pc98_keys.h"

namespace vazez {

// clang-format off
enum class PcKey : std::uint8_t {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kInsert, kDelete, kPageUp, kPageDown,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kEsc, kEnter, kTab, kBackspace,
  kKp0, kKp1, kKp2, kKp3, kKp4, kKp5, kKp6, kKp7, kKp8, kKp9,
  kKpDecimal, kKpSeparator, kKpAdd, kKpSubtract, kKpMultiply, kKpDivide, kKpEqual, kKpEnter,
};
// clang-format on

namespace {

using enum PcKey;

// F12 holds GRPH down until the next key: terminals (and tmux always) tell
// neither a held Alt nor its release.
constexpr KeyCode kHoldGrph = 0xFFFF;

// clang-format off
struct Pc98Key {
  PcKey pc;
  KeyCode plain;
  KeyCode with_shift;
  KeyCode with_ctrl;
};

// Where each PC key lands on the PC-98 keyboard, as emulators place them,
// and the code the keyboard BIOS gives for it. Special keys give the same
// code whatever the modifiers (the shift state tells them); f1 to f10 have
// codes of their own with SHIFT and with CTRL.
constexpr Pc98Key kPc98Keys[] = {
    // PC key      plain      SHIFT      CTRL          PC-98 key
    {kUp,          0x3A00,    0x3A00,    0x3A00},   // ↑
    {kDown,        0x3D00,    0x3D00,    0x3D00},   // ↓
    {kLeft,        0x3B00,    0x3B00,    0x3B00},   // ←
    {kRight,       0x3C00,    0x3C00,    0x3C00},   // →
    {kHome,        0x3E00,    0x3E00,    0x3E00},   // HOME/CLR
    {kEnd,         0x3F00,    0x3F00,    0x3F00},   // HELP
    {kInsert,      0x3800,    0x3800,    0x3800},   // INS
    {kDelete,      0x3900,    0x3900,    0x3900},   // DEL
    {kPageUp,      0x3700,    0x3700,    0x3700},   // ROLL DOWN
    {kPageDown,    0x3600,    0x3600,    0x3600},   // ROLL UP
    {kF1,          0x6200,    0x8200,    0x9200},   // f1
    {kF2,          0x6300,    0x8300,    0x9300},   // f2
    {kF3,          0x6400,    0x8400,    0x9400},   // f3
    {kF4,          0x6500,    0x8500,    0x9500},   // f4
    {kF5,          0x6600,    0x8600,    0x9600},   // f5
    {kF6,          0x6700,    0x8700,    0x9700},   // f6
    {kF7,          0x6800,    0x8800,    0x9800},   // f7
    {kF8,          0x6900,    0x8900,    0x9900},   // f8
    {kF9,          0x6A00,    0x8A00,    0x9A00},   // f9
    {kF10,         0x6B00,    0x8B00,    0x9B00},   // f10
    {kF11,         0x3F00,    0x3F00,    0x3F00},   // HELP
    {kF12,         kHoldGrph, 0x001B,    kHoldGrph},  // GRPH until the next key; SHIFT: SHIFT+ESC
    {kEsc,         0x001B,    0x001B,    0x001B},   // ESC
    {kEnter,       0x1C0D,    0x1C0D,    0x1C0D},   // RETURN
    {kTab,         0x0F09,    0x0F09,    0x0F09},   // TAB
    {kBackspace,   0x0E08,    0x0E08,    0x0E08},   // BS
    {kKp0,         0x4E30,    0x4E30,    0x4E30},   // keypad 0
    {kKp1,         0x4A31,    0x4A31,    0x4A31},   // keypad 1
    {kKp2,         0x4B32,    0x4B32,    0x4B32},   // keypad 2
    {kKp3,         0x4C33,    0x4C33,    0x4C33},   // keypad 3
    {kKp4,         0x4634,    0x4634,    0x4634},   // keypad 4
    {kKp5,         0x4735,    0x4735,    0x4735},   // keypad 5
    {kKp6,         0x4836,    0x4836,    0x4836},   // keypad 6
    {kKp7,         0x4237,    0x4237,    0x4237},   // keypad 7
    {kKp8,         0x4338,    0x4338,    0x4338},   // keypad 8
    {kKp9,         0x4439,    0x4439,    0x4439},   // keypad 9
    {kKpDecimal,   0x502E,    0x502E,    0x502E},   // keypad .
    {kKpSeparator, 0x4F2C,    0x4F2C,    0x4F2C},   // keypad ,
    {kKpAdd,       0x492B,    0x492B,    0x492B},   // keypad +
    {kKpSubtract,  0x402D,    0x402D,    0x402D},   // keypad -
    {kKpMultiply,  0x452A,    0x452A,    0x452A},   // keypad *
    {kKpDivide,    0x412F,    0x412F,    0x412F},   // keypad /
    {kKpEqual,     0x4D3D,    0x4D3D,    0x4D3D},   // keypad =
    {kKpEnter,     0x1C0D,    0x1C0D,    0x1C0D},   // RETURN (the PC-98 keypad has none)
};

constexpr bool rows_in_key_order() {
  for (std::size_t i = 0; i < std::size(kPc98Keys); ++i) {
    if (static_cast<std::size_t>(kPc98Keys[i].pc) != i) return false;
  }
  return true;
}
static_assert(rows_in_key_order(), "kPc98Keys is indexed by PcKey");

// Bytes that are keys of their own. A terminal sends the same byte for
// Backspace and Ctrl+H, Tab and Ctrl+I, Enter and Ctrl+M (and Ctrl+J): the
// key wins, being what a PC keyboard sends far more often; the PC-98's own
// CTRL+H and CTRL+M give the character codes of BS and RETURN anyway, which
// the editor takes alike.
struct ByteKey {
  std::uint8_t byte;
  PcKey pc;
};
constexpr ByteKey kByteKeys[] = {
    {0x08, kBackspace},  // what some terminals send for Backspace
    {0x09, kTab},
    {0x0A, kEnter},      // line feed
    {0x0D, kEnter},
    {0x1B, kEsc},        // only after a first Esc, or after Alt
    {0x7F, kBackspace},
};

// CSI n ~, and n;m ~ with xterm's modifiers.
struct NumberKey {
  std::uint32_t number;
  PcKey pc;
};
constexpr NumberKey kTildeKeys[] = {
    {1, kHome},  // tmux, rxvt, the Linux console
    {2, kInsert}, {3, kDelete},
    {4, kEnd},   // tmux, rxvt, the Linux console
    {5, kPageUp}, {6, kPageDown},
    {7, kHome},  {8, kEnd},  // rxvt
    {11, kF1}, {12, kF2}, {13, kF3}, {14, kF4}, {15, kF5},
    {17, kF6}, {18, kF7}, {19, kF8}, {20, kF9}, {21, kF10},
    {23, kF11}, {24, kF12},
};

// rxvt ends the sequences of modified keys in a byte of its own in place of ~.
struct TildeFinal {
  char final;
  std::uint8_t modifiers;  // as xterm's parameter minus 1
};
constexpr TildeFinal kTildeFinals[] = {{'~', 0}, {'$', 1}, {'^', 4}, {'@', 5}};

// CSI x and CSI 1;m x, SS3 x: the final byte names the key.
struct LetterKey {
  char final;
  PcKey pc;
  std::uint8_t modifiers = 0;  // those the sequence implies, as xterm's parameter minus 1
};
constexpr LetterKey kCsiLetterKeys[] = {
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd},
    {'P', kF1}, {'Q', kF2}, {'R', kF3}, {'S', kF4},
    {'Z', kTab, 1},  // Shift+Tab
    {'a', kUp, 1}, {'b', kDown, 1}, {'c', kRight, 1}, {'d', kLeft, 1},  // rxvt: Shift+arrows
};
constexpr LetterKey kSs3LetterKeys[] = {
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd},
    {'P', kF1}, {'Q', kF2}, {'R', kF3}, {'S', kF4},
    {'a', kUp, 4}, {'b', kDown, 4}, {'c', kRight, 4}, {'d', kLeft, 4},  // rxvt: Ctrl+arrows
    // the keypad in application mode
    {'p', kKp0}, {'q', kKp1}, {'r', kKp2}, {'s', kKp3}, {'t', kKp4},
    {'u', kKp5}, {'v', kKp6}, {'w', kKp7}, {'x', kKp8}, {'y', kKp9},
    {'n', kKpDecimal}, {'l', kKpSeparator}, {'k', kKpAdd}, {'m', kKpSubtract},
    {'j', kKpMultiply}, {'o', kKpDivide}, {'X', kKpEqual}, {'M', kKpEnter},
};
// The Linux console's F1 to F5: CSI [ A to E.
constexpr LetterKey kLinuxKeys[] = {{'A', kF1}, {'B', kF2}, {'C', kF3}, {'D', kF4}, {'E', kF5}};

// kitty's numbers for keys that give no character (CSI number u).
constexpr NumberKey kKittyKeys[] = {
    {9, kTab}, {13, kEnter}, {27, kEsc}, {127, kBackspace},
    {57399, kKp0}, {57400, kKp1}, {57401, kKp2}, {57402, kKp3}, {57403, kKp4},
    {57404, kKp5}, {57405, kKp6}, {57406, kKp7}, {57407, kKp8}, {57408, kKp9},
    {57409, kKpDecimal}, {57410, kKpDivide}, {57411, kKpMultiply}, {57412, kKpSubtract},
    {57413, kKpAdd}, {57414, kKpEnter}, {57415, kKpEqual}, {57416, kKpSeparator},
    {57417, kLeft}, {57418, kRight}, {57419, kUp}, {57420, kDown},
    {57421, kPageUp}, {57422, kPageDown}, {57423, kHome}, {57424, kEnd},
    {57425, kInsert}, {57426, kDelete},
};
constexpr std::uint32_t kKittyLeftAlt = 57443;
constexpr std::uint32_t kKittyRightAlt = 57449;
// clang-format on

// kitty's event types.
constexpr std::uint32_t kRepeat = 2;
constexpr std::uint32_t kRelease = 3;

// Modifier bits in xterm's and kitty's parameter (which is 1 + these bits).
struct ModifierBit {
  std::uint32_t terminal;
  std::uint8_t pc98;
};
constexpr ModifierBit kModifierBits[] = {
    {1, kShiftBit},  // Shift
    {2, kGrphBit},   // Alt, where emulators put GRPH
    {4, kCtrlBit},   // Ctrl
    {64, kCapsBit},  // Caps Lock (kitty)
};

constexpr std::uint8_t pc98_shift(std::uint32_t modifiers) {
  std::uint8_t shift = 0;
  for (const ModifierBit& m : kModifierBits) {
    if ((modifiers & m.terminal) != 0) shift = static_cast<std::uint8_t>(shift | m.pc98);
  }
  return shift;
}

// xterm's and kitty's parameter: 1 + the bits, 1 or nothing for none.
constexpr std::uint8_t shift_of_parameter(std::uint32_t parameter) {
  return parameter == 0 ? 0 : pc98_shift(parameter - 1);
}

template <typename Row, std::size_t N, typename Key>
constexpr const Row* find_row(const Row (&rows)[N], Key Row::*field, Key value) {
  for (const Row& row : rows) {
    if (row.*field == value) return &row;
  }
  return nullptr;
}

// The parameters of a sequence: up to four fields split by ';', each of up
// to four numbers split by ':'.
struct Parameters {
  static constexpr std::size_t kFields = 4;
  static constexpr std::size_t kParts = 4;
  static constexpr std::uint32_t kLargest = 9'999'999;

  std::uint32_t value[kFields][kParts]{};
  std::uint8_t given[kFields]{};  // a bit for each number present
  std::size_t fields = 0;
  char marker = 0;  // a private marker < = > ? in front
  bool intermediate = false;
  bool valid = true;

  bool has(std::size_t field, std::size_t part) const { return field < fields && (given[field] & (1u << part)) != 0; }
  std::uint32_t get(std::size_t field, std::size_t part, std::uint32_t absent = 0) const {
    return has(field, part) ? value[field][part] : absent;
  }
};

Parameters parse(std::string_view text) {
  Parameters p;
  if (text.empty()) return p;
  std::size_t i = 0;
  if (text[0] >= '<' && text[0] <= '?') p.marker = text[i++];
  std::size_t field = 0;
  std::size_t part = 0;
  p.fields = 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (p.intermediate && c >= 0x30) {  // parameters after an intermediate byte
      p.valid = false;
    } else if (c >= '0' && c <= '9') {
      std::uint32_t& v = p.value[field][part];
      v = v * 10 + static_cast<std::uint32_t>(c - '0');
      if (v > Parameters::kLargest) p.valid = false;
      p.given[field] = static_cast<std::uint8_t>(p.given[field] | (1u << part));
    } else if (c == ';') {
      if (++field == Parameters::kFields) p.valid = false;
      part = 0;
      ++p.fields;
    } else if (c == ':') {
      if (++part == Parameters::kParts) p.valid = false;
    } else if (c < 0x30) {
      p.intermediate = true;
    } else {
      p.valid = false;  // a marker out of place
    }
    if (!p.valid) return p;
  }
  return p;
}

constexpr bool is_printable(std::uint32_t c) { return c >= 0x20 && c <= 0x7E; }
constexpr bool is_letter(std::uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr std::uint8_t letter_scan(std::uint32_t letter) {
  return key_places[static_cast<std::size_t>((letter | 0x20) - 0x20)].scan;
}

}  // namespace

KeyEvents TerminalKeys::feed(std::uint8_t byte) {
  KeyEvents out;
  step(byte, out);
  return out;
}

KeyEvents TerminalKeys::timeout() {
  KeyEvents out;
  const State was = state_;
  state_ = State::kGround;
  if (was == State::kEscape) pc_key(kEsc, 0, out);
  if (was == State::kCsi && length_ == 0) byte_key('[', kGrphBit, out);
  if (was == State::kSs3 && length_ == 0) byte_key('O', kGrphBit, out);
  return out;
}

void TerminalKeys::step(std::uint8_t byte, KeyEvents& out) {
  const bool final_byte = byte >= 0x40 && byte <= 0x7E;
  const bool parameter_byte = byte >= 0x20 && byte <= 0x3F;
  switch (state_) {
    case State::kGround: ground(byte, out); return;

    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        length_ = 0;
      } else if (byte == 0x1B) {
        pc_key(kEsc, 0, out);  // Esc twice: the first was the key; the second waits
      } else if (byte < 0x80) {
        // Alt with a key: the key with GRPH.
        state_ = State::kGround;
        byte_key(byte, kGrphBit, out);
      } else {
        // Alt with a character beyond ASCII: dropped with the character.
        state_ = State::kGround;
        ground(byte, out);
      }
      return;

    case State::kCsi:
    case State::kSs3:
      if (final_byte || (byte == '$' && rxvt_shift_final())) {
        const bool csi = state_ == State::kCsi;
        state_ = State::kGround;
        if (csi && byte == '[' && length_ == 0) {
          state_ = State::kLinuxFKey;
        } else if (csi) {
          csi_final(static_cast<char>(byte), out);
        } else {
          ss3_final(static_cast<char>(byte), out);
        }
      } else if (parameter_byte) {
        if (length_ == kSequenceLimit) {
          state_ = State::kSkip;
        } else {
          sequence_[length_++] = static_cast<char>(byte);
        }
      } else {
        // Not part of a sequence: what came so far is dropped, the byte is itself.
        state_ = State::kGround;
        ground(byte, out);
      }
      return;

    case State::kLinuxFKey:
      state_ = State::kGround;
      if (const LetterKey* k = find_row(kLinuxKeys, &LetterKey::final, static_cast<char>(byte))) {
        pc_key(k->pc, 0, out);
      } else if (!final_byte && !parameter_byte) {
        ground(byte, out);
      }
      return;

    case State::kSkip:
      if (final_byte) {
        state_ = State::kGround;
      } else if (!parameter_byte) {
        state_ = State::kGround;
        ground(byte, out);
      }
      return;

    case State::kUtf8:
      if (byte >= 0x80 && byte <= 0xBF) {
        if (--utf8_left_ == 0) state_ = State::kGround;
      } else {
        state_ = State::kGround;
        ground(byte, out);
      }
      return;
  }
}

void TerminalKeys::ground(std::uint8_t byte, KeyEvents& out) {
  if (byte == 0x1B) {
    state_ = State::kEscape;
  } else if (byte < 0x80) {
    byte_key(byte, 0, out);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    // A character beyond ASCII is never typed: its bytes are passed over.
    utf8_left_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    state_ = State::kUtf8;
  }
}

void TerminalKeys::byte_key(std::uint8_t byte, std::uint8_t extra_shift, KeyEvents& out) {
  if (const ByteKey* k = find_row(kByteKeys, &ByteKey::byte, byte)) {
    pc_key(k->pc, extra_shift, out);
  } else if (byte >= 0x01 && byte <= 0x1A) {
    character_key(static_cast<std::uint32_t>('a' + byte - 1), static_cast<std::uint8_t>(kCtrlBit | extra_shift), out);
  } else {
    character_key(byte, extra_shift, out);
  }
}

void TerminalKeys::pc_key(PcKey key, std::uint8_t shift, KeyEvents& out) {
  const Pc98Key& k = kPc98Keys[static_cast<std::size_t>(key)];
  // CTRL wins over SHIFT: with both, no key of the calculator does anything.
  const KeyCode code = (shift & kCtrlBit) != 0 ? k.with_ctrl : (shift & kShiftBit) != 0 ? k.with_shift : k.plain;
  if (code != kHoldGrph) {
    emit(code, shift, out);
  } else if (grph_latched_) {
    emit(0, 0, out);  // F12 again is the next key: it lets GRPH go
  } else if (alt_keys_ == 0) {
    grph_latched_ = true;
    out.push({.kind = KeyEvent::kGrphPress});
  }
}

// A key that gives a character, with the modifiers the terminal reported.
// The scan code and SHIFT are those of the PC-98 key that gives the
// character, so the NUM key mode finds its keys. Ctrl with a letter gives
// the control code; characters beyond ASCII are never typed.
void TerminalKeys::character_key(std::uint32_t c, std::uint8_t shift, KeyEvents& out) {
  if ((shift & kCtrlBit) != 0 && is_letter(c)) {
    emit(static_cast<KeyCode>(letter_scan(c) << 8 | (c & 0x1F)), shift, out);
  } else if (is_printable(c)) {
    const KeyPlace& place = key_places[c - 0x20];
    const auto shift_of_place = static_cast<std::uint8_t>((shift & ~kShiftBit) | (place.shifted ? kShiftBit : 0));
    emit(key_code_of(static_cast<char>(c)), shift_of_place, out);
  }
}

void TerminalKeys::alt_key(std::uint8_t which, std::uint32_t event, KeyEvents& out) {
  const bool grph_down = grph_latched_ || alt_keys_ != 0;
  if (event == kRelease) {
    alt_keys_ = static_cast<std::uint8_t>(alt_keys_ & ~which);
    if (grph_down && alt_keys_ == 0) {
      grph_latched_ = false;
      out.push({.kind = KeyEvent::kGrphRelease});
    }
  } else {
    alt_keys_ = static_cast<std::uint8_t>(alt_keys_ | which);
    if (!grph_down) out.push({.kind = KeyEvent::kGrphPress});
  }
}

void TerminalKeys::emit(KeyCode code, std::uint8_t shift, KeyEvents& out) {
  if (grph_latched_) {
    // The key after F12 only lets GRPH go.
    grph_latched_ = false;
    out.push({.kind = KeyEvent::kGrphRelease});
    return;
  }
  // With CTRL or GRPH a character key gives no ASCII character on the PC-98
  // (control codes, graphic characters); 00h stands for it, so that the
  // calculator never inserts it, and the scan code still tells the key.
  if ((shift & (kCtrlBit | kGrphBit)) != 0 && is_printable(code & 0xFFu)) code &= 0xFF00;
  out.push({.code = code, .shift = shift});
}

// rxvt's Shift+key ends in '$', which is otherwise an intermediate byte:
// it ends the sequence when only a key number came before it.
bool TerminalKeys::rxvt_shift_final() const {
  if (state_ != State::kCsi || length_ == 0) return false;
  for (std::size_t i = 0; i < length_; ++i) {
    if (sequence_[i] < '0' || sequence_[i] > '9') return false;
  }
  return true;
}

void TerminalKeys::csi_final(char final, KeyEvents& out) {
  const Parameters p = parse(std::string_view(sequence_.data(), length_));
  if (!p.valid || p.intermediate) return;
  if (p.marker == '?') {
    if (final == 'u') out.push({.code = static_cast<KeyCode>(p.get(0, 0)), .kind = KeyEvent::kKeyboardFlags});
    if (final == 'c') out.push({.kind = KeyEvent::kAttributes});
    return;
  }
  if (p.marker != 0) return;
  const std::uint32_t modifiers = p.get(1, 0, 1);
  const std::uint32_t event = p.get(1, 1, 1);

  if (final == 'u') {
    kitty_key(p.get(0, 0), p.get(0, 1), p.get(2, 0), modifiers, event, out);
    return;
  }
  if (const TildeFinal* f = find_row(kTildeFinals, &TildeFinal::final, final)) {
    const std::uint32_t number = p.get(0, 0);
    if (number == 27 && p.fields == 3 && f->final == '~') {
      // xterm's modifyOtherKeys: CSI 27;m;character ~
      kitty_key(p.get(2, 0), 0, 0, modifiers, 1, out);
      return;
    }
    const NumberKey* k = find_row(kTildeKeys, &NumberKey::number, number);
    if (k == nullptr || p.fields > 2 || (f->modifiers != 0 && p.fields > 1) || event == kRelease) return;
    pc_key(k->pc, static_cast<std::uint8_t>(shift_of_parameter(modifiers) | pc98_shift(f->modifiers)), out);
    return;
  }
  if (const LetterKey* k = find_row(kCsiLetterKeys, &LetterKey::final, final)) {
    // CSI x, or CSI 1;m x with modifiers.
    if (p.fields > 2 || p.get(0, 0, 1) != 1 || event == kRelease) return;
    if (k->modifiers != 0 && p.fields != 0) return;
    pc_key(k->pc, static_cast<std::uint8_t>(shift_of_parameter(modifiers) | pc98_shift(k->modifiers)), out);
  }
}

void TerminalKeys::ss3_final(char final, KeyEvents& out) {
  const Parameters p = parse(std::string_view(sequence_.data(), length_));
  if (!p.valid || p.intermediate || p.marker != 0 || p.fields > 2) return;
  const LetterKey* k = find_row(kSs3LetterKeys, &LetterKey::final, final);
  if (k == nullptr || (k->modifiers != 0 && p.fields != 0)) return;
  // Old xterms put the modifiers first: SS3 2 P.
  const std::uint32_t modifiers = p.fields == 2 ? p.get(1, 0, 1) : p.get(0, 0, 1);
  pc_key(k->pc, static_cast<std::uint8_t>(shift_of_parameter(modifiers) | pc98_shift(k->modifiers)), out);
}

// kitty's CSI number:shifted;modifiers:event;text u (and xterm's
// modifyOtherKeys, which gives number and modifiers only).
void TerminalKeys::kitty_key(std::uint32_t number, std::uint32_t shifted, std::uint32_t text, std::uint32_t modifiers,
                             std::uint32_t event, KeyEvents& out) {
  if (number == kKittyLeftAlt || number == kKittyRightAlt) {
    alt_key(number == kKittyLeftAlt ? 1 : 2, event, out);
    return;
  }
  if (event == kRelease || (event != 1 && event != kRepeat)) return;
  const std::uint8_t shift = shift_of_parameter(modifiers);
  if (const NumberKey* k = find_row(kKittyKeys, &NumberKey::number, number)) {
    pc_key(k->pc, shift, out);
    return;
  }
  // The character the key gives: the text the terminal reports, else the
  // shifted key, else the key itself (a letter in capitals with Shift).
  std::uint32_t c = number;
  if (text != 0) {
    c = text;
  } else if ((shift & kShiftBit) != 0) {
    c = shifted != 0 ? shifted : (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  }
  character_key(c, shift, out);
}

}  // namespace vazez
