// What the terminal showed before the program started, as lines of any
// width. The first 80 columns of its first rows become the screen beneath
// the window in the text planes; every other cell is drawn around the
// planes as it was, and stays so while the program runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vazez {

class ScreenBeneath {
 public:
  /// One cell: the character that starts there and the columns it takes
  /// (1 or 2); width 0 is the second column of a double-width character.
  struct Cell {
    char32_t glyph;
    int width;
  };

  /// Keeps `text`: lines in UTF-8 (as tmux prints a pane, whatever the
  /// locale), one per row from the top, separated by line feeds, each as
  /// wide as it is. Columns are counted by display width; bytes that are no
  /// UTF-8 are skipped.
  void take(std::string_view text);

  /// The character words of the first `row.size()` columns of `row`, the
  /// planes' columns; a double-width character cut at the last column is a
  /// kNoCharacterWord. Words past what was taken keep their contents.
  void fill_plane_row(int row, std::span<std::uint16_t> words) const;

  /// The cell at `column` of `row`; a space where nothing was taken.
  Cell at(int column, int row) const;

 private:
  // One character per column; 0 in the second column of a double-width one.
  std::vector<std::u32string> rows_;
};

}  // namespace vazez
