/*
 * Runs calculator lines through the compiler and the evaluator together and checks both the number
 * that comes back and the error left behind. Each test hands lines to run(), which compiles, sets
 * the angle mode and evaluates; tables of cases go through the expect_ helpers. The engine keeps
 * its variables, angle factor and error code in globals, so the fixture resets them before each
 * test, while lines within one test see what earlier lines stored. The last two tests also call
 * the evaluator and the bracket search directly on token codes.
 */
#include "engine/interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/compiler.h"
#include "engine/tokens.h"
#include "engine/value_store.h"
#include "tests/engine/engine_state.h"

namespace vazez {
namespace {

enum Mode { kRadians, kDegrees };

struct Outcome {
  double value;
  std::int16_t error;
};

// Compiles and runs a line the way the main loop does; a line that does not
// compile is a fault of the test table.
Outcome run(const char* line, Mode mode = kRadians) {
  // A fresh code area for each line, so no tokens of an earlier line are left behind. Variables
  // are not cleared here, and the assignment tests depend on that.
  CodeArea code{};
  error_code = kNoError;
  const std::int16_t n = compile_line(line, code);
  EXPECT_EQ(error_code, kNoError) << "does not compile: " << line;
  // EXPECT_EQ only records the failure and goes on, so this return is what keeps a line that did
  // not compile from being evaluated.
  if (error_code != kNoError) return {0.0, error_code};
  // Set on every run, so a test may mix modes without a kDegrees line affecting the next one.
  angle_factor = mode == kDegrees ? kDegreeFactor : 1.0;
  const double value = evaluate(code.data(), n);
  return {value, error_code};
}

// c must be an upper case letter, as the slot is counted from 'A': 'C' gives kFirstLetterSlot + 2.
double letter(char c) { return value_table[static_cast<std::size_t>(kFirstLetterSlot + (c - 'A'))]; }
void set_letter(char c, double v) { value_table[static_cast<std::size_t>(kFirstLetterSlot + (c - 'A'))] = v; }

class Interpreter : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine(); }
};

struct ValueCase {
  const char* line;
  double value;
  Mode mode = kRadians;
};

struct ErrorCase {
  const char* line;
  std::int16_t error;
  Mode mode = kRadians;
};

// Compares with ==, so the expected values must be exact doubles. Since -0.0 == 0.0, the sign of a
// zero result is not checked.
void expect_exact(const ValueCase& c) {
  SCOPED_TRACE(c.line);
  const Outcome out = run(c.line, c.mode);
  EXPECT_EQ(out.error, kNoError);
  EXPECT_EQ(out.value, c.value);
}

// The tolerance is relative for values above 1 and absolute below: 90 may be off by 9e-12, while
// 0.5 may be off by 1e-13.
void expect_near(const ValueCase& c) {
  SCOPED_TRACE(c.line);
  const Outcome out = run(c.line, c.mode);
  EXPECT_EQ(out.error, kNoError);
  EXPECT_NEAR(out.value, c.value, 1e-13 * std::fmax(1.0, std::fabs(c.value)));
}

// Fits only lines whose last step fails, because the final value must still be kPlaceholder. Where
// a later step works on that value, tests compare the error alone.
void expect_error(const ErrorCase& c) {
  SCOPED_TRACE(c.line);
  const Outcome out = run(c.line, c.mode);
  EXPECT_EQ(out.error, c.error);
  EXPECT_EQ(out.value, kPlaceholder);
}

