/*
 * Asks the keyboard BIOS for keys and shift state through int18, the function number in AH, and
 * times the cursor blink from the display status port.
 */
#include "editor/keyboard.h"

#include "machine/machine.h"
#include "machine/pc98_keys.h"
#include "window/text_screen.h"

namespace vazez {

KeyCode read_key() {
  Registers r{.ax = 0x0000};
  machine().int18(r);
  return r.ax;
}

KeyCode key_waiting() {
  Registers r{.ax = 0x0100};
  machine().int18(r);
  // BH tells whether a key waits; without one, AX is not used.
  return r.bh() == 0 ? 0 : r.ax;
}

std::uint8_t shift_state() {
  Registers r{.ax = 0x0200};
  machine().int18(r);
  return r.al();
}

std::uint8_t modifier_class() { return static_cast<std::uint8_t>(shift_state() & ~kCapsBit); }

void discard_keys() {
  while (key_waiting() != 0) read_key();
}

bool retrace_flag() { return (machine().in_port(kDisplayStatusPort) & 0x20) != 0; }

// The first call gives reverse and moves the counter from 30 to 31; after 29 new frames it is 60,
// and the next call gives plain.
std::uint16_t CursorBlink::tick() {
  std::uint16_t turn = 0;
  if (counter_ == kTurnReverse) {
    turn = kCursorAttribute;
    counter_ = kTurnReverse + 1;
  } else if (counter_ == kTurnPlain) {
    turn = kPlainAttribute;
    counter_ = 1;
  }
  const bool set = retrace_flag();
  if (set && was_clear_) ++counter_;
  was_clear_ = !set;
  return turn;
}

}  // namespace vazez
