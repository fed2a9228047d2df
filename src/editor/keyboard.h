// Keys through the PC-98 keyboard BIOS, and the display's frame timing.
#pragma once

#include <cstdint>

#include "machine/pc98_keys.h"

namespace vazez {


constexpr std::uint8_t scan_code(KeyCode key) { return static_cast<std::uint8_t>(key >> 8); }
constexpr std::uint8_t char_code(KeyCode key) { return static_cast<std::uint8_t>(key & 0xFF); }

// Scan codes the program tests.
enum Scan : std::uint8_t {
  kScanEsc = 0x00,
  kScanBackspace = 0x0E,
  kScanReturn = 0x1C,
  kScanRollUp = 0x36,
  kScanRollDown = 0x37,
  kScanDel = 0x39,
  kScanUp = 0x3A,
  kScanLeft = 0x3B,
  kScanRight = 0x3C,
  kScanDown = 0x3D,
  kScanHomeClr = 0x3E,
  kScanHelp = 0x3F,
  kScanF1 = 0x62,   // to f10 at 6Bh
  kScanShiftF1 = 0x82,  // SHIFT+f1 to f10 at 8Bh
};

// Modifier classes: the shift state without the CAPS lock, as a whole.
enum Modifier : std::uint8_t { kPlain = 0x00, kShifted = 0x01, kControl = 0x10 };

/// Waits for a key and takes it.
KeyCode read_key();
/// The next key, left in the buffer, or 0 when none is waiting.
KeyCode key_waiting();
/// The modifier bits held now (after read_key: those that came with the key).
std::uint8_t shift_state();
/// The modifier class: the shift state with CAPS masked off.
std::uint8_t modifier_class();
/// Drops every key typed ahead.
void discard_keys();
/// True while the display is in vertical retrace, once per frame.
bool retrace_flag();

/// The timing of a blinking cursor: reverse for 29 frames, then plain for
/// 29, starting reverse. A frame counts when the retrace flag is found set
/// after having been found clear; a first look that finds the display
/// already in retrace is no new frame, since that frame began before the
/// cursor was shown. A fresh one starts the blink over.
class CursorBlink {
 public:
  /// The attribute the cursor cell turns to now, or 0 while it keeps the one
  /// it has; then looks at the retrace flag once. Called in every turn of a
  /// loop that waits for a key.
  std::uint16_t tick();

 private:
  // The counter runs from 31 to 60 while the cursor is reverse and from 1
  // to 30 while it is plain, one step a frame.
  static constexpr int kTurnReverse = 30;
  static constexpr int kTurnPlain = 60;
  int counter_ = kTurnReverse;
  bool was_clear_ = false;
};

}  // namespace vazez
