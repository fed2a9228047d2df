// Lines through the compiler, the interpreter, the display's conversion and
// the name store's compaction. The store is kept from one input to the next,
// as a session keeps it, so the limits of the name area and of the 64 names
// are reached.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/main_loop.h"
#include "fuzz/fuzz_support.h"

using namespace vazez;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  vazez::fresh_program();
  settings.front_end = kFilterMode;
  put_constants();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CodeArea code{};
  char line[kCodeAreaSize];
  std::size_t at = 0;
  while (at < size) {
    std::size_t n = 0;
    while (at + n < size && data[at + n] != '\n' && n < sizeof line - 1) ++n;
    std::memcpy(line, data + at, n);
    line[n] = '\0';
    at += n + 1;

    error_code = kNoError;
    const std::int16_t count = compile_line(line, code);
    if (error_code == kNoError && code[0] != kQuit) {
      angle_factor = settings.degree_mode != 0 ? kDegreeFactor : 1.0;
      const double value = evaluate(code.data(), count);
      if (error_code == kNoError) {
        char text[kResultTextSize];
        const std::int16_t hex = settings.hex_mode;
        for (const std::int16_t mode : {std::int16_t{0}, std::int16_t{1}}) {
          settings.hex_mode = mode;
          format_result(value, text);
        }
        settings.hex_mode = hex;
        value_table[kLastResultSlot] = value;
      }
    }
    compact_names();
  }
  return 0;
}