TEST_F(Interpreter, PrecedenceAndGrouping) {
  // Several rows tell two readings apart. 2^3^2 groups from the right, 2^9 = 512, where the left
  // would give 64. MOD ranks with * and groups from the left: 7 MOD 3*2 is 1*2 = 2, not 7 MOD 6 =
  // 1, and 2*7 MOD 4 is 14 MOD 4 = 2, not 2*3 = 6.
  const ValueCase cases[] = {
      {"2+3*4", 14},
      {"(2+3)*4", 20},
      {"8/4/2", 1},
      {"8/(4/2)", 4},
      {"2-3-4", -5},
      {"10-(2-3)", 11},
      {"2^3^2", 512},
      {"(2^3)^2", 64},
      {"2^-1", 0.5},
      {"2^2*3", 12},
      {"3*2^2", 12},
      {"2*(3+4)^2", 98},
      {"7 MOD 3*2", 2},
      {"2*7 MOD 4", 2},
      {"((3))", 3},
      {"(1+2)*(3+4)", 21},
      {"(1+2]", 3},
      {"1+2=", 3},
      {"1,234.5+0.5", 1235},
      {"0x1F+&h1", 32},
      {"PI", kPi},
      {"INFTY", kInfty},
      {"MINIM", kMinim},
  };
  for (const ValueCase& c : cases) expect_exact(c);
}

TEST_F(Interpreter, SignBindsLooserThanPowerTighterThanMultiply) {
  const ValueCase cases[] = {
      {"-2^2", -4},
      {"-2^-2", -0.25},
      {"-2*3", -6},
      {"2*-3", -6},
      {"--3", 3},
      {"+3", 3},
      {"-(2-5)", 3},
      {"2+-3", -1},
      {"2--3", 5},
  };
  for (const ValueCase& c : cases) expect_exact(c);
}

TEST_F(Interpreter, FunctionTakesOnlyTheOperandAfterIt) {
  // Taken from the engine rather than written as 0.5, so that the comparisons below can be exact
  // despite rounding in the sine.
  const double sin30 = run("SIN 30", kDegrees).value;
  EXPECT_NEAR(sin30, 0.5, 1e-15);
  EXPECT_EQ(run("SIN 30^2", kDegrees).value, sin30 * sin30);
  EXPECT_EQ(run("SIN 30*2", kDegrees).value, sin30 * 2);
  EXPECT_EQ(run("SIN -30", kDegrees).value, -sin30);
  EXPECT_EQ(run("SIN(30)+1", kDegrees).value, sin30 + 1);
  EXPECT_EQ(run("SIN COS 0").value, std::sin(1.0));
  // ABS takes the signed operand -3 and stops there: 3-1 = 2. The brackets in the next line make
  // it ABS(-4) = 4.
  EXPECT_EQ(run("ABS -3-1").value, 2.0);
  EXPECT_EQ(run("ABS(-3-1)").value, 4.0);
}

TEST_F(Interpreter, AssignmentsStoreAndChain) {
  EXPECT_EQ(run("A=B=3").value, 3.0);
  EXPECT_EQ(letter('A'), 3.0);
  EXPECT_EQ(letter('B'), 3.0);

  // Only the variable directly left of the = is the target: A becomes 7, and then 2*A gives 14.
  EXPECT_EQ(run("2*A=7").value, 14.0);
  EXPECT_EQ(letter('A'), 7.0);

  // The right = is done first: B becomes 3, 2+B is 5, and that 5 goes into A.
  EXPECT_EQ(run("A=2+B=3").value, 5.0);
  EXPECT_EQ(letter('A'), 5.0);
  EXPECT_EQ(letter('B'), 3.0);

  // The left side is evaluated after the store.
  set_letter('A', 1);
  set_letter('B', 1);
  // Reading B before the store would give 1+1 = 2 instead of 1+5 = 6.
  EXPECT_EQ(run("A+B=5").value, 6.0);
  EXPECT_EQ(letter('B'), 5.0);

  // The value stored is the right side's.
  EXPECT_EQ(run("C=(D=2)*10").value, 20.0);
  EXPECT_EQ(letter('C'), 20.0);
  EXPECT_EQ(letter('D'), 2.0);

  // Named variables and either case of a letter reach the same slots.
  EXPECT_EQ(run("xy=4").value, 4.0);
  EXPECT_EQ(run("XY*2+a").value, 8.0 + letter('A'));
}

