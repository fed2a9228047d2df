#include "window/pick_up.h"

#include "editor/keyboard.h"
#include "machine/machine.h"

namespace vazez {

void beep() {
  machine().out_port(kSystemPortC, 0x06);
  for (int frame = 0; frame < 3; ++frame) {
    while (!retrace_flag()) {
      if (key_waiting() != 0) read_key();
    }
    while (retrace_flag()) {
    }
  }
  machine().out_port(kSystemPortC, 0x07);
}

}  // namespace vazez

namespace vazez {
// PLACEHOLDER until the pick-up lands.
PickCursor pick_cursor;
void pick_up(char (&buffer)[kPickUpSize]) { buffer[0] = '\0'; }
int find_wide_char(std::uint16_t) { return 0; }
}  // namespace vazez
