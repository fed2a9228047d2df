// A PC-98 in memory for the tests: text planes a test fills and inspects, a
// script of keys with their shift states and delays in frames, a virtual
// frame clock, and logs of the buzzer and the hardware cursor. Its DOS has
// the devices a test names (character devices or disk files), an EMS
// manager whose memory a test can keep from one run to the next, and a
// kana-kanji front end; every call to them is logged.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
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
  // Reads of the status port in a row that find a frame's retrace, 1 to 3:
  // with more than one, a program that looks again at once, as after taking
  // a key that came with a frame, finds the same retrace still on.
  int retrace_reads = 1;
};

/// The memory of an EMS manager: named handles with their pages. It lives
/// apart from any run, as the pages of a resident driver outlive the program;
/// a test keeps it across runs or gives it to another machine.
struct SimulatedEms {
  struct Handle {
    std::string name;  // up to 8 characters; empty until 5301h names it
    std::vector<std::array<std::uint8_t, kEmsPageSize>> pages;
  };
  std::map<std::uint16_t, Handle> handles;
  int free_pages = 8;
  bool mapping_fails = false;  // 44h answers 80h

  /// The handle of that name, or nullptr.
  Handle* find(std::string_view name);
};

/// A kana-kanji front end behind "MS$KANJI".
struct SimulatedKanji {
  std::uint16_t mode = 0x0002;        // what a query of function 5 answers; a set changes it
  std::size_t control_bytes = 4;      // of the entry point the device's control read delivers
  std::uint16_t function1_result = 0; // AX of function 1
  std::uint16_t info_word = 1;        // the first word function 1 writes into the information area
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

  enum class DeviceKind { kCharacterDevice, kDiskFile };
  struct Device {
    DeviceKind kind = DeviceKind::kCharacterDevice;
    std::vector<std::uint8_t> control_data;  // what 4402h reads
    std::string written;                     // everything 40h wrote to it
  };

  /// One INT 21h call as the program made it; `path` for 3Dh only.
  struct DosCall {
    std::uint16_t ax, bx, cx;
    std::string path;
    bool operator==(const DosCall&) const = default;
  };
  /// One INT 67h call as the program made it; `name` for 5301h and 5401h only.
  struct EmsCall {
    std::uint16_t ax, bx, dx;
    std::string name;
    bool operator==(const EmsCall&) const = default;
  };
  /// One far call into the front end: the entry point and the block as the
  /// program passed it.
  struct KanjiCall {
    std::uint32_t entry;
    std::array<std::uint8_t, kKanjiBlockSize> block;
  };

  /// The entry point the simulated front end gives out and answers at.
  static constexpr std::uint32_t kKanjiEntry = 0xC8000040;
  /// The segment of the EMS page frame.
  static constexpr std::uint16_t kEmsFrameSegment = 0xD000;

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

  // --- DOS, its devices, EMS and the kana-kanji front end ------------------
  /// A device (or disk file) that DOS opens by `name`, in any letter case and
  /// after any drive.
  Device& add_device(const std::string& name, DeviceKind kind = DeviceKind::kCharacterDevice);
  /// The device of that name; throws when there is none.
  Device& device(const std::string& name);
  /// The EMS manager with `memory`, behind the device "EMMXXXX0".
  void install_ems(SimulatedEms memory = {});
  SimulatedEms& ems() { return ems_; }
  /// The front end behind the device "MS$KANJI".
  void install_kanji(SimulatedKanji front_end = {});
  SimulatedKanji& kanji() { return kanji_; }

  const std::vector<DosCall>& dos_log() const { return dos_log_; }
  const std::vector<EmsCall>& ems_log() const { return ems_log_; }
  const std::vector<KanjiCall>& kanji_log() const { return kanji_log_; }
  /// The mode word of every call of function 5, in order (0: a query).
  std::vector<std::uint16_t> kanji_mode_words() const;
  /// Handles opened and not yet closed.
  std::size_t open_handles() const { return handles_.size(); }

  // --- the machine ---------------------------------------------------------
  std::uint16_t* text_plane(std::uint16_t segment) override;
  std::uint8_t bios_work_byte(std::uint16_t offset) override;
  void int18(Registers& registers, std::span<char> es_di) override;
  std::uint8_t in_port(std::uint16_t port) override;
  void out_port(std::uint16_t port, std::uint8_t value) override;
  void int21(Registers& registers, const char* path, std::span<std::uint8_t> buffer) override;
  void int67(Registers& registers, const char* name) override;
  std::span<std::uint8_t> ems_page_frame(std::uint16_t segment) override;
  std::uint16_t call_kanji_entry(std::uint32_t entry, std::span<std::uint8_t, kKanjiBlockSize> block,
                                 std::span<std::uint8_t> info_area) override;

 private:
  struct OpenHandle {
    std::string device;
    std::uint8_t access;
  };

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

  std::map<std::string, Device> devices_;  // by upper-case name
  std::map<std::uint16_t, OpenHandle> handles_;
  std::vector<DosCall> dos_log_;
  bool ems_installed_ = false;
  SimulatedEms ems_;
  std::uint16_t mapped_handle_ = 0;  // physical page 0 shows this handle's page
  std::size_t mapped_page_ = 0;
  std::vector<EmsCall> ems_log_;
  bool kanji_installed_ = false;
  SimulatedKanji kanji_;
  std::vector<KanjiCall> kanji_log_;
};

}  // namespace vazez
