// Japanese texts written in the user's encoding.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string_view>

namespace vazez {

/// Hands UTF-8 `text` to `put` piece by piece, as Shift JIS when the user's
/// locale uses it, and unchanged otherwise.
void put_local_text(std::string_view text, const std::function<void(const char* bytes, std::size_t size)>& put);

/// The same, written to `stream`.
void write_local_text(std::FILE* stream, std::string_view text);

}  // namespace vazez
