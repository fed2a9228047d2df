#include "engine/compiler.h"

#include <cstdlib>
#include <string_view>

#include "engine/value_store.h"

namespace vazez {

std::uint16_t next_number_slot = kFirstNumberSlot;

namespace {

// Indexed by the class of the previous token (0 at the start of the line):
// bit c set means a token of class c may not follow; bit 0 set means the
// line may not end here.
constexpr std::array<std::uint16_t, 16> follow_table{{
    0x76D0,  // 0  start of line: value, open bracket, sign, function, command
    0xFD2E,  // 1  number:   close bracket, add, multiply, power
    0xF92E,  // 2  variable: close bracket, add, multiply, power, assignment
    0xFD2E,  // 3  constant: as a number
    0xFD2E,  // 4  close bracket: as a number
    0xF6D1,  // 5  open bracket: value, open bracket, sign, function
    0xF6D1,  // 6  add operator: the same
    0xF6D1,  // 7  multiply operator
    0xF6D1,  // 8  sign
    0xF6D1,  // 9  power
    0xF6D1,  // 10 assignment
    0xF6D1,  // 11 function
    0xFFFF,  // 12 never produced
    0xFFFF,  // 13 never produced
    0xFFFF,  // 14 never produced
    0xFFFE,  // 15 command: nothing, but the line may end
}};

constexpr std::uint16_t kLineMayNotEnd = 1;

// The digits of a decimal literal as a whole number, and the power of ten
// that scales it.
struct Decimal {
  std::uint64_t whole = 0;  // wraps past 19 digits, and is not used then
  int digits = 0;
  int power = 0;
  void add_digit(char c) {
    whole = whole * 10 + static_cast<unsigned>(c - '0');
    ++digits;
  }
};

constexpr std::array<double, 23> kPowersOfTen{
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// The nearest double to a literal the fast path of nearest_double does not
// take, as strtod gives it in the "C" locale, from a copy of line[start, end)
// without the commas and with E for the exponent letter (the program never
// changes LC_NUMERIC, so it reads the "C" form). Out of line: it is rare,
// and inlined it would crowd the token loop.
[[gnu::noinline]] double parsed_double(const char* line, int start, int end, std::array<char, 256>& text) {
  std::size_t length = 0;
  for (int k = start; k < end; ++k) {
    const char c = ascii_upper(line[k]);
    if (c != ',') text[length++] = c == 'D' ? 'E' : c;
  }
  text[length] = '\0';
  return std::strtod(text.data(), nullptr);
}

// The nearest double to the literal in line[start, end). A whole number up
// to 2^53 and a power of ten up to 10^22 are both exact doubles, so one
// multiplication or division rounds exactly as strtod does; that covers the
// literals people type, and strtod has the rest.
[[gnu::always_inline]] inline double nearest_double(const Decimal d, const char* line, int start, int end, std::array<char, 256>& text) {
  if (d.digits <= 19 && d.whole <= (std::uint64_t{1} << 53) && d.power >= -22 && d.power <= 22) {
    const double whole = static_cast<double>(d.whole);
    return d.power < 0 ? whole / kPowersOfTen[static_cast<std::size_t>(-d.power)]
                       : whole * kPowersOfTen[static_cast<std::size_t>(d.power)];
  }
  return parsed_double(line, start, end, text);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What each character can be inside a token, so that the loops over words
// and hexadecimal digits test one table entry per character instead of
// several ranges. The low four bits hold a hexadecimal digit's value.
enum : std::uint8_t { kHexDigit = 0x10, kLetter = 0x20, kKeywordPart = 0x40, kNamePart = 0x80 };

constexpr std::array<std::uint8_t, 256> char_kinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    std::uint8_t kind = 0;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter) kind |= kLetter | kKeywordPart | kNamePart;
    if (c == '_') kind |= kKeywordPart | kNamePart;
    if (c >= '0' && c <= '9') kind |= kNamePart | kHexDigit | static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') kind |= kHexDigit | static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') kind |= kHexDigit | static_cast<std::uint8_t>(c - 'a' + 10);
    kinds[static_cast<std::size_t>(c)] = kind;
  }
  return kinds;
}();

bool is(char c, std::uint8_t kind) { return (char_kinds[static_cast<unsigned char>(c)] & kind) != 0; }

// One line's compilation. Every reader leaves `i` on its token's last
// character, or sets `failure` to the result the compiler gives.
struct Compilation {
  Compilation(const char* text, CodeArea& area, std::array<char, 256>& spelling) : line(text), code(area), word(spelling) {}

  const char* line;
  CodeArea& code;
  // Apart from the state, so that passing it to the name look-ups does not
  // make the compiler keep the position and the counts in memory.
  std::array<char, 256>& word;  // written before it is read; not cleared for every line
  int i = 0;
  int count = 0;
  int depth = 0;
  int failure = 1;  // > 0: no failure
  TokenClass last = kLineStart;  // the class of code[count - 1], kept so that no token reads it back

  bool fail(std::int16_t error, int position) {
    error_code = error;
    failure = -position;
    return false;
  }

  bool store_literal(double value, int start) {
    if (value > kInfty) return fail(kConstantTooBig, start);
    if (next_number_slot >= kValueSlots) return fail(kNumbersAreaExceed, 0);
    value_table[next_number_slot] = value;
    return emit(make_token(kNumber, static_cast<std::uint8_t>(next_number_slot++)), start);
  }

  bool emit(TokenCode token, int start) {
    code[static_cast<std::size_t>(count)] = token;
    const TokenClass token_is = token_class(token);
    if (follow_table[last] & (1U << token_is)) return fail(kSyntaxError, start);
    last = token_is;
    if (++count == kCodeAreaSize) return fail(kCodeAreaExceed, 0);
    return true;
  }

