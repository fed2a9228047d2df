// The characters of PC-98 text memory as a terminal shows them, and the
// characters a terminal showed as character words. Double-width characters
// are converted with the C library's iconv in EUC-JP-MS, which unlike plain
// EUC-JP has NEC's row 13 (circled numbers, Roman numerals) and both forms
// of the wave dash, double bar and minus. The iconv descriptors are opened
// at first use and kept; like the rest of the terminal machine this runs on
// one thread.
#pragma once

#include <cstdint>
#include <span>

#include "machine/pc98_charset.h"

namespace vazez {

/// The character of a double-width pair, or kUnshownGlyph when the two words
/// are not the halves of one character or it has no Unicode form.
char32_t double_width_to_unicode(std::uint16_t left, std::uint16_t right);

/// What a terminal shows from a cell on: one character over one cell, or
/// over two for a double-width character.
struct CellGlyph {
  char32_t glyph;
  int cells;
};

/// The glyph that starts at the cell holding `word`, given the word of the
/// cell to its right (0 at the right edge). A half of a double-width
/// character without its other half shows as kUnshownGlyph on its own cell.
CellGlyph cell_glyph(std::uint16_t word, std::uint16_t next);

/// The character words of a character the terminal showed: one for a
/// single-byte character, two (left and right half) for a double-width one,
/// one kNoCharacterWord when the PC-98 has no form of it. Returns how many.
int unicode_to_words(char32_t c, std::span<std::uint16_t, 2> words);

/// The same, fitted into the `columns` cells (0, 1 or 2) the terminal showed
/// the character across, so the cells after it keep their columns: a
/// double-width character in one column is kNoCharacterWord, a single-byte
/// one over two is followed by a space. Returns how many words (= columns).
int unicode_to_cells(char32_t c, int columns, std::span<std::uint16_t, 2> words);

}  // namespace vazez
