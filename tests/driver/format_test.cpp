#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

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
