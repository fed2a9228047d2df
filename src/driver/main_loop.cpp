#include "driver/main_loop.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "dos/ems_store.h"
#include "dos/kanji_control.h"
#include "driver/hand_off.h"
#include "driver/local_text.h"
#include "driver/settings.h"
#include "driver/standard_io.h"
#include "driver/variables_file.h"
#include "editor/history.h"
#include "editor/line_editor.h"
#include "engine/compiler.h"
#include "engine/interpreter.h"
#include "engine/value_store.h"
#include "host/host_files.h"
#include "machine/machine.h"
#include "window/calculator_window.h"

namespace vazez {

namespace {

constexpr std::size_t kFilterWidth = 40;

// The shown answer to a line that does not fit the line buffer.
constexpr char kTooLongMessage[] = "line too long";

// The expression that follows /P, handed out once; one that did not fit is
// answered with kTooLongMessage instead.
char command_expression[kLineSize] = "";
bool expression_too_long = false;

// Set once the front end is known not to be window mode. A break that lands
// between the reader's look at the flag and its read would wait for one
// more line; on a closed standard input that read returns at once.
volatile sig_atomic_t break_closes_input = 0;

// Only the reader and the writer of filter and command-line mode look at
// break_requested, so in window mode the break goes by as if it had not
// happened.
void break_handler(int) {
  break_requested = 1;
  if (break_closes_input) close(STDIN_FILENO);
}

void install_break_handler() {
  struct sigaction action {};
  action.sa_handler = break_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a waiting read returns so the flag is seen
  sigaction(SIGINT, &action, nullptr);
}

void size_limit_handler(int) {}

// A write past the file-size limit must fail like any other failed write,
// which the saves report, instead of ending the program unheard. Caught, not
// ignored, so that the programs started from here begin with the default.
void install_size_limit_handler() {
  struct sigaction action {};
  action.sa_handler = size_limit_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGXFSZ, &action, nullptr);
}

// Each piece of the value, cut at every space, as an option word. Gives
// false when an option ended the program.
bool apply_environment_options(const char* value) {
  for (const char* piece = value;; ++piece) {
    if (parse_option(piece) == kProgramDone) return false;
    piece = std::strchr(piece, ' ');
    if (piece == nullptr) return true;
  }
}

// The arguments after /P, each followed by one space. A text longer than
// the line buffer is never cut to fit: its first part would compute
// something else. Only the final space may fall off, as it changes nothing.
void join_expression(char** words, int count) {
  std::size_t used = 0;
  expression_too_long = false;
  for (int w = 0; w < count; ++w) {
    const std::string_view word = words[w];
    if (used + word.size() > kLineSize - 1) {
      expression_too_long = true;
      used = 0;
      break;
    }
    word.copy(command_expression + used, word.size());
    used += word.size();
    if (used < kLineSize - 1) command_expression[used++] = ' ';
  }
  command_expression[used] = '\0';
}

void start_front_end() {
  if (settings.front_end == kWindowMode) {
    if (settings.control_kanji != 0) suspend_kanji();
    open_window(settings.x_option, settings.y_option, settings.height_option, settings.colour_option);
  } else if (settings.front_end == kFilterMode) {
    put_local_text(title_text, put_output);
    put_output("\n", 1);
    put_output(copyright_text.data(), copyright_text.size());
    put_output("\n", 1);
  }
}

// Wide enough for a 53-bit mantissa times 10^19, shifted by up to 67 bits.
__extension__ typedef unsigned __int128 Wide;

constexpr std::array<std::uint64_t, 20> kTenTo = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t n = 1; n < p.size(); ++n) p[n] = p[n - 1] * 10;
  return p;
}();

