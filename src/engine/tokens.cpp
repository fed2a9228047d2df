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

// Keywords are at most eight letters, so each one's letters, upper-cased,
// fit one 64-bit word, and a look-up compares one integer per entry instead
// of a string; a word keeps its length in the key through the zero bytes
// that follow its letters.
constexpr std::size_t kMaxKeywordLength = 8;

constexpr std::uint64_t packed_word(std::string_view word) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    key |= std::uint64_t{static_cast<unsigned char>(ascii_upper(word[i]))} << (8 * i);
  }
  return key;
}

// The keys in a hash table twice as large as it needs be, so that a look-up
// probes a slot or two instead of comparing every entry; an empty slot
// (key 0, which no word has) ends the search. Filled in table order, so an
// entry is never displaced by a later one of the same name.
constexpr std::size_t kKeywordSlots = 128;

struct KeywordSlot {
  std::uint64_t key = 0;
  TokenCode code = 0;
};

constexpr std::size_t keyword_slot(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15U) >> 57); }

constexpr std::array<KeywordSlot, kKeywordSlots> keyword_slots = [] {
  std::array<KeywordSlot, kKeywordSlots> slots{};
  for (const Keyword& keyword : keyword_table) {
    if (keyword.name.size() > kMaxKeywordLength) throw "a keyword longer than a key holds";
    const std::uint64_t key = packed_word(keyword.name);
    std::size_t s = keyword_slot(key);
    while (slots[s].key != 0 && slots[s].key != key) s = (s + 1) % kKeywordSlots;
    if (slots[s].key == 0) slots[s] = {key, keyword.code};
  }
  return slots;
}();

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
  if (word.empty() || word.size() > kMaxKeywordLength) return 0;
  const std::uint64_t key = packed_word(word);
  for (std::size_t s = keyword_slot(key);; s = (s + 1) % kKeywordSlots) {
    if (keyword_slots[s].key == key) return keyword_slots[s].code;
    if (keyword_slots[s].key == 0) return 0;
  }
}

const char* error_message(std::int16_t code) {
  if (code < 0 || code >= static_cast<std::int16_t>(error_messages.size())) return "";
  return error_messages[static_cast<std::size_t>(code)].data();
}

}  // namespace vazez
