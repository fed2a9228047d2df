// The one way the program reaches the PC-98: its text memory, BIOS work
// area, CRT and keyboard BIOS, and I/O ports. The simulated machine serves
// the tests; the terminal machine serves users.
#pragma once

#include <cstdint>
#include <span>

namespace vazez {

/// The registers a BIOS call takes and gives.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;

  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx & 0xFF); }
};

// Segments of the text planes.
inline constexpr std::uint16_t kNormalCharSegment = 0xA000;
inline constexpr std::uint16_t kNormalAttrSegment = 0xA200;
inline constexpr std::uint16_t kHighResCharSegment = 0xE000;
inline constexpr std::uint16_t kHighResAttrSegment = 0xE200;

/// Words in one text plane, as on the PC-98: more than 80 x 30 and the one
/// word past the last row that the window's right margin can touch.
inline constexpr int kPlaneWords = 4096;

// I/O ports.
inline constexpr std::uint16_t kDisplayStatusPort = 0x60;  // bit 5: vertical retrace
inline constexpr std::uint16_t kSystemPortC = 0x37;        // 06h buzzer on, 07h off

class Machine {
 public:
  virtual ~Machine() = default;

  /// The kPlaneWords words of the text plane at `segment` (one of the four above).
  virtual std::uint16_t* text_plane(std::uint16_t segment) = 0;

  /// A byte of the BIOS work area at 0000:offset (0501h bit 3: high resolution).
  virtual std::uint8_t bios_work_byte(std::uint16_t offset) = 0;

  /// INT 18h, the CRT and keyboard BIOS; `es_di` is the buffer ES:DI
  /// addresses for the functions that take one. Function 00h blocks.
  virtual void int18(Registers& registers, std::span<char> es_di = {}) = 0;

  virtual std::uint8_t in_port(std::uint16_t port) = 0;
  virtual void out_port(std::uint16_t port, std::uint8_t value) = 0;
};

/// The machine the program runs on; set once before window mode starts.
Machine& machine();
void use_machine(Machine* m);
bool has_machine();

}  // namespace vazez
