// The terminal key decoder on any byte stream, with time-outs wherever a
// 0xFF byte stands; and the same bytes as captured pane text turned into
// character words, and as the rows of the panes of a tmux window composed
// into its picture.
#include <algorithm>
#include <array>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string_view>

#include "host/screen_beneath.h"
#include "host/terminal_charset.h"
#include "host/terminal_keys.h"
#include "host/tmux_window.h"

using namespace vazez;

namespace {

// Every row of the picture is whole UTF-8 and exactly `width` columns as the
// terminal counts them (the locale here is C.UTF-8).
void check_picture(const std::string& picture, int width, int height) {
  int rows = 0;
  int columns = 0;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < picture.size();) {
    if (picture[at] == '\n') {
      if (columns != width) std::abort();
      columns = 0;
      ++rows;
      ++at;
      continue;
    }
    wchar_t c = 0;
    const std::size_t n = std::mbrtowc(&c, picture.data() + at, picture.size() - at, &state);
    if (n == 0 || n > picture.size() - at) std::abort();
    columns += std::max(wcwidth(c), 0);
    at += n;
  }
  if (rows != height || columns != 0) std::abort();
}

}  // namespace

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

  // A pane of 7 columns on the left, two on the right one above the other.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const PaneLines panes[] = {
      {0, 0, 7, 5, text}, {8, 0, 6, 2, text.substr(size / 3)}, {8, 3, 6, 2, text.substr(size / 2)}};
  check_picture(compose_window(14, 5, panes), 14, 5);
  return 0;
}
