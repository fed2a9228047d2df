// Reading what a terminal shows, as capture-pane gives it: the lines as
// characters and where the calculator window's frame is; and waiting for
// what a test expects to see.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace vazez::pane_text {

// The pane's lines as characters, so that an index is a column (everything
// the window draws takes one column).
inline std::vector<std::u32string> decode_lines(const std::string& text) {
  std::vector<std::u32string> lines(1);
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    if (c == U'\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// Where the calculator window is: the columns and rows of its frame.
struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Frame&, const Frame&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Frame& f) {
  return out << "columns " << f.left << ".." << f.right << ", rows " << f.top << ".." << f.bottom;
}

inline std::optional<Frame> find_frame(const std::vector<std::u32string>& lines) {
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const std::size_t title = lines[row].find(U"─ VAZEZ ver");
    if (title == std::u32string::npos) continue;
    const std::size_t left = lines[row].rfind(U'╭', title);
    const std::size_t right = lines[row].find(U'╮', title);
    if (left == std::u32string::npos || right == std::u32string::npos) return std::nullopt;
    for (std::size_t bottom = row + 1; bottom < lines.size(); ++bottom) {
      if (lines[bottom].size() > right && lines[bottom][left] == U'╰' && lines[bottom][right] == U'╯') {
        return Frame{static_cast<int>(left), static_cast<int>(row), static_cast<int>(right), static_cast<int>(bottom)};
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Reads `read` until `done` holds of what it gave, for process::kPatience
// at most; `last` is the last reading.
inline bool poll_text(const std::function<std::string()>& read, const std::function<bool(const std::string&)>& done,
                      std::string& last) {
  const auto deadline = process::Clock::now() + process::kPatience;
  while (process::Clock::now() < deadline) {
    last = read();
    if (done(last)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The exit status a script writes to `file` once its program has ended;
// -1 when none comes within process::kPatience.
inline int poll_status_file(const std::filesystem::path& file) {
  const auto deadline = process::Clock::now() + process::kPatience;
  while (process::Clock::now() < deadline) {
    std::ifstream in(file);
    if (int status = -1; in >> status) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

}  // namespace vazez::pane_text
