#include "driver/settings.h"

#include <cstring>

#include "dos/ems_store.h"
#include "driver/local_text.h"
#include "driver/standard_io.h"

namespace vazez {

Settings settings;
const char* result_format = settings.double_format;

namespace {

// One copy, in UTF-8; written in the user's encoding. No line break after
// the last line: print_usage adds the one a POSIX shell needs before its prompt.
constexpr std::string_view usage_text =
    "起動方法：\n"
    "  A:\\>VAZEZ [/オプション..]\n"
    "\n"
    "オプション：\n"
    "  /Xnn,/Ynn ウィンドウの横方向／縦方向の位置を指定する\n"
    "  /Hnn      ウィンドウの高さを指定する\n"
    "  /Cnn      ウィンドウの色を指定する\n"
    "  /D,/R     角度の単位を「度（°）」／「ラジアン」にする\n"
    "  /Oh,/Od   結果を16進数／10進数で表示する\n"
    "  /E,/NE    EMS を利用する／利用しない\n"
    "  /V,/NV    変数の内容をｖａｒファイルに記録する／記録しない\n"
    "  /F,/NF    フィルターモード／ウィンドウモード\n"
    "  /W,/NW    SHIFT + ESC を有効にする／無効にする\n"
    "  /N,/NN    NUM キーモード／通常モード\n"
    "  /K,/NK    MS$KANJI を操作する／操作しない\n"
    "  /!        確保した EMS 領域を開放する\n"
    "\n"
    "デフォルトは  /X10 /Y4 /H6 /C13 /R /Od /E /NV /NF /NW /NN /K\n"
    "\n"
    "これらは，環境変数「VAZEZ」で指定することも可能";

// The English summary of --help; the manual page holds the rest. Every line
// fits an 80-column terminal.
constexpr std::string_view help_text =
    "Usage: vazez [OPTION]...                  window mode\n"
    "       vazez /F [OPTION]... < LINES       filter mode\n"
    "       vazez [OPTION]... /P EXPRESSION    command-line mode\n"
    "A pocket-computer-like calculator. Options start with / or - in either case;\n"
    "the environment variable VAZEZ gives options before the command line.\n"
    "\n"
    "  /F, /NF        filter mode: lines from standard input / window mode (default)\n"
    "  /P EXPRESSION  command-line mode: the words that follow are the expression\n"
    "  /D, /R         angles in degrees / radians (default)\n"
    "  /OH, /OD       results in hexadecimal / decimal (default); /OX, /O6, /O0 too\n"
    "  /E, /NE        keep history, window and modes for the next run (default) / no\n"
    "  /V, /NV        keep the variables in a file for the next run / not (default)\n"
    "  /N, /NN        NUM key mode: letter keys give a numeric pad / normal keys\n"
    "  /Xnn, /Ynn     window column, window row\n"
    "  /Hnn           window height in rows\n"
    "  /Cnn           window colour, 0 to 15\n"
    "  /W, /NW        SHIFT+ESC hands the last result to vazez-vud / does not\n"
    "  /K, /NK        input method off while the window is open (default) / not\n"
    "  /?             the original usage text, in Japanese\n"
    "  /!             forget the kept history, window and modes\n"
    "  --help         this text\n"
    "  --version      the program's name and version\n"
    "\n"
    "Modes set in one run (/D, /OH, DEG, HEX) stay for the next unless /NE is given;\n"
    "a script that must not depend on earlier runs sets VAZEZ=/NE.\n"
    "The help in full is: man vazez\n";

// What these options print goes through the output buffer of filter mode,
// so that a failed write is told as it is there.
void put_text(std::string_view text) { put_output(text.data(), text.size()); }

// The word, as a whole: up to its end, or up to the space that ends a piece
// of the environment variable.
bool is_word(const char* word, std::string_view name) {
  return std::string_view(word, std::strcspn(word, " ")) == name;
}

// The GNU-style words every installed tool answers; other words that start
// with two dashes are ignored like any unknown option.
OptionResult long_option(const char* word) {
  if (is_word(word, "--help")) {
    put_text(help_text);
  } else if (is_word(word, "--version")) {
    put_text("vazez ");
    put_text(kVersion);
    put_text("\n");
    put_text(copyright_text);
    put_text("\n");
  } else {
    return kOptionTaken;
  }
  return kProgramDone;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal digits from `digits` on, keeping the low 16 bits of a number
// too large for them; the window's clamps deal with whatever results.
std::int16_t option_number(const char* digits) {
  std::uint16_t n = 0;
  for (; is_digit(*digits); ++digits) n = static_cast<std::uint16_t>(n * 10U + static_cast<unsigned>(*digits - '0'));
  return static_cast<std::int16_t>(n);
}

void set_number(std::int16_t& field, const char* digits) {
  if (is_digit(*digits)) field = option_number(digits);
}

void no_option(char letter) {
  switch (upper(letter)) {
    case '\0': case ' ': settings.num_key_option = 1; break;
    case 'E': settings.use_ems = 0; break;
    case 'F': settings.front_end = kWindowMode; break;
    case 'K': settings.control_kanji = 0; break;
    case 'N': settings.num_key_option = 0; break;
    case 'V': settings.use_variables_file = 0; break;
    case 'W': settings.hand_off_at_exit = 0; break;
    default: break;
  }
}

void output_option(char letter) {
  switch (upper(letter)) {
    case '0': case 'D': settings.hex_option = 0; break;
    case '6': case 'H': case 'X': settings.hex_option = 1; break;
    default: break;
  }
}

}  // namespace

OptionResult parse_option(const char* word) {
  if (word[0] != '-' && word[0] != '/') return kNotAnOption;
  switch (upper(word[1])) {
    case '?': print_usage(); return kProgramDone;
    case '!': ems_release(); return kProgramDone;
    case '-': return long_option(word);
    case 'C': set_number(settings.colour_option, word + 2); break;
    case 'D': settings.degree_option = 1; break;
    case 'E': settings.use_ems = 1; break;
    case 'F': settings.front_end = kFilterMode; break;
    case 'H': set_number(settings.height_option, word + 2); break;
    case 'K': settings.control_kanji = 1; break;
    case 'N': no_option(word[2]); break;
    case 'O': output_option(word[2]); break;
    case 'P': return kExpressionFollows;
    case 'R': settings.degree_option = 0; break;
    case 'V': settings.use_variables_file = 1; break;
    case 'W': settings.hand_off_at_exit = 1; break;
    case 'X': set_number(settings.x_option, word + 2); break;
    case 'Y': set_number(settings.y_option, word + 2); break;
    default: break;
  }
  return kOptionTaken;
}

void print_usage() {
  put_local_text(title_text, put_output);
  put_text("\n");
  put_text(copyright_text);
  put_text("\n\n");
  put_local_text(usage_text, put_output);
  put_text("\n");
}

}  // namespace vazez
