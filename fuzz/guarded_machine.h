// The simulated PC-98 with every word of the four text planes outside the
// visible screen watched: the program may write only to the cells of the
// active planes that the screen shows (and the one word after them that the
// window's right margin reaches). Checked each time the program takes a key.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "simulated/simulated_machine.h"

namespace vazez::fuzz {

class GuardedMachine : public SimulatedMachine {
 public:
  explicit GuardedMachine(Display display) : SimulatedMachine(display) {
    for (std::uint16_t segment : kSegments) {
      std::uint16_t* plane = text_plane(segment);
      for (int i = 0; i < kPlaneWords; ++i) plane[i] = static_cast<std::uint16_t>(0xA5A5 ^ (i * 0x9E37));
    }
  }

  /// Every word of the four planes.
  std::vector<std::uint16_t> all_planes() {
    std::vector<std::uint16_t> words;
    for (std::uint16_t segment : kSegments) {
      const std::uint16_t* plane = text_plane(segment);
      words.insert(words.end(), plane, plane + kPlaneWords);
    }
    return words;
  }

  /// Takes the state the checks compare against.
  void keep() {
    kept_ = all_planes();
    kept_display_ = display();
  }

  /// Aborts when a word outside the writable cells changed since keep().
  // Not traced for coverage: the comparisons would slow every key down.
  __attribute__((no_sanitize("coverage"))) void check() {
    const int writable = display().rows * 80 + 1;
    const bool high = display().high_resolution;
    for (int p = 0; p < 4; ++p) {
      const int from = (p >= 2) == high ? writable : 0;
      const std::uint16_t* plane = text_plane(kSegments[p]);
      const std::uint16_t* kept = kept_.data() + p * kPlaneWords;
      if (std::memcmp(plane + from, kept + from, sizeof *plane * static_cast<std::size_t>(kPlaneWords - from)) != 0) {
        std::abort();
      }
    }
    const Display d = display();
    if (d.rows != kept_display_.rows || d.high_resolution != kept_display_.high_resolution ||
        d.extension_mode != kept_display_.extension_mode || d.extension_installed != kept_display_.extension_installed) {
      std::abort();
    }
  }

  /// Aborts unless all four planes are as keep() found them.
  __attribute__((no_sanitize("coverage"))) void check_restored() {
    if (all_planes() != kept_) std::abort();
  }

  void int18(Registers& r, std::span<char> es_di) override {
    if (r.ah() == 0x00 && !kept_.empty()) check();
    SimulatedMachine::int18(r, es_di);
  }

 private:
  static constexpr std::uint16_t kSegments[4] = {kNormalCharSegment, kNormalAttrSegment, kHighResCharSegment,
                                                 kHighResAttrSegment};
  std::vector<std::uint16_t> kept_;
  Display kept_display_;
};

/// The display a byte chooses: 20, 25 or 30 rows, normal or high resolution,
/// a retrace that one read finds or two in a row.
inline SimulatedDisplay display_of(std::uint8_t b) {
  SimulatedDisplay d;
  switch (b % 3) {
    case 0: d.rows = 25; break;
    case 1: d.rows = 20; break;
    default:
      d.rows = 30;
      d.extension_installed = d.extension_mode = true;
      break;
  }
  d.high_resolution = (b & 0x08) != 0;
  d.retrace_reads = (b & 0x10) != 0 ? 2 : 1;
  return d;
}

/// Another program's screen: text, double-width characters and numbers the
/// pick-up can take, in several colours; `words` (pairs of bytes) overwrite
/// the cells from row `first_row` on.
inline void fill_screen(SimulatedMachine& m, const std::uint8_t* words, std::size_t count, int first_row) {
  const int rows = m.display().rows;
  for (int y = 0; y < rows; ++y) {
    m.put_text(0, y, "A>dir 12.5E+3 0x1F -3.25 (1+2)*3 bytes free, PI=3.14159 and more",
               static_cast<std::uint16_t>(0x21 + 0x20 * (y % 7)));
    m.put_wide(70, y, static_cast<std::uint16_t>(0x2330 + y % 10));
    m.put_wide(72, y, 0x2125);
    m.put_wide(74, y, 0x3021);
  }
  for (std::size_t i = 0; i < count && first_row * 80 + static_cast<int>(i) < rows * 80; ++i) {
    m.char_at(first_row * 80 + static_cast<int>(i), 0) = static_cast<std::uint16_t>(words[2 * i] | words[2 * i + 1] << 8);
  }
}

}  // namespace vazez::fuzz
