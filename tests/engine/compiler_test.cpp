#include "engine/compiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tokens.h"
#include "engine/value_store.h"
#include "tests/engine/engine_state.h"

namespace vazez {
namespace {

// The k-th literal of the line, a letter variable, the j-th named variable.
constexpr TokenCode num(int k) { return static_cast<TokenCode>(0x0160 + k); }
constexpr TokenCode var(char letter) { return static_cast<TokenCode>(0x0201 + (letter - 'A')); }
constexpr TokenCode named(int j) { return static_cast<TokenCode>(0x0220 + j); }

constexpr TokenCode kAddOp = 0x0601, kSubOp = 0x0602, kMulOp = 0x0701, kDivOp = 0x0702,
                    kIdivOp = 0x0703, kRemOp = 0x0704, kPlusSign = 0x0801, kMinusSign = 0x0802,
                    kPowOp = 0x0901, kAssign = 0x0A01, kOpen = 0x0501, kClose = 0x0401,
                    kSinFn = 0x0B01, kSinhFn = 0x0B10, kLnFn = 0x0B17, kLogFn = 0x0B19,
                    kCosecFn = 0x0B05, kPiConst = 0x031B, kInftyConst = 0x031C, kMinimConst = 0x031D;

struct Compiled {
  std::int16_t result;
  std::vector<TokenCode> tokens;
};

Compiled compile(const std::string& line) {
  CodeArea code{};
  error_code = kNoError;
  const std::int16_t result = compile_line(line.c_str(), code);
  Compiled out{result, {}};
  for (int k = 0; k < result; ++k) out.tokens.push_back(code[static_cast<std::size_t>(k)]);
  return out;
}

class Compiler : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine(); }
};

