// The DOS services of the PC-98 as this host offers them, for the program
// in every front end, with or without a terminal:
//  - "EMMXXXX0": an EMS manager whose named handles are files of one 16 KB
//    page each in the state directory, so that they outlive the program as
//    a resident driver's do;
//  - "$$VUD": the named pipe (or character device) vazez-vud listens on;
//  - "MS$KANJI": fcitx5, switched through fcitx5-remote.
// Any other device name does not open, and a regular file never counts as a
// device.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/host_files.h"
#include "machine/machine.h"

namespace vazez {

/// Where the EMS pages are kept: $XDG_STATE_HOME/vazez, or
/// $HOME/.local/state/vazez; empty when neither can be used, or when the
/// directory is there but not the user's own private one (said on standard
/// error). It is not made until a page is stored.
std::string ems_state_directory();

class HostDos : public Machine {
 public:
  /// The segment 41h gives for the page frame.
  static constexpr std::uint16_t kEmsFrameSegment = 0xD000;
  /// The entry point the "MS$KANJI" control read gives out and answers at.
  static constexpr std::uint32_t kKanjiEntry = 0xC8000040;

  HostDos() = default;
  HostDos(const HostDos&) = delete;
  HostDos& operator=(const HostDos&) = delete;
  /// Stores the mapped page and closes what is still open.
  ~HostDos() override;

  void int21(Registers& registers, const char* path, std::span<std::uint8_t> buffer) override;
  void int67(Registers& registers, const char* name) override;
  std::span<std::uint8_t> ems_page_frame(std::uint16_t segment) override;
  std::uint16_t call_kanji_entry(std::uint32_t entry, std::span<std::uint8_t, kKanjiBlockSize> block,
                                 std::span<std::uint8_t> info_area) override;

  /// Writes the page in the frame to its handle's file when the program
  /// changed it; false, after saying why on standard error, when that
  /// failed. end_program does so, and the destructor at the latest.
  bool store_mapped_page();
  void end_program() override;

 private:
  enum class Device { kEms, kReceiver, kKanji };
  struct OpenDevice {
    Device device;
    std::uint8_t access;
    int fd = -1;  // the receiver's pipe, opened for writing
  };
  struct EmsHandle {
    std::string name;  // empty until 5301h names it; then the file's name
    std::array<std::uint8_t, kEmsPageSize> page{};
    // What the file holds; a page without a file yet is as zeros, so that
    // one the program never wrote into is never written out.
    std::array<std::uint8_t, kEmsPageSize> stored{};
  };

  bool open(Device device, std::uint8_t access, int& fd);
  const std::string& ems_directory();
  bool kanji_present();
  KeptFile load_page(EmsHandle& handle);

  std::map<std::uint16_t, OpenDevice> open_;
  std::optional<std::string> ems_directory_;
  std::map<std::uint16_t, std::unique_ptr<EmsHandle>> ems_handles_;
  std::uint16_t mapped_ = 0;  // the handle whose page the frame shows; 0: none
  std::optional<bool> kanji_present_;
  int kanji_state_ = 0;  // fcitx5-remote's last answer: 1 input off, 2 on
};

}  // namespace vazez