TEST_F(Interpreter, NoStoreAfterAnError) {
  set_letter('A', 9);
  set_letter('B', 9);
  struct Case {
    const char* line;
    std::int16_t error;
    double a_after;
    double b_after;
  };
  // A store is skipped if an error is already set when its turn comes, and operands are evaluated
  // from left to right. So (A=5)+LN 0 keeps the 5, while LN 0+(A=5) leaves A at 9. In the last row
  // B gets its 4 before 1/0 fails, and A is then left alone.
  const Case cases[] = {
      {"A=LN 0", kNegativeLogarithm, 9, 9},
      {"A=B=SQR -1", kNegativeRoot, 9, 9},
      {"(A=5)+LN 0", kNegativeLogarithm, 5, 9},  // stored before the error: stays
      {"LN 0+(A=5)", kNegativeLogarithm, 9, 9},  // any earlier error, not only this side's
      {"A=(B=4)+1/0", kDivideByZero, 9, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Variables outlive a run, so both are put back to 9 before each row.
    set_letter('A', 9);
    set_letter('B', 9);
    const Outcome out = run(c.line);
    EXPECT_EQ(out.error, c.error);
    EXPECT_EQ(letter('A'), c.a_after);
    EXPECT_EQ(letter('B'), c.b_after);
  }
}

TEST_F(Interpreter, IntegerDivideAndRemainderSigns) {
  // Integer divide rounds down, not toward zero: -7\2 is -3.5, giving -4. The remainder takes the
  // sign of the left operand, so 7%-3 is 1 and -7%3 is -1. The two therefore do not add up to the
  // dividend when signs differ.
  const ValueCase cases[] = {
      {"7\\2", 3},      {"-7\\2", -4},    {"7\\-2", -4},    {"-7\\-2", 3},
      {"6\\3", 2},      {"7%3", 1},       {"7 MOD 3", 1},   {"-7 MOD 3", -1},
      {"7%-3", 1},      {"-7%-3", -1},    {"7.5%2", 1.5},   {"1/4", 0.25},
  };
  for (const ValueCase& c : cases) expect_exact(c);

  const ErrorCase errors[] = {
      {"7/0", kDivideByZero}, {"7\\0", kDivideByZero}, {"7%0", kDivideByZero},
      {"7 MOD 0", kDivideByZero}, {"0/0", kDivideByZero}, {"1/-0", kDivideByZero},
  };
  for (const ErrorCase& c : errors) expect_error(c);
}

TEST_F(Interpreter, FunctionValues) {
  // TANH 1000 must give 1 although SINH and COSH already overflow at 711, so it cannot be worked
  // out as their quotient. INT rounds down, taking -2.5 to -3.
  const ValueCase exact[] = {
      {"SIN 0", 0},          {"COS 0", 1},           {"TAN 0", 0},
      {"SEC 0", 1},          {"SINH 0", 0},          {"COSH 0", 1},
      {"TANH 0", 0},         {"TANH 1000", 1},       {"ASIN 1", std::asin(1.0)},
      {"ACOS -1", kPi},      {"ATAN 0", 0},          {"EXP 0", 1},
      {"LN 1", 0},           {"TEN 2", 100},         {"TEN -1", 0.1},
      {"LOG 1000", 3},       {"SQR 16", 4},          {"SQR 0", 0},
      {"CUR 8", 2},          {"CUR -8", -2},         {"CUR 0", 0},
      {"ABS -3", 3},         {"ABS 3", 3},           {"INT -2.5", -3},
      {"INT 2.5", 2},        {"INT -3", -3},         {"EXP 709", std::exp(709.0)},
      {"TEN 308", 1e308},
  };
  for (const ValueCase& c : exact) expect_exact(c);

  // In degrees the circular functions convert their argument and the inverse ones their result, so
  // ATAN 1 is 45 in one mode and PI/4 in the other.
  const ValueCase rounded[] = {
      {"SIN 30", 0.5, kDegrees},     {"COS 60", 0.5, kDegrees},    {"TAN 45", 1, kDegrees},
      {"SEC 60", 2, kDegrees},       {"COSEC 30", 2, kDegrees},    {"COTAN 45", 1, kDegrees},
      {"COS 180", -1, kDegrees},     {"ASIN 1", 90, kDegrees},     {"ACOS 0", 90, kDegrees},
      {"ATAN 1", 45, kDegrees},      {"ATAN 1", kPi / 4},          {"SIN(PI/6)", 0.5},
      {"COTAN(PI/4)", 1},             {"COSEC(PI/2)", 1},            {"EXP 1", 2.718281828459045},
      {"LN EXP 2", 2},               {"CUR 27", 3},                {"CUR -1000", -10},
      {"SINH 1", std::sinh(1.0)},    {"COSH 1", std::cosh(1.0)},   {"TANH 1", std::tanh(1.0)},
  };
  for (const ValueCase& c : rounded) expect_near(c);
}

TEST_F(Interpreter, FunctionDomainsAndRanges) {
  // The poles of COSEC and COTAN count as overflow, not as division by zero. EXP fails from 710
  // but SINH and COSH only from 711, since they are about half of EXP: e^710 is about 2.2e308, too
  // large for a double, and half of it still fits.
  const ErrorCase cases[] = {
      {"LN 0", kNegativeLogarithm},
      {"LN -1", kNegativeLogarithm},
      {"LOG 0", kNegativeLogarithm},
      {"LOG -1", kNegativeLogarithm},
      {"SQR -1", kNegativeRoot},
      {"SQR -MINIM", kNegativeRoot},
      {"ASIN 2", kIllegalTriangle},
      {"ASIN -1.0000001", kIllegalTriangle},
      {"ACOS 1.0000001", kIllegalTriangle},
      {"ACOS -2", kIllegalTriangle, kDegrees},
      {"COSEC 0", kOverflow},
      {"COTAN 0", kOverflow},
      {"COSEC 0", kOverflow, kDegrees},
      {"COTAN(180*0)", kOverflow, kDegrees},
      {"EXP 710", kOverflow},
      {"TEN 309", kOverflow},
      {"SINH 711", kOverflow},
      {"SINH -711", kOverflow},
      {"COSH 711", kOverflow},
      {"COSH -711", kOverflow},
  };
  for (const ErrorCase& c : cases) expect_error(c);
}

TEST_F(Interpreter, LossTestLooksAtTheArgumentAsWritten) {
  for (const Mode mode : {kRadians, kDegrees}) {
    SCOPED_TRACE(mode == kDegrees ? "degrees" : "radians");
    for (const char* line : {"SIN 3E9", "COS -3E9", "TAN 3E9", "SEC 3E9", "COSEC 3E9", "COTAN -3E9",
                             "SIN 2147483649", "SIN INFTY"}) {
      // The limit applies before conversion to radians. 3E9 degrees is only about 5.2e7 radians,
      // far below 2147483648, yet it must fail in both modes.
      expect_error({line, kTooManyLosses, mode});
    }
    const Outcome edge = run("SIN 2147483648", mode);  // the limit itself passes
    EXPECT_EQ(edge.error, kNoError);
    EXPECT_EQ(edge.value, std::sin(2147483648.0 / (mode == kDegrees ? kDegreeFactor : 1.0)));
  }
  // Functions outside the circular range have no loss test.
  EXPECT_EQ(run("ATAN 3E9").error, kNoError);
  EXPECT_EQ(run("TANH 3E9").error, kNoError);
}

TEST_F(Interpreter, AddMultiplyDivideRangeTests) {
  // INFTY is an ordinary large number here, so INFTY-INFTY is 0 and adding 1 is lost in rounding.
  // Results that are too small become 0 without an error.
  const ValueCase passes[] = {
      {"INFTY+1", kInfty},
      {"INFTY-INFTY", 0},
      {"-INFTY+INFTY", 0},
      {"INFTY*1", kInfty},
      {"INFTY/1", kInfty},
      {"INFTY\\1", kInfty},
      {"-INFTY*1", -kInfty},
      {"MINIM/2", 0},
      {"MINIM*0.5", 0},
      {"1E-300/1E300", 0},
      {"INFTY^1", kInfty},
  };
  for (const ValueCase& c : passes) expect_exact(c);

  const ErrorCase fails[] = {
      {"INFTY+INFTY", kOverflow},
      {"-INFTY-INFTY", kOverflow},
      {"INFTY+4E292", kOverflow},  // above INFTY, still below the largest double
      {"INFTY*2", kOverflow},
      {"INFTY*1.0000000000000002", kOverflow},
      {"1E300*1E300", kOverflow},
      {"-1E300*1E300", kOverflow},
      {"INFTY/0.5", kOverflow},
      {"1E300/1E-300", kOverflow},
      {"2^1024", kOverflow},
      {"INFTY^2", kOverflow},
      {"0^-1", kOverflow},       // a pole of pow
      {"(-8)^0.5", kOverflow},   // no real result
  };
  for (const ErrorCase& c : fails) expect_error(c);

  // Integer divide rounds the failed quotient down like any other.
  EXPECT_EQ(run("INFTY\\0.5").error, kOverflow);
}

TEST_F(Interpreter, LastErrorWins) {
  // Evaluation goes on with the placeholder after an error, and a later failure replaces the code.
  // A later success does not clear it.
  const ErrorCase cases[] = {
      {"LN 0^5000", kOverflow},  // LN 0 yields 1.234, and 1.234^5000 overflows
      {"LN 0+SQR -1", kNegativeRoot},
      {"SQR -1+LN 0", kNegativeLogarithm},
      {"1/0*ASIN 2", kIllegalTriangle},
      {"ASIN 2*(1/0)", kDivideByZero},
      {"(1/0)^2", kDivideByZero},  // 1.234^2 is in range; the first error stays
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line).error, c.error);
  }
}

