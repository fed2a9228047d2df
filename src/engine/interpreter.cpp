#include "engine/interpreter.h"

#include <cmath>

#include "engine/commands.h"
#include "engine/value_store.h"

namespace vazez {

double angle_factor = 1.0;

namespace {

constexpr double kLimit = std::bit_cast<double>(0x7FEFFFFFFFFFFFFBULL);
constexpr double kHalfLimit = std::bit_cast<double>(0x7FDFFFFFFFFFFFFBULL);
constexpr double kLossLimit = 2147483648.0;
constexpr double kOneThird = std::bit_cast<double>(0x3FD5555555555555ULL);
// A product of two factors below 2^500 in magnitude, or a quotient of such
// a dividend and a divisor above 2^-500, is far inside the range, so the
// range test, whose divisions cost more than the operation, would pass and
// is skipped. Not a number fails the comparisons and takes the test.
constexpr double kSafeHigh = 0x1p500;
constexpr double kSafeLow = 0x1p-500;

double failure(std::int16_t error) {
  error_code = error;
  return kPlaceholder;
}

// Written so that a value that is not a number fails too.
double in_range(double r) { return r <= kLimit && r >= -kLimit ? r : failure(kOverflow); }

// The rightmost assignment, add and multiply operators at indexes from n - 1
// down to 1 outside brackets, each -1 when there is none. One pass finds all
// three; it stops at an assignment, which goes before the others.
struct Operators {
  int assignment = -1;
  int add = -1;
  int multiply = -1;
};

Operators rightmost_operators(const TokenCode* range, int n) {
  Operators found;
  for (int k = n - 1; k >= 1; --k) {
    switch (token_class(range[k])) {
      case kCloseBracket: k = find_open_bracket(range, k); break;
      case kAssignment: found.assignment = k; return found;
      case kAddOperator: if (found.add < 0) found.add = k; break;
      case kMultiplyOperator: if (found.multiply < 0) found.multiply = k; break;
      default: break;
    }
  }
  return found;
}

// The leftmost power operator outside brackets, or -1.
int leftmost_power(const TokenCode* range, int n) {
  for (int k = 0, depth = 0; k < n; ++k) {
    const TokenClass c = token_class(range[k]);
    if (c == kOpenBracket) ++depth;
    else if (c == kCloseBracket) --depth;
    else if (c == kPower && depth == 0) return k;
  }
  return -1;
}

double circular(std::uint8_t member, double x) {
  if (std::fabs(x) > kLossLimit) return failure(kTooManyLosses);
  const double angle = x / angle_factor;
  // SEC, COSEC and COTAN are the reciprocals of COS, SIN and TAN.
  double v = 0.0;
  switch (member) {
    case kSin: case kCosec: v = std::sin(angle); break;
    case kCos: case kSec: v = std::cos(angle); break;
    case kTan: case kCotan: v = std::tan(angle); break;
    default: return failure(kUnexpectedError);
  }
  if (member <= kTan) return v;
  return v == 0.0 ? failure(kOverflow) : divide_in_range(1.0, v);
}

double apply_function(std::uint8_t member, double x) {
  if (member <= kLastCircular) return circular(member, x);
  switch (member) {
    case kSinh: return in_range(std::sinh(x));
    case kCosh: return in_range(std::cosh(x));
    case kTanh: return std::tanh(x);
    case kAsin: return x < -1.0 || !(x <= 1.0) ? failure(kIllegalTriangle) : in_range(std::asin(x) * angle_factor);
    case kAcos: return x < -1.0 || !(x <= 1.0) ? failure(kIllegalTriangle) : in_range(std::acos(x) * angle_factor);
    case kAtan: return in_range(std::atan(x) * angle_factor);
    case kExp: return in_range(std::exp(x));
    case kLn: return x > 0.0 ? std::log(x) : failure(kNegativeLogarithm);
    case kTen: return in_range(std::pow(10.0, x));
    case kLog: return x > 0.0 ? std::log10(x) : failure(kNegativeLogarithm);
    case kSqr: return x >= 0.0 ? in_range(std::sqrt(x)) : failure(kNegativeRoot);
    case kCur: {
      const double r = std::pow(std::fabs(x), kOneThird);
      return x < 0.0 ? -r : r;
    }
    case kAbs: return std::fabs(x);
    case kInt: return std::floor(x);
    default: return failure(kUnexpectedError);
  }
}

// The value of one side of an operator. Most sides are a single number or
// variable, read here without the call.
double operand(const TokenCode* range, int n) {
  return n == 1 && token_class(range[0]) != kCommand ? value_table[token_member(range[0])] : evaluate(range, n);
}

double add(const TokenCode* range, int n, int k) {
  const double a = operand(range, k);
  const double b = operand(range + k + 1, n - k - 1);
  const bool subtract = token_member(range[k]) == kSubtract;
  // Halving first keeps the test itself from overflowing.
  const double t = subtract ? a / 2 - b / 2 : a / 2 + b / 2;
  if (t > kHalfLimit || !(t >= -kHalfLimit)) return failure(kOverflow);
  return subtract ? a - b : a + b;
}

double multiply(const TokenCode* range, int n, int k) {
  const double a = operand(range, k);
  const double b = operand(range + k + 1, n - k - 1);
  const std::uint8_t member = token_member(range[k]);
  if (member == kMultiply) return multiply_in_range(a, b);
  if (b == 0.0) return failure(kDivideByZero);
  switch (member) {
    case kDivide: return divide_in_range(a, b);
    case kIntegerDivide: return std::floor(divide_in_range(a, b));
    default: return std::fmod(a, b);
  }
}

}  // namespace

int find_open_bracket(const TokenCode* code, int close) {
  int index = close;
  for (int depth = 1; depth > 0 && index > 0;) {
    const TokenClass c = token_class(code[--index]);
    if (c == kCloseBracket) ++depth;
    else if (c == kOpenBracket) --depth;
  }
  return index;
}

double multiply_in_range(double a, double b) {
  if (std::fabs(a) < kSafeHigh && std::fabs(b) < kSafeHigh) return a * b;
  return std::fabs((a / kLimit) * b) > 1.0 ? failure(kOverflow) : a * b;
}

double divide_in_range(double a, double b) {
  if (std::fabs(a) < kSafeHigh && std::fabs(b) > kSafeLow) return a / b;
  return std::fabs((a / kLimit) / b) > 1.0 ? failure(kOverflow) : a / b;
}

double evaluate(const TokenCode* range, int n) {
  if (n >= 1 && token_class(range[0]) == kCommand) {
    run_command(range[0]);
    return kPlaceholder;
  }
  while (n >= 2 && token_class(range[n - 1]) == kCloseBracket && find_open_bracket(range, n - 1) == 0) {
    range += 1;
    n -= 2;
  }
  if (n < 1) return failure(kUnexpectedError);
  if (n == 1) return value_table[token_member(range[0])];

  const Operators found = rightmost_operators(range, n);
  if (const int k = found.assignment; k >= 0) {
    const double value = operand(range + k + 1, n - k - 1);
    // Any error earlier in the run, not only on this side, keeps the store from happening.
    if (error_code != kNoError) return kPlaceholder;
    value_table[token_member(range[k - 1])] = value;
    return operand(range, k);
  }
  if (found.add >= 0) return add(range, n, found.add);
  if (found.multiply >= 0) return multiply(range, n, found.multiply);
  if (token_class(range[0]) == kSign) {
    const double v = operand(range + 1, n - 1);
    return token_member(range[0]) == kMinus ? -v : v;
  }
  if (const int k = leftmost_power(range, n); k >= 0) {
    const double a = operand(range, k);
    const double b = operand(range + k + 1, n - k - 1);
    return in_range(std::pow(a, b));
  }
  if (token_class(range[0]) == kFunction) return apply_function(token_member(range[0]), operand(range + 1, n - 1));
  return failure(kUnexpectedError);
}

}  // namespace vazez
