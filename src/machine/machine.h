// The one way the program reaches the PC-98: its text memory, BIOS work
// area, CRT and keyboard BIOS, I/O ports, and the DOS services behind which
// the optional devices sit (DOS itself, the EMS manager, the kana-kanji
// front end). The simulated machine serves the tests; the terminal machine
// serves users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vazez {

/// The registers a BIOS or DOS call takes and gives. Registers that hold an
/// address (DS:DX, DS:SI, ES:DI) are passed beside them as the memory they
/// address.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  bool carry = false;  // set by DOS when a call fails; AX then holds the error code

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

// DOS error codes and EMS statuses, as both machines answer with them.
inline constexpr std::uint16_t kInvalidFunction = 0x0001;
inline constexpr std::uint16_t kFileNotFound = 0x0002;
inline constexpr std::uint16_t kAccessDenied = 0x0005;
inline constexpr std::uint16_t kInvalidHandle = 0x0006;
inline constexpr std::uint8_t kEmsInternalError = 0x80;
inline constexpr std::uint8_t kEmsNoSuchHandle = 0x83;
inline constexpr std::uint8_t kEmsUnknownFunction = 0x84;
inline constexpr std::uint8_t kEmsNotEnoughPages = 0x87;
inline constexpr std::uint8_t kEmsZeroPages = 0x89;
inline constexpr std::uint8_t kEmsNoSuchLogicalPage = 0x8A;
inline constexpr std::uint8_t kEmsNoSuchPhysicalPage = 0x8B;
inline constexpr std::uint8_t kEmsNameNotFound = 0xA0;
inline constexpr std::uint8_t kEmsNameExists = 0xA1;

/// IOCTL 4400h's information word of a character device that takes IOCTL.
inline constexpr std::uint16_t kCharacterDeviceInfo = 0x80C0;

// DOS functions (AH, or AX for the IOCTL subfunctions).
inline constexpr std::uint8_t kDosOpen = 0x3D;   // AL: 00h read, 01h write access
inline constexpr std::uint8_t kDosClose = 0x3E;
inline constexpr std::uint8_t kDosWrite = 0x40;
inline constexpr std::uint16_t kDosDeviceInfo = 0x4400;
inline constexpr std::uint16_t kDosReadControlData = 0x4402;
inline constexpr std::uint16_t kDeviceInfoIsDevice = 0x0080;  // bit 7 of 4400h's DX

// EMS functions (AH, or AX for the subfunctions).
inline constexpr std::uint8_t kEmsPageFrame = 0x41;
inline constexpr std::uint8_t kEmsAllocate = 0x43;
inline constexpr std::uint8_t kEmsMap = 0x44;
inline constexpr std::uint8_t kEmsDeallocate = 0x45;
inline constexpr std::uint16_t kEmsSetHandleName = 0x5301;
inline constexpr std::uint16_t kEmsSearchHandleName = 0x5401;
inline constexpr std::size_t kEmsPageSize = 16384;

/// The MS-KANJI parameter block: function word, mode word, far address of
/// the kanji information area, zeros.
inline constexpr std::size_t kKanjiBlockSize = 16;
/// The far address (segment high, offset low) the parameter block gives for
/// the program's kanji information area. The program's data has no DOS
/// address on this host, so the area is handed to the call beside the block,
/// and a front end writes into it only when the block names this address.
inline constexpr std::uint32_t kKanjiInfoAddress = 0x08000058;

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

  /// Makes the text planes visible and the keyboard readable, for window
  /// mode; false, after saying why on standard error, when that cannot be.
  /// A machine that always shows its screen answers true.
  virtual bool open_screen();

  /// The program is about to end: the machine gives the terminal back, where
  /// it took one, and keeps what must outlast the program where it holds that
  /// outside its memory (the EMS pages of a host). What cannot be kept is
  /// said on standard error, which is the user's screen again by then.
  virtual void end_program();

  // The DOS services below answer, unless overridden, as a PC-98 without any
  // of the optional drivers: no device opens, the EMS manager is not there,
  // and no front end answers a far call.

  /// INT 21h. `path` is the NUL-terminated path DS:DX addresses for 3Dh
  /// (open; AL the access, the handle in AX); `buffer` the memory DS:DX
  /// addresses for 40h (write CX bytes to handle BX) and 4402h (read CX bytes
  /// of control data from handle BX; the count in AX). 3Eh closes BX, 4400h
  /// gives the device information word of BX in DX. Carry set: failed, the
  /// error code in AX.
  virtual void int21(Registers& registers, const char* path = nullptr, std::span<std::uint8_t> buffer = {});

  /// INT 67h, the EMS manager; `name` is the 8 characters DS:SI addresses for
  /// 5301h and 5401h. AH gives the status, 0 on success.
  virtual void int67(Registers& registers, const char* name = nullptr);

  /// The kEmsPageSize bytes of physical page 0 of the EMS page frame at
  /// `segment` (41h's BX), as mapped by 44h; empty where no page is mapped.
  virtual std::span<std::uint8_t> ems_page_frame(std::uint16_t segment);

  /// A far call to the MS-KANJI entry point `entry` (segment high, offset
  /// low) with the parameter block, which the front end may write into;
  /// `info_area` is the kanji information area the block's far address at
  /// offset 4 names. Gives AX.
  virtual std::uint16_t call_kanji_entry(std::uint32_t entry, std::span<std::uint8_t, kKanjiBlockSize> block,
                                         std::span<std::uint8_t> info_area);
};

/// The machine the program runs on; set once before the program starts.
Machine& machine();
void use_machine(Machine* m);
bool has_machine();

}  // namespace vazez