// The text of the G conversion with `digits` significant digits (1 to 16)
// when it comes out in fixed-point form, the rounded decimal exponent being
// from -4 to digits - 1; nullptr for every other value, whose text the
// general conversion of to_chars writes. The value is m × 2^e; scaled by
// the power of ten that leaves `digits` digits before the binary point, m
// is a whole number of at most 117 bits, so one exact shift rounds it to
// nearest with ties to even, as the C library's output does.
char* fixed_general(double value, int digits, char* out) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  // 2^-15 to 2^54 holds every value of the fixed-point form and keeps the
  // shift within 67 bits.
  if (biased < 1023 - 15 || biased >= 1023 + 54) return nullptr;
  const Wide mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const int binary_exponent = biased - 1075;
  const int shift = binary_exponent < 0 ? -binary_exponent : 0;
  // floor(log10 of 2^(biased - 1023)): the decimal exponent or one below it.
  int exponent = ((biased - 1023) * 78913) >> 18;
  Wide scaled = 0;
  for (;;) {
    const int scale = digits - 1 - exponent;
    if (scale < 0 || scale >= static_cast<int>(kTenTo.size())) return nullptr;
    scaled = mantissa * kTenTo[static_cast<std::size_t>(scale)];
    if (binary_exponent > 0) scaled <<= binary_exponent;
    const Wide low = static_cast<Wide>(kTenTo[static_cast<std::size_t>(digits - 1)]) << shift;
    if (scaled < low) {
      --exponent;
    } else if (scaled >= low * 10) {
      ++exponent;
    } else {
      break;
    }
  }
  auto whole = static_cast<std::uint64_t>(scaled >> shift);
  if (shift > 0) {
    const Wide rest = scaled & ((static_cast<Wide>(1) << shift) - 1);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
  }
  if (whole == kTenTo[static_cast<std::size_t>(digits)]) {
    whole /= 10;
    ++exponent;
  }
  if (exponent < -4 || exponent >= digits) return nullptr;

  char figures[20];
  std::to_chars(figures, figures + sizeof figures, whole);
  // Trailing zeros of the fraction go, and the point with them when no
  // figure follows it.
  int used = digits;
  while (used > exponent + 1 && figures[used - 1] == '0') --used;
  char* c = out;
  if (value < 0) *c++ = '-';
  if (exponent < 0) {
    *c++ = '0';
    *c++ = '.';
    for (int z = -1; z > exponent; --z) *c++ = '0';
    std::memcpy(c, figures, static_cast<std::size_t>(used));
    return c + used;
  }
  std::memcpy(c, figures, static_cast<std::size_t>(exponent) + 1);
  c += exponent + 1;
  if (used > exponent + 1) {
    *c++ = '.';
    std::memcpy(c, figures + exponent + 1, static_cast<std::size_t>(used - exponent - 1));
    c += used - exponent - 1;
  }
  return c;
}

}  // namespace

void format_decimal(double value, const char* format, char (&text)[kResultTextSize]) {
  // The number of digits is read from the format text, so that the settings
  // block stays the one place that says how a result looks.
  int digits = 0;
  for (const char* c = format + 2; *c >= '0' && *c <= '9'; ++c) digits = digits * 10 + (*c - '0');
  if (digits >= 1 && digits <= 16) {
    if (char* end = fixed_general(value, digits, text); end != nullptr) {
      *end = '\0';
      return;
    }
  }
  // With a precision, the general conversion of to_chars writes the digits
  // of the G conversion, exactly rounded to nearest with ties to even, as
  // the C library's formatted output does in the default rounding mode; in
  // lower case and with a two-digit exponent, but several times faster and
  // without a locale.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, digits);
  char* end = r.ec == std::errc{} ? r.ptr : text;
  char* exponent = nullptr;
  for (char* c = text; c != end; ++c) {
    if (*c >= 'a' && *c <= 'z') {
      if (*c == 'e') exponent = c;
      *c = static_cast<char>(*c - 'a' + 'A');
    }
  }
  // The conversion writes at least two exponent digits; the calculator
  // always shows three (1E+020).
  if (exponent != nullptr && end - exponent == 4) {
    exponent[4] = exponent[3];
    exponent[3] = exponent[2];
    exponent[2] = '0';
    ++end;
  }
  *end = '\0';
}

void format_result(double value, char (&text)[kResultTextSize]) {
  if (settings.hex_mode == 0) {
    format_decimal(value, result_format, text);
    return;
  }
  const double low = std::fmod(std::floor(value), 4294967296.0);
  // A value past the range tests (infinite or not a number) shows 0x0, as the
  // processor's integer conversion left it on the original machine.
  const auto whole = std::isfinite(low) ? static_cast<std::int64_t>(low) : 0;
  std::snprintf(text, sizeof text, settings.hex_format, static_cast<unsigned long>(whole & 0xFFFFFFFF));
}

void show_line(const char* text) {
  if (settings.front_end == kWindowMode) {
    window_print_line(text);
    return;
  }
  if (settings.front_end == kCommandLineMode) {
    put_output(text, std::strlen(text));
    put_output("\n", 1);
    return;
  }
  // Exactly 40 characters: right-aligned, or the first 40 of a longer text.
  char* out = output_space(kFilterWidth + 1);
  const std::size_t length = strnlen(text, kFilterWidth);
  std::memset(out, ' ', kFilterWidth - length);
  std::memcpy(out + kFilterWidth - length, text, length);
  out[kFilterWidth] = '\n';
}

ReaderCode read_line(char (&line)[kLineSize], std::int16_t start_position) {
  if (settings.front_end == kWindowMode) return static_cast<ReaderCode>(edit_line(line, start_position));
  if (break_requested) return kBreak;
  if (settings.front_end == kCommandLineMode) {
    if (expression_too_long) {
      expression_too_long = false;
      return kLineTooLong;
    }
    if (command_expression[0] == '\0') return kEndOfInput;
    std::memcpy(line, command_expression, kLineSize);
    command_expression[0] = '\0';
    return kLineRead;
  }
  const InputLine got = read_input_line(line);
  if (break_requested || got == InputLine::kBreak) return kBreak;
  switch (got) {
    case InputLine::kRead: return kLineRead;
    case InputLine::kTooLong: return kLineTooLong;
    case InputLine::kNulByte: return kLineWithNul;
    default: return kEndOfInput;
  }
}

