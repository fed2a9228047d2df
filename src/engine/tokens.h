// The calculator's vocabulary: 16-bit token codes, the keyword table and the
// error codes with their messages.
#pragma once

#include <cstdint>
#include <string_view>

namespace vazez {

/// A token code: class in the high byte, member in the low byte. For numbers,
/// variables and constants the member is a slot of the value table.
using TokenCode = std::uint16_t;

enum TokenClass : std::uint8_t {
  kLineStart = 0,  // no token yet; only the follow table uses it
  kNumber = 1,
  kVariable = 2,
  kConstant = 3,
  kCloseBracket = 4,
  kOpenBracket = 5,
  kAddOperator = 6,
  kMultiplyOperator = 7,
  kSign = 8,
  kPower = 9,
  kAssignment = 10,
  kFunction = 11,
  // 12 to 14 are never produced.
  kCommand = 15,
};

constexpr TokenCode make_token(TokenClass token_class, std::uint8_t member) {
  return static_cast<TokenCode>(token_class << 8 | member);
}
constexpr TokenClass token_class(TokenCode code) { return static_cast<TokenClass>(code >> 8); }
constexpr std::uint8_t token_member(TokenCode code) { return static_cast<std::uint8_t>(code & 0xFF); }

// Members of the operator classes.
enum : std::uint8_t { kAdd = 1, kSubtract = 2 };
enum : std::uint8_t { kMultiply = 1, kDivide = 2, kIntegerDivide = 3, kRemainder = 4 };
enum : std::uint8_t { kPlus = 1, kMinus = 2 };

/// Members of the function class. 0x01 to 0x0F are the circular functions,
/// which are subject to the loss-of-significance test.
enum Function : std::uint8_t {
  kSin = 0x01, kCos = 0x02, kTan = 0x03, kSec = 0x04, kCosec = 0x05, kCotan = 0x06,
  kLastCircular = 0x0F,
  kSinh = 0x10, kCosh = 0x11, kTanh = 0x12, kAsin = 0x13, kAcos = 0x14, kAtan = 0x15,
  kExp = 0x16, kLn = 0x17, kTen = 0x18, kLog = 0x19, kSqr = 0x1A, kCur = 0x1B,
  kAbs = 0x1C, kInt = 0x1D,
};

/// Command codes, whole token codes of class 15.
enum Command : TokenCode {
  kClear = 0x0F01, kDeg = 0x0F02, kRad = 0x0F03, kCls = 0x0F04, kHex = 0x0F05,
  kDec = 0x0F06, kDefdbl = 0x0F07, kDefsng = 0x0F08, kHelp = 0x0F09, kList = 0x0F0A,
  kLocate = 0x0F0B, kQuit = 0x0FEE, kVazez = 0x0FFF,
};

/// The capital of an ASCII small letter; any other character as it is.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// True when the two words are equal but for the case of ASCII letters.
constexpr bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

/// The token code of the first keyword equal to `word` regardless of case,
/// or 0 when the word is no keyword.
TokenCode lookup_keyword(std::string_view word);

enum ErrorCode : std::int16_t {
  kNoError = 0,
  kExtraRightBracket = 1,
  kNumbersAreaExceed = 2,
  kCodeAreaExceed = 3,
  kUncompleteBracket = 4,
  kUnexpectedError = 5,
  kDivideByZero = 6,
  kNegativeLogarithm = 7,
  kNegativeRoot = 8,
  kSyntaxError = 9,
  kIllegalTriangle = 10,
  kTooManyLosses = 11,
  kNameAreaFilledUp = 12,
  kUserVarAreaExceed = 13,
  kConstantTooBig = 14,
  kOverflow = 15,
  kNotWindowMode = 16,
  kNothingToShow = 255,
};

/// The calculator's one error channel: 0 no error, 1 to 16 a message to
/// show, 255 nothing to show. The last code set wins.
extern std::int16_t error_code;

/// The message of an error code from 0 to 16 (NUL-terminated); code 255 has
/// none, so callers test for it first.
const char* error_message(std::int16_t code);

}  // namespace vazez
