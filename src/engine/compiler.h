// The expression compiler: one line of text into validated token codes.
#pragma once

#include <array>
#include <cstdint>

#include "engine/tokens.h"

namespace vazez {

inline constexpr int kCodeAreaSize = 256;
using CodeArea = std::array<TokenCode, kCodeAreaSize>;

/// The next free slot of the numbers area (96 to 255); 96 at every line's start.
extern std::uint16_t next_number_slot;

/// Compiles a NUL-terminated line shorter than 256 characters into `code`.
/// Gives the number of tokens (1 to 255) on success. On failure sets
/// `error_code` and gives the error position negated (0 for the errors 2, 3
/// and 255). Literals go to the numbers area and new names are created even
/// when the line fails later.
std::int16_t compile_line(const char* line, CodeArea& code);

}  // namespace vazez