TEST_F(Compiler, LinesBecomeTheirTokenCodes) {
  struct Case {
    const char* line;
    std::vector<TokenCode> tokens;
  };
  const Case cases[] = {
      {"1+2=", {num(0), kAddOp, num(1)}},  // a trailing = gives nothing
      {"A=", {var('A')}},
      {"2-3", {num(0), kSubOp, num(1)}},
      {"-3", {kMinusSign, num(0)}},
      {"+3", {kPlusSign, num(0)}},
      {"--3", {kMinusSign, kMinusSign, num(0)}},
      {"2*-3", {num(0), kMulOp, kMinusSign, num(1)}},
      {"(1)-2", {kOpen, num(0), kClose, kSubOp, num(1)}},
      {"PI-MINIM+INFTY", {kPiConst, kSubOp, kMinimConst, kAddOp, kInftyConst}},
      {"a^z", {var('A'), kPowOp, var('Z')}},
      {"A=B=3", {var('A'), kAssign, var('B'), kAssign, num(0)}},
      {"8/4\\2%1", {num(0), kDivOp, num(1), kIdivOp, num(2), kRemOp, num(3)}},
      {"7 MOD 3", {num(0), kRemOp, num(1)}},
      {"7mod3", {num(0), kRemOp, num(1)}},
      {"(1+2]", {kOpen, num(0), kAddOp, num(1), kClose}},
      {"{[(1)]}", {kOpen, kOpen, kOpen, num(0), kClose, kClose, kClose}},
      {" \t1\n ", {num(0)}},
      {"1,234,567", {num(0)}},
      {"0x1F+&h1", {num(0), kAddOp, num(1)}},
      {"1e5-1D-5", {num(0), kSubOp, num(1)}},
      {"SIN COS 0", {kSinFn, 0x0B02, num(0)}},
      {"SIN -30", {kSinFn, kMinusSign, num(0)}},
      {"SIN(30)", {kSinFn, kOpen, num(0), kClose}},
      {"?", {kHelp}},
      {"help", {kHelp}},
      {"QUIT", {kQuit}},
      {"exit", {kQuit}},
      {"Clear", {kClear}},
      {"VAZEZ", {kVazez}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    reset_engine();
    const Compiled out = compile(c.line);
    EXPECT_EQ(error_code, kNoError);
    EXPECT_EQ(out.result, static_cast<std::int16_t>(c.tokens.size()));
    EXPECT_EQ(out.tokens, c.tokens);
  }
}

TEST_F(Compiler, LiteralsGetTheirValuesInOrder) {
  struct Case {
    const char* line;
    double value;
  };
  const Case cases[] = {
      {"1,234,567", 1234567.0},
      {"12,", 12.0},
      {"1,234.5", 1234.5},
      {".5", 0.5},
      {"12.", 12.0},
      {"0123", 123.0},
      {"1e5", 1e5},
      {"1E+5", 1e5},
      {"1d5", 1e5},
      {"1D-5", 1e-5},
      {"2.5E3", 2500.0},
      {"0x1F", 31.0},
      {"0X1f", 31.0},
      {"&H1F", 31.0},
      {"&h1f", 31.0},
      {"0xFFFFFFFFFF", 1099511627775.0},
      // Past 2^53 every digit rounds as it is added, which can differ from
      // the nearest double to the whole number.
      {"0x20000000000001", 9007199254740992.0},
      {"0x29B413F8A9A021E", 1.878155506301015e17},
      {"1e-400", 0.0},  // underflow is zero, not an error
      {"4.9e-324", kMinim},
      {"1.797693134862315e308", kInfty},  // INFTY itself is accepted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    reset_engine();
    EXPECT_EQ(compile(c.line).result, 1);
    EXPECT_EQ(error_code, kNoError);
    EXPECT_EQ(value_table[kFirstNumberSlot], c.value);
    EXPECT_EQ(next_number_slot, kFirstNumberSlot + 1);
  }

  // Slots are handed out in the order of the line, from 96 again for every line.
  compile("3+4*5");
  EXPECT_EQ(value_table[96], 3.0);
  EXPECT_EQ(value_table[97], 4.0);
  EXPECT_EQ(value_table[98], 5.0);
  EXPECT_EQ(compile("9").tokens, std::vector<TokenCode>{num(0)});
  EXPECT_EQ(value_table[96], 9.0);
}

TEST_F(Compiler, ErrorsGiveTheirCodeAndPosition) {
  struct Case {
    std::string line;
    std::int16_t error;
    int position;
  };
  const Case cases[] = {
      // characters outside the vocabulary
      {"1#2", kSyntaxError, 1},
      {"_A", kSyntaxError, 0},
      {"A$", kSyntaxError, 1},
      {"\x80", kSyntaxError, 0},
      {"1+\xFF", kSyntaxError, 2},
      {"X\xA0", kSyntaxError, 1},
      {"AB\x80", kSyntaxError, 2},
      {"SIN\x80", kSyntaxError, 3},
      // prefixes
      {"&", kSyntaxError, 1},
      {"1+&G", kSyntaxError, 3},
      {".", kSyntaxError, 1},
      {"1+.A", kSyntaxError, 3},
      {"..5", kSyntaxError, 1},
      {"0x", kSyntaxError, 2},
      {"&H", kSyntaxError, 2},
      {"0xG", kSyntaxError, 2},
      {"1+&hZ", kSyntaxError, 4},
      {"0x1G", kSyntaxError, 3},  // G is a variable after a number
      // exponents
      {"1e", kSyntaxError, 1},
      {"1e+", kSyntaxError, 2},
      {"1E-A", kSyntaxError, 2},
      {"1eA", kSyntaxError, 1},
      {"2+3d", kSyntaxError, 3},
      {"1.5e 3", kSyntaxError, 3},
      // commas pass only in the integer part
      {"1.000,5", kSyntaxError, 5},
      {"1,,2", kSyntaxError, 2},
      {",5", kSyntaxError, 0},
      // tokens that may not follow
      {"2 3", kSyntaxError, 2},
      {"2PI", kSyntaxError, 1},
      {"PI2", kSyntaxError, 2},
      {"2(3)", kSyntaxError, 1},
      {"2 SIN 30", kSyntaxError, 2},
      {"(1)(2)", kSyntaxError, 3},
      {"()", kSyntaxError, 1},
      {"A B", kSyntaxError, 2},
      {"1+*2", kSyntaxError, 2},
      {"PI=3", kSyntaxError, 2},
      {"(A)=3", kSyntaxError, 3},
      {"2=3", kSyntaxError, 1},
      {"CLEAR 1", kSyntaxError, 6},
      {"1 CLEAR", kSyntaxError, 2},
      {"A=CLEAR", kSyntaxError, 2},
      {"CLEAR+1", kSyntaxError, 5},
      {"??", kSyntaxError, 1},
      {"(SIN)", kSyntaxError, 4},
      // a trailing = is dropped only as the very last character
      {"A= ", kSyntaxError, 3},
      {"1+2= ", kSyntaxError, 3},
      {"A==", kSyntaxError, 3},
      // lines that stop after something that needs an operand
      {"1+", kSyntaxError, 2},
      {"2*", kSyntaxError, 2},
      {"2^ ", kSyntaxError, 3},
      {"-", kSyntaxError, 1},
      {"SIN", kSyntaxError, 3},
      {"(", kSyntaxError, 1},  // the end check comes before the bracket check
      // brackets
      {"(1+2", kUncompleteBracket, 4},
      {"((1) ", kUncompleteBracket, 5},
      {"1+2)", kExtraRightBracket, 3},
      {")", kExtraRightBracket, 0},
      {"(1))+(", kExtraRightBracket, 3},
      {"SIN)", kExtraRightBracket, 3},  // before the follow check
      // literals above INFTY, at the literal's start, before the follow check
      {"1e309", kConstantTooBig, 0},
      {"2E308", kConstantTooBig, 0},
      {"1.7976931348623157e308", kConstantTooBig, 0},
      {"2+1e309", kConstantTooBig, 2},
      {"2 1e309", kConstantTooBig, 2},
      // no token at all
      {"", kNothingToShow, 0},
      {"   ", kNothingToShow, 0},
      {"=", kNothingToShow, 0},
      {" \t\n", kNothingToShow, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    reset_engine();
    const Compiled out = compile(c.line);
    EXPECT_EQ(error_code, c.error);
    EXPECT_EQ(out.result, -c.position);
  }
}

TEST_F(Compiler, CodeAreaRunsOutBeforeNumbersArea) {
  // Two values never stand side by side, so 255 tokens hold 128 literals at
  // most and the numbers area's 160 slots cannot be exhausted by one line.
  std::string line = "1";
  for (int k = 1; k < 128; ++k) line += "+1";
  EXPECT_EQ(compile(line).result, 255);
  EXPECT_EQ(error_code, kNoError);
  EXPECT_EQ(next_number_slot, kFirstNumberSlot + 128);

  EXPECT_EQ(compile(line + "+1").result, 0);
  EXPECT_EQ(error_code, kCodeAreaExceed);
}

TEST_F(Compiler, CodeAreaHoldsTwoHundredFiftyFiveTokens) {
  const std::string signs(254, '-');
  const Compiled full = compile(signs + "1");
  EXPECT_EQ(full.result, 255);
  EXPECT_EQ(error_code, kNoError);

  EXPECT_EQ(compile(signs + "-1").result, 0);
  EXPECT_EQ(error_code, kCodeAreaExceed);
}

TEST_F(Compiler, KeywordsEndWithTheirLetterRunIdentifiersDoNot) {
  struct Case {
    const char* line;
    std::vector<TokenCode> tokens;
    const char* first_name;  // name of named variable 0, or nullptr for none
  };
  const Case cases[] = {
      {"SIN30", {kSinFn, num(0)}, nullptr},
      {"LOG100", {kLogFn, num(0)}, nullptr},
      {"sinh30", {kSinhFn, num(0)}, nullptr},  // the whole run, not SIN then H
      {"COSEC30", {kCosecFn, num(0)}, nullptr},
      {"ln2", {kLnFn, num(0)}, nullptr},
      {"SINX", {named(0)}, "SINX"},
      {"sinx+SINX", {named(0), kAddOp, named(0)}, "SINX"},
      {"SINE", {named(0)}, "SINE"},
      {"SIN_", {named(0)}, "SIN_"},
      {"PI_2", {named(0)}, "PI_2"},
      {"A_B", {named(0)}, "A_B"},
      {"X1", {named(0)}, "X1"},
      {"x1+Y2", {named(0), kAddOp, named(1)}, "X1"},
      {"A_", {named(0)}, "A_"},
      {"ab9_z", {named(0)}, "AB9_Z"},
      {"A1B", {named(0)}, "A1B"},
      {"A+B", {var('A'), kAddOp, var('B')}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    reset_engine();
    CodeArea code{};
    compile_line(c.line, code);
    for (std::size_t k = 0; k < c.tokens.size(); ++k) EXPECT_EQ(code[k], c.tokens[k]) << "token " << k;
    if (c.first_name == nullptr) {
      EXPECT_EQ(name_count(), 0);
    } else {
      ASSERT_GE(name_count(), 1);
      EXPECT_EQ(name_of(0), c.first_name);
    }
  }
}

// The keyword look-up is a hash table: every keyword must land where it is
// searched for, in either case, and no other word may be taken for one.
TEST(KeywordLookUp, FindsEveryKeywordAndNothingElse) {
  struct Case {
    const char* word;
    TokenCode code;
  };
  const Case keywords[] = {
      {"PI", 0x031B},    {"INFTY", 0x031C}, {"MINIM", 0x031D}, {"MOD", 0x0704},    {"SIN", 0x0B01},
      {"COS", 0x0B02},   {"TAN", 0x0B03},   {"SEC", 0x0B04},   {"COSEC", 0x0B05},  {"COTAN", 0x0B06},
      {"SINH", 0x0B10},  {"COSH", 0x0B11},  {"TANH", 0x0B12},  {"ASIN", 0x0B13},   {"ACOS", 0x0B14},
      {"ATAN", 0x0B15},  {"EXP", 0x0B16},   {"LN", 0x0B17},    {"TEN", 0x0B18},    {"LOG", 0x0B19},
      {"SQR", 0x0B1A},   {"CUR", 0x0B1B},   {"ABS", 0x0B1C},   {"INT", 0x0B1D},    {"CLEAR", kClear},
      {"DEG", kDeg},     {"RAD", kRad},     {"CLS", kCls},     {"DEFDBL", kDefdbl}, {"DEFSNG", kDefsng},
      {"HEX", kHex},     {"DEC", kDec},     {"HELP", kHelp},   {"LIST", kList},    {"LOCATE", kLocate},
      {"QUIT", kQuit},   {"EXIT", kQuit},   {"VAZEZ", kVazez},
  };
  for (const Case& c : keywords) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(lookup_keyword(c.word), c.code);
    std::string lower = c.word;
    for (char& ch : lower) ch = static_cast<char>(ch - 'A' + 'a');
    EXPECT_EQ(lookup_keyword(lower), c.code);
  }
  for (const char* word : {"", "P", "PIE", "SI", "SINHH", "LOCATES", "DEFDBLX", "ABCDEFGHI", "E", "Z", "QUI", "VAZE"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(lookup_keyword(word), 0);
  }
}

TEST_F(Compiler, NamesStayWhenTheLineFailsLater) {
  EXPECT_EQ(compile("AB+CD 1").result, -6);
  EXPECT_EQ(error_code, kSyntaxError);
  ASSERT_EQ(name_count(), 2);
  EXPECT_EQ(name_of(0), "AB");
  EXPECT_EQ(name_of(1), "CD");
  EXPECT_EQ(value_table[kFirstNamedSlot], 0.0);

  EXPECT_EQ(compile("EF+(").result, -4);
  EXPECT_EQ(name_count(), 3);
}

TEST_F(Compiler, NameLimitsAreReportedAtTheIdentifier) {
  // 64 names of the form NAxx fill the table but not the area.
  for (int j = 0; j < kMaxNames; ++j) {
    const std::string name = {'N', 'A', static_cast<char>('A' + j / 26), static_cast<char>('A' + j % 26)};
    ASSERT_EQ(find_or_add_name(name), kFirstNamedSlot + j);
  }
  EXPECT_EQ(compile("NAAA+NACL").result, 3);  // existing names still compile
  EXPECT_EQ(compile("NAAA+NEW").result, -5);
  EXPECT_EQ(error_code, kUserVarAreaExceed);

  // A full area: one name long enough to leave no room for another.
  reset_engine();
  const std::string longest(kNameAreaSize - 3, 'L');  // bytes 1 to 1021, its NUL, the closing NUL
  ASSERT_GE(find_or_add_name(longest), 0);
  EXPECT_EQ(compile("1+XY").result, -2);
  EXPECT_EQ(error_code, kNameAreaFilledUp);
  EXPECT_EQ(name_count(), 1);
}

}  // namespace
}  // namespace vazez
