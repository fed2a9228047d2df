// The code interpreter: the value of a compiled line, by operator precedence.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/tokens.h"

namespace vazez {

/// What circular functions divide their argument by and inverse ones
/// multiply their result by; the main loop sets it before every run.
extern double angle_factor;

/// One unit in the last place below the double nearest to 180/pi.
inline constexpr double kDegreeFactor = std::bit_cast<double>(0x404CA5DC1A63C1F7ULL);

/// The value every failed operation gives; the run goes on with it.
inline constexpr double kPlaceholder = std::bit_cast<double>(0x3FF3BE76C8B43958ULL);

/// The value of the n tokens from `range` on (n at least 1, balanced as the
/// compiler leaves a line). When an error was raised during the run,
/// `error_code` is not 0 and the value means nothing.
double evaluate(const TokenCode* range, int n);

/// The index of the open bracket that matches the close bracket at `close`.
int find_open_bracket(const TokenCode* code, int close);

/// a * b, or the placeholder with error 15 when it leaves the range.
double multiply_in_range(double a, double b);

/// a / b for b not zero, or the placeholder with error 15 when it leaves the range.
double divide_in_range(double a, double b);

}  // namespace vazez
