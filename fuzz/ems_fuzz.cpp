// The EMS block loader on any bytes after the signature, then a short
// window-mode session that uses what it restored (the history, the window's
// place and colour, the modes), and the save at its end.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "driver/main_loop.h"
#include "fuzz/fuzz_support.h"

using namespace vazez;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, kEmsPageSize> page{};
  std::copy(kEmsSignature.begin(), kEmsSignature.end(), page.begin());
  std::copy_n(data, std::min(size, page.size() - kEmsSignature.size()), page.begin() + kEmsSignature.size());
  SimulatedEms memory;
  memory.handles[3] = {std::string(kEmsHandleName), {page}};
  memory.free_pages -= 1;

  SimulatedMachine m;
  m.install_ems(memory);
  use_machine(&m);
  vazez::fresh_program();
  // Recall history entries, run them, show the last result, change modes.
  for (const int key : {0x3A00, 0x1C0D, 0x3A00, 0x3A00, 0x3A00, 0x1C0D}) m.type(static_cast<KeyCode>(key));
  m.type(0x3A00, kShiftBit);
  m.type(0x1C0D);
  m.type(0x2A18, kCtrlBit);
  m.type(0x3A00, kShiftBit);
  m.type(0x1C0D);
  m.type(0x001B);
  char program[] = "vazez";
  char* argv[] = {program, nullptr};
  try {
    run_program(1, argv);
  } catch (const SimulatedMachine::ScriptEnded&) {
    // A restored line such as HELP or LIST takes keys of its own.
  }
  use_machine(nullptr);
  return 0;
}