// Sends out what is left of the output and names every failed read or
// write; true when there was one. Every way out of filter and command-line
// mode ends here, also /?, /!, --help and --version, whose text could fail
// to be written like any other.
bool streams_failed_at_end() {
  flush_output();
  return report_stream_errors();
}

int run_program(int argc, char** argv) {
  open_standard_io();  // before any file is opened, so none lands on a closed standard descriptor
  install_break_handler();
  install_size_limit_handler();
  if (const char* value = std::getenv("VAZEZ"); value != nullptr && !apply_environment_options(value)) {
    return streams_failed_at_end() ? 1 : 0;
  }
  for (int a = 1; a < argc; ++a) {
    const OptionResult result = parse_option(argv[a]);
    if (result == kProgramDone) return streams_failed_at_end() ? 1 : 0;
    if (result == kExpressionFollows) {
      settings.front_end = kCommandLineMode;
      join_expression(argv + a + 1, argc - a - 1);
      break;
    }
  }
  clear_history();
  if (settings.use_ems != 0) ems_load();
  reset_names();
  result_format = settings.double_format;
  if (settings.degree_option != kNotGiven) settings.degree_mode = settings.degree_option;
  if (settings.hex_option != kNotGiven) settings.hex_mode = settings.hex_option;
  if (settings.num_key_option != kNotGiven) settings.num_key_mode = settings.num_key_option;
  const std::string variables_path = settings.use_variables_file != 0 ? variables_file_path() : std::string();
  // A variables file that cannot be read is not replaced by this run's.
  const bool keep_variables = settings.use_variables_file != 0 && load_variables_file(variables_path);
  put_constants();  // after the file, so that a file never changes them
  if (settings.front_end == kWindowMode && (!has_machine() || !machine().open_screen())) return 1;
  if (settings.front_end != kWindowMode) break_closes_input = 1;
  start_front_end();

  static char line[kLineSize] = "";
  static CodeArea code{};
  static char result_text[kResultTextSize];
  // A line left by QUIT or ESC in an earlier run must not come back to the editor.
  line[0] = '\0';
  std::int16_t start_position = 0;
  // Whether a line was answered by an error message: command-line mode
  // tells its caller so by the exit code.
  bool line_failed = false;
  for (;;) {
    const ReaderCode reader = read_line(line, start_position);
    if (reader == kBreak) return streams_failed_at_end() ? 1 : 0;
    if (reader == kShiftEscape) break;
    if (reader == kLineTooLong || reader == kLineWithNul) {
      // A NUL byte is a character the calculator does not know.
      show_line(reader == kLineTooLong ? kTooLongMessage : error_message(kSyntaxError));
      line_failed = true;
      continue;
    }
    if (reader >= kEndOfInput) {
      settings.hand_off_at_exit = 0;
      break;
    }
    error_code = kNoError;
    const std::int16_t count = compile_line(line, code);
    if (error_code != kNoError) {
      if (error_code < kNothingToShow) show_line(error_message(error_code));
      line_failed = line_failed || error_code < kNothingToShow;
      start_position = static_cast<std::int16_t>(-count);
      continue;
    }
    if (code[0] == kQuit) {
      settings.hand_off_at_exit = 0;
      break;
    }
    error_code = kNoError;
    angle_factor = settings.degree_mode != 0 ? kDegreeFactor : 1.0;
    const double value = evaluate(code.data(), count);
    if (error_code != kNoError) {
      if (error_code < kNothingToShow) show_line(error_message(error_code));
      line_failed = line_failed || error_code < kNothingToShow;
    } else {
      format_result(value, result_text);
      show_line(result_text);
      value_table[kLastResultSlot] = value;
    }
    line[0] = '\0';
    compact_names();
  }

  if (settings.use_ems != 0) ems_save();
  if (settings.front_end == kWindowMode) {
    close_window();
    if (settings.control_kanji != 0) resume_kanji();
  }
  if (has_machine()) machine().end_program();
  if (keep_variables) save_variables_file(variables_path);
  if (settings.hand_off_at_exit != 0) {
    format_result(value_table[kLastResultSlot], result_text);
    hand_off_result(result_text);
  }
  // Whatever could not be read or saved was said; a script learns it here.
  if (settings.front_end == kWindowMode) {
    std::fflush(stdout);
    return file_problem_reported ? 1 : 0;
  }
  // Filter mode's output carries the errors of its lines; only a failed
  // read or write, or a stored file, changes its exit code.
  const bool streams_failed = streams_failed_at_end();
  return streams_failed || file_problem_reported || (settings.front_end == kCommandLineMode && line_failed) ? 1 : 0;
}

}  // namespace vazez