  // Digits with commas passed over, a fraction, an exponent with e or d.
  // Kept in the token loop: most tokens are literals, and as a call it made
  // the loop keep its position in memory.
  [[gnu::always_inline]] bool decimal_literal() {
    const int start = i;
    const char* p = line + i;
    Decimal d;
    while (is_digit(*p)) {
      d.add_digit(*p++);
      if (*p == ',') ++p;
    }
    if (*p == '.') {
      for (++p; is_digit(*p); ++p, --d.power) d.add_digit(*p);
    }
    if (const char e = ascii_upper(*p); e == 'E' || e == 'D') {
      const int letter = static_cast<int>(p - line);
      ++p;
      const bool negative = *p == '-';
      if (*p == '+' || *p == '-') {
        if (!is_digit(p[1])) return fail(kSyntaxError, static_cast<int>(p - line));
        ++p;
      } else if (!is_digit(*p)) {
        return fail(kSyntaxError, letter);
      }
      int exponent = 0;
      for (; is_digit(*p); ++p) {
        if (exponent < 10000) exponent = exponent * 10 + (*p - '0');  // past that only strtod reads it
      }
      d.power += negative ? -exponent : exponent;
    }
    const int end = static_cast<int>(p - line);
    i = end - 1;
    return store_literal(nearest_double(d, line, start, end, word), start);
  }

  // After the prefix 0x, 0X, &H or &h.
  [[gnu::always_inline]] bool hexadecimal_literal() {
    const int start = i;
    i += 2;
    if (!is(line[i], kHexDigit)) return fail(kSyntaxError, i);
    // Whole-number arithmetic while every step is exact in a double too, so
    // the value is the same as the doubles' alone, with no rounding wait per digit.
    std::uint64_t whole = 0;
    for (; is(line[i], kHexDigit) && whole < (std::uint64_t{1} << 49); ++i) whole = whole * 16 + (char_kinds[static_cast<unsigned char>(line[i])] & 0x0F);
    double value = static_cast<double>(whole);
    for (; is(line[i], kHexDigit); ++i) value = value * 16.0 + (char_kinds[static_cast<unsigned char>(line[i])] & 0x0F);
    i -= 1;
    return store_literal(value, start);
  }

  // A single-letter variable, a keyword, or an identifier.
  [[gnu::always_inline]] bool word_token() {
    const int start = i;
    if (!is(line[i + 1], kNamePart)) {
      return emit(make_token(kVariable, static_cast<std::uint8_t>(ascii_upper(line[i]) - 'A' + kFirstLetterSlot)), start);
    }
    std::size_t length = 0;
    while (is(line[i], kKeywordPart)) word[length++] = ascii_upper(line[i++]);
    if (const TokenCode keyword = lookup_keyword({word.data(), length}); keyword != 0) {
      i -= 1;
      return emit(keyword, start);
    }
    while (is(line[i], kNamePart)) word[length++] = ascii_upper(line[i++]);
    i -= 1;
    const int slot = find_or_add_name({word.data(), length});
    if (slot < 0) return fail(error_code, start);
    return emit(make_token(kVariable, static_cast<std::uint8_t>(slot)), start);
  }

  bool token() {
    const char c = line[i];
    if (is(c, kLetter)) return word_token();
    if (is_digit(c)) {
      return c == '0' && ascii_upper(line[i + 1]) == 'X' ? hexadecimal_literal() : decimal_literal();
    }
    switch (c) {
      case ' ': case '\t': case '\n': return true;
      case '.': return is_digit(line[i + 1]) ? decimal_literal() : fail(kSyntaxError, i + 1);
      case '&': return ascii_upper(line[i + 1]) == 'H' ? hexadecimal_literal() : fail(kSyntaxError, i + 1);
      case '(': case '[': case '{':
        ++depth;
        return emit(make_token(kOpenBracket, 1), i);
      case ')': case ']': case '}':
        if (--depth < 0) return fail(kExtraRightBracket, i);
        return emit(make_token(kCloseBracket, 1), i);
      case '+': case '-': {
        const TokenClass before = last;
        const bool after_value = before == kNumber || before == kVariable || before == kConstant || before == kCloseBracket;
        const std::uint8_t member = c == '+' ? kAdd : kSubtract;  // kPlus and kMinus alike
        return emit(make_token(after_value ? kAddOperator : kSign, member), i);
      }
      case '*': return emit(make_token(kMultiplyOperator, kMultiply), i);
      case '/': return emit(make_token(kMultiplyOperator, kDivide), i);
      case '\\': return emit(make_token(kMultiplyOperator, kIntegerDivide), i);
      case '%': return emit(make_token(kMultiplyOperator, kRemainder), i);
      case '^': return emit(make_token(kPower, 1), i);
      // A trailing = lets a line such as 1+2= read like a pocket computer's.
      case '=': return line[i + 1] == '\0' ? true : emit(make_token(kAssignment, 1), i);
      case '?': return emit(kHelp, i);
      default: return fail(kSyntaxError, i);
    }
  }
};

}  // namespace

std::int16_t compile_line(const char* line, CodeArea& code) {
  next_number_slot = kFirstNumberSlot;
  std::array<char, 256> word;
  Compilation c{line, code, word};
  for (; line[c.i] != '\0'; ++c.i) {
    if (!c.token()) return static_cast<std::int16_t>(c.failure);
  }
  if (c.count == 0) {
    error_code = kNothingToShow;
    return 0;
  }
  if (follow_table[c.last] & kLineMayNotEnd) c.fail(kSyntaxError, c.i);
  else if (c.depth > 0) c.fail(kUncompleteBracket, c.i);
  else return static_cast<std::int16_t>(c.count);
  return static_cast<std::int16_t>(c.failure);
}

}  // namespace vazez
