// The variables file loader on any bytes after the signature, then a few
// lines that use what it loaded, and a save.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/main_loop.h"
#include "driver/variables_file.h"
#include "engine/commands.h"
#include "fuzz/fuzz_support.h"

using namespace vazez;

namespace {

// Wraps each input as a variables file, loads it into freshly reset global state, then formats the
// loaded values, evaluates lines over the loaded names, and saves and reloads the store. Results
// are not compared with anything; an input fails only by crashing or aborting.
constexpr char kSignature[] = "VAZEZ variables' file (type C)\n\x1A";

void run_line(const char* line) {
  static CodeArea code{};
  error_code = kNoError;
  const std::int16_t count = compile_line(line, code);
  // A line that fails to compile, or quits, leaves the last result as it was.
  if (error_code != kNoError || code[0] == kQuit) return;
  const double value = evaluate(code.data(), count);
  if (error_code != kNoError) return;
  char text[kResultTextSize];
  format_result(value, text);
  value_table[kLastResultSlot] = value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::scratch_path("vazez.var");
  // The - 1 drops the literal's closing NUL, so the input follows the 0x1A byte directly.
  std::vector<std::uint8_t> file(kSignature, kSignature + sizeof kSignature - 1);
  file.insert(file.end(), data, data + size);
  if (!fuzz::write_file(path, file.data(), file.size())) std::abort();

  vazez::fresh_program();
  settings.front_end = kFilterMode;
  load_variables_file(path);
  put_constants();

  // Every loaded value shown both ways, then used in the lines a user types.
  char text[kResultTextSize];
  for (int slot = 0; slot < kPersistentSlots; ++slot) {
    for (const std::int16_t mode : {std::int16_t{0}, std::int16_t{1}}) {
      settings.hex_mode = mode;
      format_result(value_table[static_cast<std::size_t>(slot)], text);
    }
  }
  settings.hex_mode = 0;
  run_command(kList);
  for (int j = 0; j < name_count(); ++j) {
    const std::string name(name_of(j));
    // The name goes in twice, so 100 characters give a line of at most 100+1+100+4 = 205.
    if (name.size() > 100) continue;
    run_line((name + "=" + name + "*2+A").c_str());
  }
  for (const char* line : {"ANS+1", "A*B-C", "NEWNAME=Z+1", "SIN X", "SQR Y"}) run_line(line);
  compact_names();
  save_variables_file(path);
  // The save used the same path, so this load takes the program's own output instead of the raw
  // input.
  load_variables_file(path);
  return 0;
}
