#include "engine/tokens.h"

#include <array>

namespace vazez {

std::int16_t error_code = kNoError;

namespace {

struct Keyword {
  std::string_view name;
  TokenCode code;
};

// Searched from the top; the first entry whose name equals the word wins.
constexpr std::array<Keyword, 38> keyword_table{{
    {"PI", 0x031B},     {"INFTY", 0x031C},  {"MINIM", 0x031D},  {"MOD", 0x0704},
    {"SIN", 0x0B01},    {"COS", 0x0B02},    {"TAN", 0x0B03},    {"SEC", 0x0B04},
    {"COSEC", 0x0B05},  {"COTAN", 0x0B06},  {"SINH", 0x0B10},   {"COSH", 0x0B11},
    {"TANH", 0x0B12},   {"ASIN", 0x0B13},   {"ACOS", 0x0B14},   {"ATAN", 0x0B15},
    {"EXP", 0x0B16},    {"LN", 0x0B17},     {"TEN", 0x0B18},    {"LOG", 0x0B19},
    {"SQR", 0x0B1A},    {"CUR", 0x0B1B},    {"ABS", 0x0B1C},    {"INT", 0x0B1D},
    {"CLEAR", kClear},  {"DEG", kDeg},      {"RAD", kRad},      {"CLS", kCls},
    {"DEFDBL", kDefdbl}, {"DEFSNG", kDefsng}, {"HEX", kHex},    {"DEC", kDec},
    {"HELP", kHelp},    {"LIST", kList},    {"LOCATE", kLocate}, {"QUIT", kQuit},
    {"EXIT", kQuit},    {"VAZEZ", kVazez},
}};

// Indexed by error code. The spellings are the program's own and stay as they are.
constexpr std::array<std::string_view, 17> error_messages{{
    "",                         // 0
    "exstra right bracket",     // 1
    "numbers area exceed",      // 2
    "code area exceed",         // 3
    "uncomplete bracket",       // 4
    "unexcepted error(BUG)",    // 5
    "Divide by zero",           // 6
    "negative logarithm",       // 7
    "negative rool",            // 8
    "syntax error",             // 9
    "illegal triangle",         // 10
    "too many losses",          // 11
    "name area is filled up",   // 12
    "user var area exceed",     // 13
    "constant too big",         // 14
    "over flow",                // 15
    "not window mode",          // 16
}};

}  // namespace

TokenCode lookup_keyword(std::string_view word) {
  for (const Keyword& keyword : keyword_table) {
    if (same_word(keyword.name, word)) return keyword.code;
  }
  return 0;
}

const char* error_message(std::int16_t code) {
  if (code < 0 || code >= static_cast<std::int16_t>(error_messages.size())) return "";
  return error_messages[static_cast<std::size_t>(code)].data();
}

}  // namespace vazez