TEST_F(Interpreter, RangesTheCompilerNeverProducesAreReported) {
  // Two values side by side fit no rule.
  const TokenCode side_by_side[] = {0x0160, 0x0161};
  EXPECT_EQ(evaluate(side_by_side, 2), kPlaceholder);
  EXPECT_EQ(error_code, kUnexpectedError);

  // Function members that no keyword gives, inside and outside the circular range.
  value_table[kFirstNumberSlot] = 1.0;
  for (const TokenCode function : {TokenCode{0x0B07}, TokenCode{0x0B0F}, TokenCode{0x0B1E}}) {
    SCOPED_TRACE(function);
    // Cleared on each pass, or the kUnexpectedError of the check before would satisfy this one.
    error_code = kNoError;
    const TokenCode code[] = {function, 0x0160};
    EXPECT_EQ(evaluate(code, 2), kPlaceholder);
    EXPECT_EQ(error_code, kUnexpectedError);
  }
}

TEST_F(Interpreter, BracketMatchingAndLeadingCommand) {
  CodeArea code{};
  // The positions below count on these 11 tokens: the outer brackets are at 0 and 8, the inner
  // pairs at 1 and 3 and at 5 and 7. A search from 8 has to step over both inner pairs to reach 0.
  ASSERT_EQ(compile_line("((1)+(2))*3", code), 11);
  EXPECT_EQ(find_open_bracket(code.data(), 8), 0);
  EXPECT_EQ(find_open_bracket(code.data(), 7), 5);
  EXPECT_EQ(find_open_bracket(code.data(), 3), 1);

  // A command line is handed to the commands; its value means nothing.
  set_letter('Q', 5);
  // kNothingToShow arrives through the error code but is the expected outcome here; Q falling from
  // 5 to 0 shows that the command ran.
  const Outcome out = run("CLEAR");
  EXPECT_EQ(out.value, kPlaceholder);
  EXPECT_EQ(out.error, kNothingToShow);
  EXPECT_EQ(letter('Q'), 0.0);
}

}  // namespace
}  // namespace vazez
