// What the fuzz targets share: the program's global state as a fresh
// process has it, a quiet standard output, and key scripts made of bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/ems_store.h"
#include "tests/support/fresh_program.h"
#include "driver/settings.h"
#include "editor/history.h"
#include "engine/compiler.h"
#include "engine/interpreter.h"
#include "engine/tokens.h"
#include "engine/value_store.h"
#include "machine/pc98_keys.h"
#include "simulated/simulated_machine.h"
#include "window/calculator_window.h"

namespace vazez::fuzz {

inline void quiet_stdout() {
  static const bool done = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
  (void)done;
}


/// A file of this process's own for targets that need one on disk, in a
/// private directory as the program's own files must be.
inline std::string scratch_path(const char* name) {
  const std::string directory = "/tmp/vazez-fuzz-" + std::to_string(getpid());
  mkdir(directory.c_str(), 0700);
  return directory + "/" + name;
}

inline bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

/// Keys the program gives a meaning to, for bytes outside printable ASCII.
inline constexpr std::array<KeyCode, 32> kSpecialKeys = {
    0x001B, 0x1C0D, 0x0E08, 0x0F09, 0x3800, 0x3900, 0x3A00, 0x3B00, 0x3C00, 0x3D00, 0x3E00,
    0x3F00, 0x3600, 0x3700, 0x6200, 0x6300, 0x6400, 0x6500, 0x6600, 0x6700, 0x6800, 0x6900,
    0x6A00, 0x6B00, 0x8200, 0x8700, 0x2B03, 0x1F04, 0x1312, 0x2A18, 0x2006, 0x2D02,
};

/// Turns bytes into a key script: printable ASCII types itself; any other
/// byte is a special key with the shift state the next byte's low five bits
/// give, except that 0xFF holds GRPH and 0xFE lets frames pass. Ends with
/// ESC keys enough to leave pick-up, help and the editor.
inline void type_script(SimulatedMachine& m, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    const std::uint8_t next = i + 1 < size ? data[i + 1] : 0;
    if (b >= 0x20 && b <= 0x7E) {
      const KeyPlace place = key_places[b - 0x20];
      m.type(key_code_of(static_cast<char>(b)), place.shifted ? kShiftBit : 0);
    } else if (b == 0xFF) {
      m.hold_grph(1 + next % 8);
      ++i;
    } else if (b == 0xFE) {
      m.idle(next % 16);
      ++i;
    } else {
      m.type(kSpecialKeys[b % kSpecialKeys.size()], next & 0x1F, (next & 0x80) != 0 ? 0 : 1);
      ++i;
    }
  }
  for (int k = 0; k < 4; ++k) m.type(0x001B);
}

}  // namespace vazez::fuzz
