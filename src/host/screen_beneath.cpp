/*
 * Turns captured UTF-8 text into rows with one element per screen column, and answers from them
 * what a cell held. Storing fills the rows and replaces what an earlier call left; the single-cell
 * lookup reads them, and the plane filling goes through that lookup to get character words. A zero
 * after a character marks its second column, so an index into a row is a column number.
 */
#include "host/screen_beneath.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cwchar>

#include "host/terminal_charset.h"

namespace vazez {

namespace {

// Widths as a UTF-8 locale has them: the text is UTF-8 even when the
// program's own locale is C, which knows no width of anything past ASCII.
class Utf8Widths {
 public:
  Utf8Widths() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    // uselocale changes the calling thread only; when the locale could not be made, widths come
    // from the one already in force.
    if (utf8_ != nullptr) before_ = uselocale(utf8_);
  }
  ~Utf8Widths() {
    if (utf8_ == nullptr) return;
    uselocale(before_);
    freelocale(utf8_);
  }
  Utf8Widths(const Utf8Widths&) = delete;
  Utf8Widths& operator=(const Utf8Widths&) = delete;

 private:
  locale_t utf8_;
  locale_t before_ = nullptr;
};

// The character that starts at `at`, and how many bytes it takes; 0 bytes
// for a byte that starts no character.
std::size_t decode_utf8(std::string_view text, std::size_t at, char32_t& c) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // C0h and C1h could only begin overlong forms and F5h up lies past Unicode, so they start
  // nothing.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The mask keeps the lead's payload bits: E3h 81h 82h gives 3, then C1h, then 3042h.
  c = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = c << 6 | (b & 0x3Fu);
  }
  return length;
}

}  // namespace

void ScreenBeneath::take(std::string_view text) {
  const Utf8Widths widths;
  rows_.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::u32string& row = rows_.emplace_back();
    for (std::size_t at = start; at < end;) {
      char32_t c = 0;
      const std::size_t n = decode_utf8(text.substr(0, end), at, c);
      if (n == 0) {
        ++at;
        continue;
      }
      at += n;
      const int width = wcwidth(static_cast<wchar_t>(c));
      if (width <= 0) continue;  // combining marks and controls take no column
      row += c;
      if (width == 2) row += U'\0';
    }
    // A line feed at the very end adds no row, while an empty line between two others does.
    start = end + 1;
  }
}

void ScreenBeneath::fill_plane_row(int row, std::span<std::uint16_t> words) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
  const std::size_t columns = std::min(words.size(), rows_[static_cast<std::size_t>(row)].size());
  for (std::size_t column = 0; column < columns;) {
    const Cell cell = at(static_cast<int>(column), row);
    std::array<std::uint16_t, 2> pair{};
    // Limiting the width to the words left makes a wide character at the last column take one
    // word. The count returned equals the width asked for, so the loop steps over second halves
    // and always advances.
    const int n = unicode_to_cells(cell.glyph, std::min<int>(cell.width, static_cast<int>(words.size() - column)), pair);
    for (int k = 0; k < n; ++k) words[column++] = pair[static_cast<std::size_t>(k)];
  }
}

ScreenBeneath::Cell ScreenBeneath::at(int column, int row) const {
  if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {U' ', 1};
  const std::u32string& cells = rows_[static_cast<std::size_t>(row)];
  const auto x = static_cast<std::size_t>(column);
  if (x >= cells.size()) return {U' ', 1};
  if (cells[x] == U'\0') return {U' ', 0};
  // A wide character followed by A is stored as three elements, giving widths 2, 0 and 1 at
  // columns 0, 1 and 2.
  return {cells[x], x + 1 < cells.size() && cells[x + 1] == U'\0' ? 2 : 1};
}

}  // namespace vazez
