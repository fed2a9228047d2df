// Japanese texts written in the user's encoding.
#pragma once

#include <cstdio>
#include <string_view>

namespace vazez {

/// Writes UTF-8 `text` to `stream` as Shift JIS when the user's locale uses
/// it, and unchanged otherwise.
void write_local_text(std::FILE* stream, std::string_view text);

}  // namespace vazez
