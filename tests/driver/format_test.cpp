#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "driver/main_loop.h"
#include "driver/settings.h"
#include "driver/standard_io.h"
#include "engine/value_store.h"

namespace vazez {
namespace {

enum Mode { kDouble, kSingle, kHex };

struct FormatCase {
  double value;
  Mode mode;
  const char* text;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.text; }

constexpr double kTwo32 = 4294967296.0;

const FormatCase kFormatCases[] = {
    {3.0, kDouble, "3"},
    {0.0, kDouble, "0"},
    {-2.5, kDouble, "-2.5"},
    {1.0 / 3.0, kDouble, "0.3333333333333333"},
    {1.0 / 3.0, kSingle, "0.33333333"},
    {1234567890123456.0, kDouble, "1234567890123456"},
    {12345678901234567.0, kDouble, "1.234567890123457E+016"},
    {123456789.0, kSingle, "1.2345679E+008"},
    // The exponent always has a sign and three digits.
    {1e20, kDouble, "1E+020"},
    {1e20, kSingle, "1E+020"},
    {1e-5, kDouble, "1E-005"},
    {1e-5, kSingle, "1E-005"},
    {1e100, kDouble, "1E+100"},
    {-1.5e-300, kSingle, "-1.5E-300"},
    {kMinim, kDouble, "4.940656458412465E-324"},
    {-kMinim, kDouble, "-4.940656458412465E-324"},
    {-kInfty, kDouble, "-1.797693134862315E+308"},
    {DBL_MAX, kDouble, "1.797693134862316E+308"},
    {kInfty, kDouble, "1.797693134862315E+308"},
    {kPi, kSingle, "3.1415927"},
    // Values past the range tests still format without harm.
    {std::numeric_limits<double>::infinity(), kDouble, "INF"},
    {-std::numeric_limits<double>::infinity(), kSingle, "-INF"},
    // Hexadecimal: the low 32 bits of the floor, two's complement below zero.
    {255.0, kHex, "0xFF"},
    {255.9, kHex, "0xFF"},
    {0.0, kHex, "0x0"},
    {0.5, kHex, "0x0"},
    {-0.5, kHex, "0xFFFFFFFF"},
    {-1.0, kHex, "0xFFFFFFFF"},
    {-1.5, kHex, "0xFFFFFFFE"},
    {kTwo32 - 1, kHex, "0xFFFFFFFF"},
    {kTwo32, kHex, "0x0"},
    {kTwo32 + 5, kHex, "0x5"},
    {-kTwo32, kHex, "0x0"},
    {-kTwo32 - 1, kHex, "0xFFFFFFFF"},
    {2147483648.0, kHex, "0x80000000"},
    {-2147483648.0, kHex, "0x80000000"},
    {kMinim, kHex, "0x0"},
    {-kMinim, kHex, "0xFFFFFFFF"},
    {1e300, kHex, "0x0"},
    {kInfty, kHex, "0x0"},
    {-kInfty, kHex, "0x0"},
    {std::numeric_limits<double>::infinity(), kHex, "0x0"},
    {-std::numeric_limits<double>::infinity(), kHex, "0x0"},
    {std::numeric_limits<double>::quiet_NaN(), kHex, "0x0"},
};

class FormatResult : public ::testing::TestWithParam<FormatCase> {
 protected:
  void TearDown() override {
    settings = Settings{};
    result_format = settings.double_format;
  }
};

TEST_P(FormatResult, ShowsTheDisplayText) {
  const FormatCase& c = GetParam();
  settings = Settings{};
  settings.hex_mode = c.mode == kHex ? 1 : 0;
  result_format = c.mode == kSingle ? settings.single_format : settings.double_format;
  char text[kResultTextSize];
  std::memset(text, '#', sizeof text);

  format_result(c.value, text);

  EXPECT_STREQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Values, FormatResult, ::testing::ValuesIn(kFormatCases));

// --- decimal results against the C library ---------------------------------
//
// Decimal results were once the C library's "%.nG" with a widened exponent;
// they must stay that text for every double. The check runs on a fixed set
// of hard values, on VAZEZ_FORMAT_VALUES random ones (default 2^20),
// drawn in turn from every kind that the conversions treat differently, and
// on a quarter as many more in the fixed-point range.

// The C library's text, its exponent widened to three digits.
void library_text(double value, const char* format, char (&text)[kResultTextSize]) {
  std::snprintf(text, sizeof text, format, value);
  if (char* e = std::strchr(text, 'E'); e != nullptr && std::strlen(e) == 4) {
    e[5] = '\0';
    e[4] = e[3];
    e[3] = e[2];
    e[2] = '0';
  }
}

using Random = std::mt19937_64;

double with_sign(Random& random, double value) { return (random() & 1) != 0 ? -value : value; }

// The double nearest to digits × 10^exponent, as a decimal literal reads.
double decimal(std::uint64_t digits, int exponent) {
  char literal[48];
  std::snprintf(literal, sizeof literal, "%" PRIu64 "e%d", digits, exponent);
  return std::strtod(literal, nullptr);
}

std::uint64_t ten_to(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

std::uint64_t between(Random& random, std::uint64_t low, std::uint64_t high) {
  return low + random() % (high - low + 1);
}

// `steps` units in the last place away from `value` (towards zero for < 0).
double nudged(double value, int steps) {
  const double toward = steps < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  for (int s = std::abs(steps); s > 0; --s) value = std::nextafter(value, toward);
  return value;
}

// Next to the point halfway between two decimals of `precision` digits,
// where rounding turns; a twentieth of them where it carries into a new
// power of ten (9.9999999|5 rounds to 10).
// The decimal exponent is drawn from `low` to `high`.
double next_to_rounding_boundary(Random& random, int precision, int low = -340, int high = 290) {
  const std::uint64_t top = ten_to(precision) - 1;
  const std::uint64_t digits = random() % 20 == 0 ? top : between(random, top / 10 + 1, top);
  const int exponent = static_cast<int>(between(random, 0, static_cast<std::uint64_t>(high - low))) + low;
  return with_sign(random, nudged(decimal(digits * 10 + 5, exponent), static_cast<int>(random() % 5) - 2));
}

// A double exactly halfway between two decimals of `precision` digits: an
// odd q over 2^f with q × 5^f of precision + 1 digits, or for 8 digits an
// integer (10m + 5) × 10^j; and its neighbours.
double at_exact_tie(Random& random, int precision) {
  double tie = 0.0;
  if (precision <= 8 && (random() & 1) != 0) {
    const std::uint64_t m = between(random, ten_to(precision - 1), ten_to(precision) - 1);
    tie = static_cast<double>(m * 10 + 5) * static_cast<double>(ten_to(static_cast<int>(random() % 10)));
  } else {
    int f = 1;
    std::uint64_t five_f = 5;
    const int most = precision == 16 ? 24 : 12;
    for (const int chosen = static_cast<int>(between(random, 1, static_cast<std::uint64_t>(most))); f < chosen; ++f) {
      five_f *= 5;
    }
    const std::uint64_t low = (ten_to(precision) + five_f - 1) / five_f;
    const std::uint64_t high = std::min((ten_to(precision + 1) - 1) / five_f, (std::uint64_t{1} << 53) - 1);
    const std::uint64_t q = between(random, low, high) | 1;
    tie = std::ldexp(static_cast<double>(q), -f);
  }
  return with_sign(random, nudged(tie, static_cast<int>(random() % 3) - 1));
}

double random_value(Random& random, std::uint64_t i) {
  switch (i % 10) {
    case 0:
    case 1:
    case 2: return std::bit_cast<double>(random());  // NaNs and infinities among them
    case 3: {
      const int length = static_cast<int>(between(random, 1, 17));
      const int exponent = static_cast<int>(between(random, 0, 650)) - 340;
      return with_sign(random, decimal(between(random, ten_to(length - 1), ten_to(length) - 1), exponent));
    }
    case 4: return with_sign(random, static_cast<double>(random() >> (random() % 64)));
    case 5: return next_to_rounding_boundary(random, 16);
    case 6: return next_to_rounding_boundary(random, 8);
    case 7: return at_exact_tie(random, (i / 10) % 2 == 0 ? 16 : 8);
    case 8: return std::bit_cast<double>(random() & 0x800FFFFFFFFFFFFF);  // subnormal or zero
    default: {
      const int power = static_cast<int>(between(random, 0, 631)) - 323;
      return with_sign(random, nudged(decimal(between(random, 1, 9), power), static_cast<int>(random() % 9) - 4));
    }
  }
}

// Values whose text has the fixed-point form, from 10^-5 to 10^17, where
// most results fall and the conversion takes a path of its own: random bit
// patterns, random decimals and values next to rounding boundaries of both
// precisions, all drawn there.
double fixed_point_value(Random& random, std::uint64_t i) {
  switch (i % 4) {
    case 0: {
      const std::uint64_t biased = between(random, 1023 - 17, 1023 + 57);
      return std::bit_cast<double>((random() & 0x800FFFFFFFFFFFFF) | biased << 52);
    }
    case 1: {
      const int length = static_cast<int>(between(random, 1, 17));
      const int exponent = static_cast<int>(between(random, 0, 22)) - 4 - length;
      return with_sign(random, decimal(between(random, ten_to(length - 1), ten_to(length) - 1), exponent));
    }
    case 2: return next_to_rounding_boundary(random, 16, -21, 0);
    default: return next_to_rounding_boundary(random, 8, -13, 8);
  }
}

// Every power of ten a double can come near, a few units in the last place
// either side; zeros, infinities, NaNs, the ends of the normal and the
// subnormal range, the calculator's constants.
std::vector<double> hard_values() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const auto bits = [](std::uint64_t b) { return std::bit_cast<double>(b); };
  std::vector<double> values = {
      0.0, -0.0, inf, -inf, nan, -nan, std::numeric_limits<double>::signaling_NaN(), bits(0x7FF0000000000001),
      bits(0xFFFFFFFFFFFFFFFF), DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, std::nextafter(DBL_MIN, 0.0), kMinim, -kMinim,
      kInfty, -kInfty, kPi, 0.1, 0.5, 1.5, 2.5, 1234567890123456.5, 12345678.5, 99999999.5, 9999999999999999.0,
      0.0001, 0.00009999999999999999};
  for (int power = -324; power <= 308; ++power) {
    const double p = decimal(1, power);
    for (int steps = -4; steps <= 4; ++steps) {
      values.push_back(nudged(p, steps));
      values.push_back(-nudged(p, steps));
    }
  }
  return values;
}

TEST(FormatDecimal, GivesTheCLibraryTextForEveryKindOfValue) {
  const char* count_text = std::getenv("VAZEZ_FORMAT_VALUES");
  const std::uint64_t count = count_text != nullptr ? std::strtoull(count_text, nullptr, 10) : std::uint64_t{1} << 20;
  const char* formats[] = {settings.double_format, settings.single_format};
  std::uint64_t checked = 0;
  std::uint64_t mismatches = 0;
  auto check = [&](double value) {
    for (const char* format : formats) {
      char ours[kResultTextSize];
      char theirs[kResultTextSize];
      format_decimal(value, format, ours);
      library_text(value, format, theirs);
      ++checked;
      if (std::strcmp(ours, theirs) != 0 && ++mismatches <= 10) {
        ADD_FAILURE() << format << " of 0x" << std::hex << std::bit_cast<std::uint64_t>(value) << ": \"" << ours
                      << "\", the C library \"" << theirs << "\"";
      }
    }
  };
  for (const double value : hard_values()) check(value);
  Random random(1998);
  for (std::uint64_t i = 0; i < count; ++i) check(random_value(random, i));
  for (std::uint64_t i = 0; i < count / 4; ++i) check(fixed_point_value(random, i));
  EXPECT_EQ(mismatches, 0u) << "of " << checked;
  RecordProperty("checked", std::to_string(checked));
}

// What show_line writes to standard output, caught through a temporary file.
std::string shown(std::int16_t front_end, const std::string& text) {
  settings.front_end = front_end;
  char name[] = "/tmp/vazez-show-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  show_line(text.c_str());
  flush_output();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string out(256, '\0');
  const ssize_t n = pread(fd, out.data(), out.size(), 0);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  close(fd);
  unlink(name);
  settings = Settings{};
  return out;
}

TEST(FormatShowLine, FilterModeRightAlignsAndCutsAtFortyColumns) {
  const std::string forty(40, 'x');
  EXPECT_EQ(shown(kFilterMode, "3"), std::string(39, ' ') + "3\n");
  EXPECT_EQ(shown(kFilterMode, ""), std::string(40, ' ') + "\n");
  EXPECT_EQ(shown(kFilterMode, forty), forty + "\n");
  EXPECT_EQ(shown(kFilterMode, forty + "yyyyy"), forty + "\n");
}

TEST(FormatShowLine, CommandLineModeShowsTheTextAsItIs) {
  const std::string long_text(45, 'z');
  EXPECT_EQ(shown(kCommandLineMode, "3"), "3\n");
  EXPECT_EQ(shown(kCommandLineMode, long_text), long_text + "\n");
}

}  // namespace
}  // namespace vazez
