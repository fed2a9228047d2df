#include "driver/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace vazez {
namespace {

// Every field an option could change, so that a row also proves that the
// word changed nothing else.
std::vector<int> fields(const Settings& s) {
  return {s.window_x,      s.window_y,       s.window_attribute, s.label_attribute_a, s.label_attribute_b,
          s.window_height, s.window_width,   s.front_end,        s.hand_off_at_exit,  s.use_variables_file,
          s.use_ems,       s.degree_mode,    s.hex_mode,         s.control_kanji,     s.num_key_mode,
          s.show_position, s.x_option,       s.y_option,         s.height_option,     s.colour_option,
          s.hex_option,    s.degree_option,  s.num_key_option};
}

// A block in which no field holds a value any option writes, so that an
// option that sets a field to its default value is still seen.
Settings marked_settings() {
  Settings s;
  for (std::int16_t* f : {&s.window_x, &s.window_y, &s.window_height, &s.window_width, &s.front_end,
                          &s.hand_off_at_exit, &s.use_variables_file, &s.use_ems, &s.degree_mode, &s.hex_mode,
                          &s.control_kanji, &s.num_key_mode, &s.show_position, &s.x_option, &s.y_option,
                          &s.height_option, &s.colour_option, &s.hex_option, &s.degree_option, &s.num_key_option}) {
    *f = 77;
  }
  s.window_attribute = s.label_attribute_a = s.label_attribute_b = 77;
  return s;
}

struct OptionCase {
  const char* word;
  int result;
  void (*change)(Settings&);  // nullptr: nothing changes
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << '"' << c.word << '"'; }

const OptionCase kOptionCases[] = {
    // Not options at all.
    {"", -1, nullptr},
    {"F", -1, nullptr},
    {" /F", -1, nullptr},
    {"12", -1, nullptr},
    // A prefix without a known letter.
    {"/", 0, nullptr},
    {"-", 0, nullptr},
    {"/Z", 0, nullptr},
    {"/1", 0, nullptr},
    {"/#", 0, nullptr},
    {"/\xE9", 0, nullptr},
    // Flags, both prefixes, both cases; characters after the letter are ignored.
    {"/F", 0, [](Settings& s) { s.front_end = kFilterMode; }},
    {"-F", 0, [](Settings& s) { s.front_end = kFilterMode; }},
    {"/f", 0, [](Settings& s) { s.front_end = kFilterMode; }},
    {"-f", 0, [](Settings& s) { s.front_end = kFilterMode; }},
    {"/NF", 0, [](Settings& s) { s.front_end = kWindowMode; }},
    {"-nf", 0, [](Settings& s) { s.front_end = kWindowMode; }},
    {"/D", 0, [](Settings& s) { s.degree_option = 1; }},
    {"/Dxyz", 0, [](Settings& s) { s.degree_option = 1; }},
    {"-d", 0, [](Settings& s) { s.degree_option = 1; }},
    {"/R", 0, [](Settings& s) { s.degree_option = 0; }},
    {"/r", 0, [](Settings& s) { s.degree_option = 0; }},
    {"/E", 0, [](Settings& s) { s.use_ems = 1; }},
    {"/NE", 0, [](Settings& s) { s.use_ems = 0; }},
    {"/ne", 0, [](Settings& s) { s.use_ems = 0; }},
    {"/K", 0, [](Settings& s) { s.control_kanji = 1; }},
    {"/NK", 0, [](Settings& s) { s.control_kanji = 0; }},
    {"/V", 0, [](Settings& s) { s.use_variables_file = 1; }},
    {"-v", 0, [](Settings& s) { s.use_variables_file = 1; }},
    {"/NV", 0, [](Settings& s) { s.use_variables_file = 0; }},
    {"/W", 0, [](Settings& s) { s.hand_off_at_exit = 1; }},
    {"/NW", 0, [](Settings& s) { s.hand_off_at_exit = 0; }},
    // /N alone (or followed by the space of the next environment piece) is NUM key mode.
    {"/N", 0, [](Settings& s) { s.num_key_option = 1; }},
    {"-n", 0, [](Settings& s) { s.num_key_option = 1; }},
    {"/N /D", 0, [](Settings& s) { s.num_key_option = 1; }},
    {"/NN", 0, [](Settings& s) { s.num_key_option = 0; }},
    {"/nn", 0, [](Settings& s) { s.num_key_option = 0; }},
    {"/NX", 0, nullptr},
    {"/N1", 0, nullptr},
    {"/N\t", 0, nullptr},
    // Display mode.
    {"/O0", 0, [](Settings& s) { s.hex_option = 0; }},
    {"/OD", 0, [](Settings& s) { s.hex_option = 0; }},
    {"/od", 0, [](Settings& s) { s.hex_option = 0; }},
    {"/O6", 0, [](Settings& s) { s.hex_option = 1; }},
    {"/OH", 0, [](Settings& s) { s.hex_option = 1; }},
    {"/oh", 0, [](Settings& s) { s.hex_option = 1; }},
    {"/OX", 0, [](Settings& s) { s.hex_option = 1; }},
    {"-ox", 0, [](Settings& s) { s.hex_option = 1; }},
    {"/O", 0, nullptr},
    {"/O1", 0, nullptr},
    {"/OZ", 0, nullptr},
    // /P changes nothing itself.
    {"/P", 1, nullptr},
    {"-p", 1, nullptr},
    {"/Pxyz", 1, nullptr},
    // Numbers: digits right after the letter, up to the first non-digit.
    {"/X12abc", 0, [](Settings& s) { s.x_option = 12; }},
    {"/x7", 0, [](Settings& s) { s.x_option = 7; }},
    {"/X0", 0, [](Settings& s) { s.x_option = 0; }},
    {"/X12 /Y3", 0, [](Settings& s) { s.x_option = 12; }},
    {"/X", 0, nullptr},
    {"/X-3", 0, nullptr},
    {"/X+3", 0, nullptr},
    {"/X 3", 0, nullptr},
    {"/Y4", 0, [](Settings& s) { s.y_option = 4; }},
    {"/H6", 0, [](Settings& s) { s.height_option = 6; }},
    {"/h", 0, nullptr},
    {"/C13", 0, [](Settings& s) { s.colour_option = 13; }},
    {"-c5", 0, [](Settings& s) { s.colour_option = 5; }},
    // Beyond 16 bits only the low 16 bits stay.
    {"/X70000", 0, [](Settings& s) { s.x_option = 4464; }},
    {"/C4294967309", 0, [](Settings& s) { s.colour_option = 13; }},
    {"/H65535", 0, [](Settings& s) { s.height_option = -1; }},
    {"/Y40000", 0, [](Settings& s) { s.y_option = -25536; }},
    {"/X99999999999999999999999999999999", 0, [](Settings& s) { s.x_option = static_cast<std::int16_t>(0xFFFF); }},
};

class SettingsParseOption : public ::testing::TestWithParam<OptionCase> {
 protected:
  void TearDown() override { settings = Settings{}; }
};

TEST_P(SettingsParseOption, ChangesOnlyItsField) {
  const OptionCase& c = GetParam();
  settings = marked_settings();
  Settings expected = marked_settings();
  if (c.change != nullptr) c.change(expected);

  EXPECT_EQ(parse_option(c.word), c.result);
  EXPECT_EQ(fields(settings), fields(expected));
  EXPECT_STREQ(settings.double_format, "%.16G");
  EXPECT_STREQ(settings.single_format, "%.8G");
  EXPECT_STREQ(settings.hex_format, "0x%lX");
}

INSTANTIATE_TEST_SUITE_P(Words, SettingsParseOption, ::testing::ValuesIn(kOptionCases));

}  // namespace
}  // namespace vazez
