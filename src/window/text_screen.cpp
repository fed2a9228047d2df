/*
 * Turns cell coordinates into words of the character and attribute planes and asks the CRT BIOS
 * for rows and cursor through INT 18h. The cell functions share two segments, which name the
 * normal planes until select_text_planes runs. Coordinates are not checked, so callers must keep
 * them on the screen.
 */
#include "window/text_screen.h"

#include <array>

#include "machine/machine.h"

namespace vazez {

namespace {

std::uint16_t char_segment = kNormalCharSegment;
std::uint16_t attr_segment = kNormalAttrSegment;

constexpr std::uint16_t kSpace = 0x0020;
constexpr std::uint8_t kHighResolutionBit = 0x08;

}  // namespace

void select_text_planes() {
  const bool high = (machine().bios_work_byte(0x0501) & kHighResolutionBit) != 0;
  char_segment = high ? kHighResCharSegment : kNormalCharSegment;
  attr_segment = high ? kHighResAttrSegment : kNormalAttrSegment;
}

std::uint16_t* char_cell_at(int x, int y) { return machine().text_plane(char_segment) + y * kScreenColumns + x; }
std::uint16_t* attr_cell_at(int x, int y) { return machine().text_plane(attr_segment) + y * kScreenColumns + x; }

void write_text(int x, int y, const char* text, std::uint16_t attribute) {
  std::uint16_t* c = char_cell_at(x, y);
  std::uint16_t* a = attr_cell_at(x, y);
  // Tested before the loop overwrites this cell: its left half stands one cell back and would be
  // left without a partner.
  if (is_right_half(*c)) c[-1] = kSpace;
  for (; *text != '\0'; ++text) {
    *c++ = static_cast<unsigned char>(*text);
    *a++ = attribute;
  }
  if (is_right_half(*c)) *c = kSpace;
}

int probe_last_row() {
  std::array<char, 15> probe{"30BIOS_EXIST=0"};
  Registers r{.ax = 0x0B00, .bx = 0xC0A3};
  machine().int18(r, probe);
  const std::uint8_t mode = r.al();
  const bool twenty_lines = (mode & 0x01) != 0;
  // Index 13 is the digit after "="; unless the call turned it into '1', the row count is 20 or
  // 25.
  if (probe[13] == '1' && (mode & 0x10) != 0) {
    Registers extension{.ax = 0xFF03, .bx = 0x0000};
    machine().int18(extension);
    return twenty_lines ? extension.ah() : extension.al();
  }
  return twenty_lines ? 19 : 24;
}

void hide_text_cursor() {
  Registers r{.ax = 0x1200};
  machine().int18(r);
}

void show_text_cursor() {
  Registers r{.ax = 0x1100};
  machine().int18(r);
}

}  // namespace vazez
