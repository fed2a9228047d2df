// The terminal key decoder on any byte stream, with time-outs wherever a
// 0xFF byte stands; and the same bytes as captured pane text turned into
// character words.
#include <array>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/screen_beneath.h"
#include "host/terminal_charset.h"
#include "host/terminal_keys.h"

using namespace vazez;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::setlocale(LC_ALL, "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TerminalKeys keys;
  for (std::size_t i = 0; i < size; ++i) {
    const KeyEvents events = data[i] == 0xFF ? keys.timeout() : keys.feed(data[i]);
    if (events.size() > 2) std::abort();
  }
  keys.timeout();
  if (keys.pending()) std::abort();  // a time-out always ends what was pending

  std::array<std::uint16_t, 82> row{};
  row.fill(0x5A5A);
  ScreenBeneath beneath;
  beneath.take(std::string_view(reinterpret_cast<const char*>(data), size));
  beneath.fill_plane_row(0, std::span<std::uint16_t>(row.data() + 1, 80));
  if (row[0] != 0x5A5A || row[81] != 0x5A5A) std::abort();
  for (std::size_t c = 1; c + 1 < row.size(); ++c) {
    const CellGlyph g = cell_glyph(row[c], row[c + 1]);
    if (g.cells < 1 || g.cells > 2) std::abort();
  }
  return 0;
}
