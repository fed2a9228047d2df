// A whole input through filter mode: the bytes are standard input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/main_loop.h"
#include "fuzz/fuzz_support.h"

using namespace vazez;

// Writes each input to a scratch file, reopens stdin on it and makes one run_program call with /F
// and /NE, on a machine kept between inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::scratch_path("stdin");
  static SimulatedMachine machine;
  // Reopening also drops stdin's old buffer and end-of-file state, so the run starts at this
  // input's first byte.
  if (!fuzz::write_file(path, data, size) || std::freopen(path.c_str(), "rb", stdin) == nullptr) std::abort();
  use_machine(&machine);
  vazez::fresh_program();
  char program[] = "vazez", filter[] = "/F", no_ems[] = "/NE";
  char* argv[] = {program, filter, no_ems, nullptr};
  run_program(3, argv);
  use_machine(nullptr);
  return 0;
}
