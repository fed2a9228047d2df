// A PC-98 in memory for the tests: text planes a test fills and inspects, a
// script of keys with their shift states and delays in frames, a virtual
// frame clock, and logs of the buzzer and the hardware cursor.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace vazez {

/// How the simulated display is set up.
struct SimulatedDisplay {
  int rows = 25;                 // 25 or 20 in the standard modes, up to 30 with the extension
  bool extension_installed = false;  // the 30-line BIOS extension answers the probe
  bool extension_mode = false;   // bit 4 of the mode byte: the extension's mode is on
  bool high_resolution = false;  // bit 3 of 0000:0501h
};

class SimulatedMachine : public Machine {
 public:
  /// Thrown when the program waits for a key and the script has none left:
  /// the test ends there instead of hanging.
  struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("the program waits for a key; the key script has ended") {}
  };

  struct BuzzerWrite {
    long frame;
    std::uint8_t value;
  };

  using Display = SimulatedDisplay;
  explicit SimulatedMachine(Display display = {});

  // --- the script of keys ------------------------------------------------
  /// A key (scan code high, character low) with the shift state that comes
  /// with it, arriving `delay_frames` after the previous key was taken (0: it
  /// is already waiting, as a key typed while a line was being computed).
  void type(std::uint16_t code, std::uint8_t shift = 0, int delay_frames = 1);
  /// Printable ASCII, each character with the scan code of its PC-98 key and
  /// SHIFT where the key needs it.
  void type_text(std::string_view text, int delay_frames = 1);
  /// GRPH held for `frames` frames, starting `delay_frames` after the previous key.
  void hold_grph(int frames, int delay_frames = 1);
  /// Frames that pass before the script ends.
  void idle(int frames);
  bool script_done() const { return script_.empty(); }

  // --- the screen, for filling before and inspecting after ---------------
  std::uint16_t& char_at(int x, int y);
  std::uint16_t& attr_at(int x, int y);
  /// ASCII text (bytes taken as single-byte characters) from (x, y) on.
  void put_text(int x, int y, std::string_view text, std::uint16_t attribute = 0xE1);
  /// A double-width character by its JIS code, over cells (x, y) and (x + 1, y).
  void put_wide(int x, int y, std::uint16_t jis, std::uint16_t attribute = 0xE1);
  /// Fills the whole of both active planes.
  void fill(std::uint16_t character, std::uint16_t attribute);
  /// A rectangle of characters, rows joined by line feeds: ASCII as itself,
  /// 00h '.', frame pieces - | + (corners), arrows > < ^ v, a double-width
  /// character's left half '{' and right half '}', anything else '?'.
  std::string text(int x, int y, int width, int height);
  /// A rectangle of attribute bytes as two hex digits each, cells separated
  /// by spaces, rows by line feeds.
  std::string attrs(int x, int y, int width, int height);
  /// Both active planes, word for word, for comparing whole screens.
  std::vector<std::uint16_t> snapshot();

  // --- the clock and the logs ---------------------------------------------
  long frame() const { return frame_; }
  const std::vector<BuzzerWrite>& buzzer_log() const { return buzzer_log_; }
  /// The CRT BIOS cursor calls in order: 11h shown, 12h hidden.
  const std::vector<std::uint8_t>& cursor_log() const { return cursor_log_; }
  Display& display() { return display_; }

  // --- the machine ---------------------------------------------------------
  std::uint16_t* text_plane(std::uint16_t segment) override;
  std::uint8_t bios_work_byte(std::uint16_t offset) override;
  void int18(Registers& registers, std::span<char> es_di) override;
  std::uint8_t in_port(std::uint16_t port) override;
  void out_port(std::uint16_t port, std::uint8_t value) override;

 private:
  enum class Kind { kKey, kGrph, kIdle };
  struct Event {
    Kind kind;
    std::uint16_t code;
    std::uint8_t shift;
    int delay;
    int frames;  // GRPH held or idle
  };

  long due(const Event& e) const { return anchor_ + e.delay; }
  void settle();
  void wait_poll();
  void advance_to(long frame);

  Display display_;
  std::array<std::array<std::uint16_t, kPlaneWords>, 4> planes_{};
  std::deque<Event> script_;
  long anchor_ = 0;          // the frame the head event's delay counts from
  long frame_ = 0;
  bool in_retrace_ = false;
  int read_phase_ = 0;        // reads of the display status within the frame
  int polls_unobserved_ = 0;  // waiting polls since the clock was last read
  std::uint8_t reported_shift_ = 0;
  std::vector<BuzzerWrite> buzzer_log_;
  std::vector<std::uint8_t> cursor_log_;
};

}  // namespace vazez
