// The characters of PC-98 text memory: what each single-byte code shows,
// and how a double-width character lies in two words.
//
// A single-byte character holds its code in the low byte of its word. A
// double-width JIS X 0208 character j1 j2 takes two cells: the left word
// holds j1 - 20h in its low byte and j2 in its high byte, the right word the
// same with bit 7 of the low byte set (other software leaves that bit clear;
// the display does not look at it).
#pragma once

#include <cstdint>

namespace vazez {

/// What a terminal shows for a character that has no form there.
inline constexpr char32_t kUnshownGlyph = U'\uFFFD';

/// The word that stands in text memory for a character the PC-98 has no
/// form of. No PC-98 character set has A0h: it shows as kUnshownGlyph again,
/// and pick-up never takes it for part of a number.
inline constexpr std::uint16_t kNoCharacterWord = 0x00A0;

constexpr bool is_double_width(std::uint16_t word) { return (word >> 8) != 0; }
constexpr bool is_left_half(std::uint16_t word) { return is_double_width(word) && (word & 0x80) == 0; }

/// The right half is told by its word, not by bit 7, which other software
/// may leave clear.
constexpr bool is_pair(std::uint16_t left, std::uint16_t right) {
  return is_left_half(left) && (right & 0xFF7F) == left;
}

/// The character of a single-byte code (high byte 0): 00h as a space,
/// ASCII, the arrows 1Ch to 1Fh, the graphic characters 80h to 9Fh,
/// half-width katakana A1h to DFh; kUnshownGlyph for the rest.
char32_t single_byte_to_unicode(std::uint8_t code);

/// The single-byte code of a character, or 0 when the PC-98 has none for it.
std::uint16_t single_byte_of(char32_t c);

}  // namespace vazez
