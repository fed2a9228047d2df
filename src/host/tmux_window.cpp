#include "host/tmux_window.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

#include "host/run_program.h"
#include "host/screen_beneath.h"

namespace vazez {

namespace {

// Far beyond any real window; keeps a garbled answer from asking for a huge picture.
constexpr int kMaxCells = 2000;
constexpr std::size_t kCaptureLimit = std::size_t{1} << 24;

// The border line through a cell, by the border cells beside it: bit 0
// above, 1 below, 2 left, 3 right. A line ending at the window's edge runs
// straight on, as tmux draws it.
constexpr std::array<char32_t, 16> kBorderGlyphs = {
    U' ', U'│', U'│', U'│',  // alone; above, below or both
    U'─', U'┘', U'┐', U'┤',  // left
    U'─', U'└', U'┌', U'├',  // right
    U'─', U'┴', U'┬', U'┼',  // left and right
};

const PaneLines* pane_at(std::span<const PaneLines> panes, int x, int y) {
  for (const PaneLines& p : panes) {
    if (x >= p.left && x < p.left + p.width && y >= p.top && y < p.top + p.height) return &p;
  }
  return nullptr;
}

void append_utf8(std::string& out, char32_t c) {
  const auto byte = [&out](char32_t b) { out += static_cast<char>(b); };
  if (c < 0x80) {
    byte(c);
    return;
  }
  if (c < 0x800) {
    byte(0xC0 | c >> 6);
  } else if (c < 0x10000) {
    byte(0xE0 | c >> 12);
    byte(0x80 | (c >> 6 & 0x3F));
  } else {
    byte(0xF0 | c >> 18);
    byte(0x80 | (c >> 12 & 0x3F));
    byte(0x80 | (c >> 6 & 0x3F));
  }
  byte(0x80 | (c & 0x3F));
}

// Appends `columns` columns of a row of a pane from column `from` on. A
// double-width character the pane's edge cuts, and the second half of one
// begun before `from`, are blanks, as a terminal shows them.
void append_cells(std::string& out, const ScreenBeneath& pane, int row, int from, int columns) {
  for (int column = 0; column < columns;) {
    ScreenBeneath::Cell cell = pane.at(from + column, row);
    if (cell.width == 0 || (cell.width == 2 && column + 1 >= columns)) cell = {U' ', 1};
    append_utf8(out, cell.glyph);
    column += cell.width;
  }
}

struct ListedPane {
  std::string id, tty;
  PaneLines place;
  bool active = false;
};

struct Listing {
  std::vector<ListedPane> panes;
  int width = 0, height = 0;
  bool zoomed = false;
};

constexpr const char* kPaneFormat =
    "#{pane_id} #{pane_left} #{pane_top} #{pane_width} #{pane_height} #{pane_active} "
    "#{window_width} #{window_height} #{window_zoomed_flag} #{pane_tty}";

// The panes of the window the program is in or over: the window of `pane`
// when one is named, else the client's current window.
bool list_panes(const char* pane, Listing& listing) {
  const char* const argv[] = {"tmux", "list-panes", "-F", kPaneFormat, pane != nullptr ? "-t" : nullptr, pane, nullptr};
  std::string text;
  if (!run_program(argv, text, 1 << 16)) return false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    ListedPane p;
    int active = 0, zoomed = 0;
    if (!(fields >> p.id >> p.place.left >> p.place.top >> p.place.width >> p.place.height >> active >> listing.width >>
          listing.height >> zoomed >> p.tty)) {
      return false;
    }
    p.active = active != 0;
    listing.zoomed = zoomed != 0;
    listing.panes.push_back(std::move(p));
  }
  return !listing.panes.empty() && listing.width > 0 && listing.height > 0 && listing.width <= kMaxCells &&
         listing.height <= kMaxCells;
}

// Every pane's visible text in one run of tmux, so that all are taken at one
// moment and one time limit covers them: capture-pane for each, ";" between.
bool capture(const std::vector<const ListedPane*>& panes, std::string& text) {
  std::vector<const char*> argv{"tmux"};
  for (const ListedPane* p : panes) {
    if (argv.size() > 1) argv.push_back(";");
    argv.insert(argv.end(), {"capture-pane", "-p", "-N", "-t", p->id.c_str()});
  }
  argv.push_back(nullptr);
  return run_program(argv.data(), text, kCaptureLimit);
}

}  // namespace

std::string compose_window(int width, int height, std::span<const PaneLines> panes) {
  // Each pane's text by columns, as the terminal showed it.
  std::vector<ScreenBeneath> texts(panes.size());
  for (std::size_t i = 0; i < panes.size(); ++i) texts[i].take(panes[i].lines);
  const auto is_border = [&](int x, int y) {
    return x >= 0 && x < width && y >= 0 && y < height && pane_at(panes, x, y) == nullptr;
  };
  std::string picture;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      if (const PaneLines* p = pane_at(panes, x, y)) {
        const int columns = std::min(p->left + p->width, width) - x;
        append_cells(picture, texts[static_cast<std::size_t>(p - panes.data())], y - p->top, x - p->left, columns);
        x += columns;
        continue;
      }
      const unsigned sides = (is_border(x, y - 1) ? 1u : 0u) | (is_border(x, y + 1) ? 2u : 0u) |
                             (is_border(x - 1, y) ? 4u : 0u) | (is_border(x + 1, y) ? 8u : 0u);
      append_utf8(picture, kBorderGlyphs[sides]);
      ++x;
    }
    picture += '\n';
  }
  return picture;
}

std::string tmux_text_beneath() {
  if (std::getenv("TMUX") == nullptr) return {};
  const char* named = std::getenv("TMUX_PANE");
  if (named != nullptr && named[0] == '\0') named = nullptr;
  Listing listing;
  if (!list_panes(named, listing)) return {};
  const char* own = ttyname(STDIN_FILENO);
  const ListedPane* in_pane = nullptr;
  std::vector<const ListedPane*> shown;
  for (const ListedPane& p : listing.panes) {
    if (own != nullptr && p.tty == own) in_pane = &p;
    // A program inside a program of the pane (an editor's terminal, screen)
    // has a terminal of its own; the pane is still the nearest to what it
    // is shown in.
    if (in_pane == nullptr && named != nullptr && p.id == named) in_pane = &p;
    // A zoomed window shows its active pane alone, over all of it.
    if (!listing.zoomed || p.active) shown.push_back(&p);
  }
  if (in_pane != nullptr) shown.assign(1, in_pane);
  std::string text;
  if (!capture(shown, text)) return {};
  if (in_pane != nullptr) return text;
  // capture-pane gives each pane's rows in turn, as many as it is high.
  std::vector<PaneLines> panes;
  std::string_view rest = text;
  for (const ListedPane* p : shown) {
    PaneLines lines = p->place;
    std::size_t end = 0;
    for (int row = 0; row < lines.height && end < rest.size(); ++row) {
      end = std::min(rest.find('\n', end), rest.size()) + 1;
    }
    end = std::min(end, rest.size());
    lines.lines = rest.substr(0, end);
    rest.remove_prefix(end);
    panes.push_back(lines);
  }
  return compose_window(listing.width, listing.height, panes);
}

}  // namespace vazez
