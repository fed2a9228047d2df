// Pick-up driven by any key script over any screen. After every key nothing
// outside the visible screen has changed; after each pick-up the screen,
// window included, is as it was.
//
// Byte 0 chooses the display, bytes 1 and 2 where the pick-up cursor
// starts, byte 3 how many pairs of bytes that follow are character words
// laid over the screen from row 2 on; the rest is the key script.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/settings.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/guarded_machine.h"
#include "window/pick_up.h"

using namespace vazez;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  fuzz::GuardedMachine m(fuzz::display_of(data[0]));
  const std::size_t words = std::min<std::size_t>(data[3], (size - 4) / 2);
  fuzz::fill_screen(m, data + 4, words, 2);
  const std::size_t script = 4 + 2 * words;
  fuzz::type_script(m, data + script, size - script);

  use_machine(&m);
  vazez::fresh_program();
  pick_cursor = {static_cast<std::int16_t>(data[1] % 80), static_cast<std::int16_t>(data[2] % m.display().rows)};
  open_window(kNotGiven, kNotGiven, kNotGiven, kNotGiven);
  m.keep();
  try {
    while (!m.script_done()) {
      char buffer[kPickUpSize];
      std::memset(buffer, 0x55, sizeof buffer);
      pick_up(buffer);
      if (std::memchr(buffer, '\0', sizeof buffer) == nullptr) std::abort();
      m.check_restored();
    }
  } catch (const SimulatedMachine::ScriptEnded&) {
  }
  close_window();
  use_machine(nullptr);
  return 0;
}
