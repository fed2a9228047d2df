// Window mode driven by any key script: the line editor with its history,
// templates, window keys, help and pick-up, and the lines it hands to the
// calculator. After every key nothing outside the visible screen has
// changed; after each session the screen beneath is as it was.
//
// Byte 0 chooses the display, bytes 1 to 4 the window's place, height and
// colour options; the rest is the key script (see type_script).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/main_loop.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/guarded_machine.h"
#include "window/pick_up.h"

using namespace vazez;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  fuzz::GuardedMachine m(fuzz::display_of(data[0]));
  fuzz::fill_screen(m, nullptr, 0, 0);
  fuzz::type_script(m, data + 5, size - 5);
  std::vector<std::string> words{"vazez", "/NE", "/NK"};
  const char* option[] = {"/X", "/Y", "/H", "/C"};
  for (int i = 0; i < 4; ++i) {
    if (data[1 + i] != 0xFF) words.push_back(option[i] + std::to_string(data[1 + i] % 100));
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  use_machine(&m);
  pick_cursor = {};
  m.keep();
  try {
    while (!m.script_done()) {
      vazez::fresh_program();
      run_program(static_cast<int>(words.size()), argv.data());
      m.check_restored();
    }
  } catch (const SimulatedMachine::ScriptEnded&) {
    // The script ran out inside a help page or a pause of LIST: the window is still up.
  }
  use_machine(nullptr);
  return 0;
}
