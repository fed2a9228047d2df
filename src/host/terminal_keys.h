// PC keys as a terminal sends them, turned into what the PC-98 keyboard BIOS
// gives: key codes with their shift state, and GRPH going down and up.
//
// The terminal library's own key reading is no use here: it waits a second
// after Esc and numbers modified keys differently for every terminal type.
// So the terminal machine reads the bytes itself and feeds them in here one
// by one. When a lone Esc or an unfinished sequence is pending (pending()),
// the caller polls the terminal with a time-out of about 50 ms and calls
// timeout() when nothing more came: that Esc was the Esc key.
//
// Understood: printable ASCII, Enter, Backspace, Tab, Esc, Ctrl with a
// letter; xterm's CSI and SS3 forms of the arrows, Home, End, Insert,
// Delete, Page Up and Down and F1 to F12 with xterm's modifier parameter,
// the forms of tmux, rxvt and the Linux console; the application keypad;
// and the kitty keyboard protocol's CSI u reports. The kitty protocol works
// best with flags 15 pushed (disambiguate, event types, alternate keys, all
// keys as escape codes): only then are Alt's own press and release reported,
// and the shifted character of a key told.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/pc98_keys.h"

namespace vazez {


/// A key of the PC keyboard that the terminal reports by a sequence.
enum class PcKey : std::uint8_t;

/// One thing the keyboard BIOS sees.
struct KeyEvent {
  enum Kind : std::uint8_t {
    kKey,        // a key, with the shift state that comes with it
    kGrphPress,  // GRPH goes down and stays down until kGrphRelease
    kGrphRelease,
    kKeyboardFlags,  // answer to CSI ? u: `code` holds the kitty keyboard flags in force
    kAttributes,     // answer to CSI c; a terminal without the kitty protocol answers only this
  };
  KeyCode code = 0;
  std::uint8_t shift = 0;  // the shift state bits of pc98_keys.h
  Kind kind = kKey;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

/// The events one byte or one time-out completes; mostly none or one.
class KeyEvents {
 public:
  const KeyEvent* begin() const { return items_.data(); }
  const KeyEvent* end() const { return items_.data() + count_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const KeyEvent& operator[](std::size_t i) const { return items_[i]; }

  void push(const KeyEvent& event) {
    if (count_ < items_.size()) items_[count_++] = event;
  }

 private:
  std::array<KeyEvent, 2> items_{};
  std::uint8_t count_ = 0;
};

class TerminalKeys {
 public:
  /// Takes the next byte the terminal sent.
  KeyEvents feed(std::uint8_t byte);
  /// Nothing more came for a while: a lone Esc is the Esc key, Esc with [ or
  /// O is Alt with that key, and any other unfinished sequence is dropped.
  KeyEvents timeout();
  /// A lone Esc or an unfinished sequence or character waits for more bytes.
  bool pending() const { return state_ != State::kGround; }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,     // Esc
    kCsi,        // Esc [ and parameters
    kSs3,        // Esc O and parameters
    kLinuxFKey,  // Esc [ [
    kSkip,       // a sequence too long to hold, up to its final byte
    kUtf8,       // the continuation bytes of a character that is not typed
  };

  void step(std::uint8_t byte, KeyEvents& out);
  void ground(std::uint8_t byte, KeyEvents& out);
  void csi_final(char final, KeyEvents& out);
  void ss3_final(char final, KeyEvents& out);
  void kitty_key(std::uint32_t number, std::uint32_t shifted, std::uint32_t text, std::uint32_t modifiers,
                 std::uint32_t event, KeyEvents& out);
  void byte_key(std::uint8_t byte, std::uint8_t extra_shift, KeyEvents& out);
  void pc_key(PcKey key, std::uint8_t shift, KeyEvents& out);
  void character_key(std::uint32_t c, std::uint8_t shift, KeyEvents& out);
  void alt_key(std::uint8_t which, std::uint32_t event, KeyEvents& out);
  void emit(KeyCode code, std::uint8_t shift, KeyEvents& out);
  bool rxvt_shift_final() const;

  static constexpr std::size_t kSequenceLimit = 48;

  State state_ = State::kGround;
  std::array<char, kSequenceLimit> sequence_{};  // parameter and intermediate bytes
  std::uint8_t length_ = 0;
  std::uint8_t utf8_left_ = 0;
  bool grph_latched_ = false;  // F12: GRPH is down until the next key
  std::uint8_t alt_keys_ = 0;  // kitty: which Alt keys are down (bit 0 left, bit 1 right)
};

}  // namespace vazez
