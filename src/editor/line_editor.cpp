#include "editor/line_editor.h"

namespace vazez {
// PLACEHOLDER until the line editor lands.
std::int16_t edit_line(char*, int) { return 2; }
void insert_text(char*, const char*, int&, int&) {}
}  // namespace vazez
