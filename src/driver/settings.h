// The settings block: every mode and start-up choice, and the options that
// change them.
#pragma once

#include <cstdint>
#include <string_view>

namespace vazez {

enum FrontEnd : std::int16_t { kWindowMode = 0, kFilterMode = 1, kCommandLineMode = 2 };

/// Option fields hold this until the option is given.
inline constexpr std::int16_t kNotGiven = -1;

struct Settings {
  std::int16_t window_x = 8;               // column of the window's left outer margin
  std::int16_t window_y = 3;               // row of the window's top frame
  std::uint16_t window_attribute = 0xA5;   // frame, title, side bars: cyan, reverse, shown
  std::uint16_t label_attribute_a = 0x85;  // " DEG "/" RAD "
  std::uint16_t label_attribute_b = 0xC5;  // " HEX " and " NUM "
  std::int16_t window_height = 6;          // text rows
  std::int16_t window_width = 40;          // text columns; no option changes it
  std::int16_t front_end = kWindowMode;
  std::int16_t hand_off_at_exit = 0;       // /W: hand the last result over at exit
  std::int16_t use_variables_file = 0;     // /V
  std::int16_t use_ems = 1;                // /E
  std::int16_t degree_mode = 0;
  std::int16_t hex_mode = 0;
  std::int16_t control_kanji = 1;          // /K
  std::int16_t num_key_mode = 0;
  std::int16_t show_position = 0;          // LOCATE
  const char* double_format = "%.16G";
  const char* single_format = "%.8G";
  const char* hex_format = "0x%lX";
  // Options given explicitly; they win over a restored state.
  std::int16_t x_option = kNotGiven;
  std::int16_t y_option = kNotGiven;
  std::int16_t height_option = kNotGiven;
  std::int16_t colour_option = kNotGiven;
  std::int16_t hex_option = kNotGiven;
  std::int16_t degree_option = kNotGiven;
  std::int16_t num_key_option = kNotGiven;
};

extern Settings settings;

/// Which decimal format shows results: `double_format` or `single_format`.
extern const char* result_format;

/// The title line, in UTF-8; written in the user's encoding.
inline constexpr std::string_view title_text = "ポケコン・ライクな計算機『zuz』 Version 1.00";
inline constexpr std::string_view kVersion = "1.00";
inline constexpr std::string_view copyright_text = "Copyright (C) 2026 the vazez developers";

enum OptionResult : std::int16_t {
  kNotAnOption = -1,
  kOptionTaken = 0,
  kExpressionFollows = 1,  // /P: the rest of the command line is the expression
  kProgramDone = 2,        // /?, /!, --help or --version did their work; the program ends with 0
};

/// Carries out one option word ("/X10", "-f", ...) on the settings block.
/// Unknown letters and malformed numbers are ignored silently.
OptionResult parse_option(const char* word);

/// Writes the title, the copyright line and the usage text to standard output,
/// with a line feed after its last line.
void print_usage();

}  // namespace vazez
