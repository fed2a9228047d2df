// Runs the built program with given arguments, environment and standard
// input, and looks at everything it writes and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/settings.h"
#include "tests/support/process.h"

namespace vazez {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Strings = std::vector<std::string>;

struct Child {
  pid_t pid = -1;
  int input = -1;   // the program's standard input
  int output = -1;  // its standard output
  int errors = -1;  // its standard error
};

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // the exit code, or 128 + the signal that ended it
};

// Where the program's standard input and output go when not to the test
// through pipes: a file to open, or kClosed for none at all.
const std::string kClosed = "(closed)";
struct Streams {
  std::string input;
  std::string output;
  bool broken_pipe_ignored = false;  // SIGPIPE ignored, as some callers leave it
  bool input_non_blocking = false;   // the input pipe set O_NONBLOCK, as some callers leave it
};

void redirect(posix_spawn_file_actions_t& actions, int fd, const std::string& path, int pipe_end, int flags) {
  if (path.empty()) posix_spawn_file_actions_adddup2(&actions, pipe_end, fd);
  else if (path == kClosed) posix_spawn_file_actions_addclose(&actions, fd);
  else posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), flags, 0);
}

Child spawn(const Strings& args, const Strings& environment, const Streams& streams = {}) {
  // A program that stops reading must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  if (streams.input_non_blocking) fcntl(in[0], F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  redirect(actions, STDIN_FILENO, streams.input, in[0], O_RDONLY);
  redirect(actions, STDOUT_FILENO, streams.output, out[1], O_WRONLY);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The program starts with the signals as a shell would give them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGINT);
  if (!streams.broken_pipe_ignored) sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv = process::c_strings(args, VAZEZ_BINARY);
  std::vector<char*> envp = process::c_strings(environment);

  Child child;
  if (posix_spawn(&child.pid, VAZEZ_BINARY, &actions, &attributes, argv.data(), envp.data()) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  child.input = streams.input.empty() ? in[1] : (close(in[1]), -1);
  child.output = streams.output.empty() ? out[0] : (close(out[0]), -1);
  child.errors = err[0];
  if (child.input >= 0) fcntl(child.input, F_SETFL, O_NONBLOCK);
  return child;
}

// Feeds `input`, then closes standard input unless told to keep it open,
// collects both outputs until the program ends, and waits for it.
Outcome finish(Child& child, const std::string& input, bool keep_input_open = false) {
  Outcome run;
  if (child.pid <= 0) return run;
  std::size_t fed = 0;
  if (input.empty() && !keep_input_open && child.input >= 0) child.input = (close(child.input), -1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (child.output >= 0 || child.errors >= 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not end";
      kill(child.pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{child.output, POLLIN, 0}, {child.errors, POLLIN, 0}, {child.input, POLLOUT, 0}};
    if (fed == input.size()) fds[2].fd = -1;
    if (poll(fds, 3, 100) < 0 && errno != EINTR) break;
    if (fds[2].revents != 0) {
      const ssize_t n = write(child.input, input.data() + fed, input.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN) fed = input.size();  // the program stopped reading
      if (fed == input.size() && !keep_input_open) child.input = (close(child.input), -1);
    }
    for (auto [fd, text] : {std::pair{&child.output, &run.out}, std::pair{&child.errors, &run.err}}) {
      const pollfd& p = fd == &child.output ? fds[0] : fds[1];
      if (p.revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(*fd, buffer, sizeof buffer);
      if (n > 0) text->append(buffer, static_cast<std::size_t>(n));
      else *fd = (close(*fd), -1);
    }
  }
  for (const int fd : {child.input, child.output, child.errors}) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  waitpid(child.pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

Outcome run_program(const Strings& args, const Strings& environment, const std::string& input = "") {
  Child child = spawn(args, environment);
  EXPECT_GT(child.pid, 0) << "cannot start " << VAZEZ_BINARY;
  return finish(child, input);
}

// A result or message as filter mode shows it.
std::string aligned(std::string_view text) { return std::string(40 - text.size(), ' ').append(text); }

// A line of LIST: the name right-aligned in 16 columns, the value in 23.
std::string list_line(std::string_view name, std::string_view value) {
  return std::string(16 - name.size(), ' ').append(name) + "=" + std::string(23 - value.size(), ' ').append(value);
}

std::string lines(const Strings& each) {
  std::string text;
  for (const std::string& line : each) text += line + "\n";
  return text;
}

std::string banner() { return std::string(title_text) + "\n" + std::string(copyright_text) + "\n"; }

const std::string kUsageText =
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

// The shell's prompt must start on a line of its own, hence the line feed.
std::string usage() { return std::string(title_text) + "\n" + std::string(copyright_text) + "\n\n" + kUsageText + "\n"; }

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own home and data directory, so that nothing reaches
// the user's own files.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vazez-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "home");
    fs::create_directory(dir_ / "data");
    variables_file_ = dir_ / "data" / "vazez" / "vazez.var";
  }
  void TearDown() override { fs::remove_all(dir_); }

  Strings environment(const Strings& extra = {}) const {
    Strings e{"LANG=C", "HOME=" + (dir_ / "home").string(), "XDG_DATA_HOME=" + (dir_ / "data").string()};
    for (const std::string& setting : extra) {
      const std::string name = setting.substr(0, setting.find('=') + 1);
      std::erase_if(e, [&](const std::string& held) { return held.starts_with(name); });
      e.push_back(setting);
    }
    return e;
  }
  Outcome run(const Strings& args, const std::string& input = "", const Strings& extra_environment = {}) const {
    return run_program(args, environment(extra_environment), input);
  }
  Outcome run_with(const Strings& args, const Streams& streams, const std::string& input = "") const {
    Child child = spawn(args, environment(), streams);
    EXPECT_GT(child.pid, 0) << "cannot start " << VAZEZ_BINARY;
    return finish(child, input);
  }

  fs::path dir_;
  fs::path variables_file_;
};

struct FilterCase {
  std::string name;
  std::string input;
  Strings shown;  // what follows the banner
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

std::vector<FilterCase> filter_cases() {
  std::string first = "10";  // 126 characters, 10 + 62 ones
  for (int i = 0; i < 62; ++i) first += "+1";
  std::string second;  // 74 characters, 37 ones
  for (int i = 0; i < 37; ++i) second += "+1";
  const std::string full = "1" + first;  // 127 characters, all the line buffer holds: 110 + 62 ones
  std::string high_bytes;
  for (int b = 0x80; b <= 0xFF; ++b) high_bytes += static_cast<char>(b);
  const std::string not_window = aligned("not window mode");
  const std::string minus_infty = "-1.797693134862315E+308";
  return {
      {"Sum", "1+2\n", {"1+2", aligned("3")}},
      // A longer line is never cut into pieces that would compute something else.
      {"LongLineIsOneError", first + second + "\n", {first + second, aligned("line too long")}},
      {"LineOf127IsWhole", full + "\n", {full, aligned("172")}},
      {"LineOf128IsTooLong", full + "0\n1\n", {full + "0", aligned("line too long"), "1", aligned("1")}},
      {"CarriageReturnAfterA127CharacterLine", full + "\r\n", {full, aligned("172")}},
      {"LongLineWithCarriageReturns", first + "\r" + second + "\r\n",
       {first + "\r" + second, aligned("line too long")}},
      {"LongLastLineKeepsItsCarriageReturn", first + second + "\r", {first + second + "\r", aligned("line too long")}},
      {"ListCutsNamesToSixteen",
       "PRICE=5\nABCDEFGHIJKLMNOPQRST=2\nBIG=-INFTY\nLIST\n",
       {"PRICE=5", aligned("5"), "ABCDEFGHIJKLMNOPQRST=2", aligned("2"), "BIG=-INFTY", aligned(minus_infty), "LIST",
        list_line("PRICE", "5"), list_line("ABCDEFGHIJKLMNOP", "2"), list_line("BIG", minus_infty)}},
      {"ListKeepsSixteenDigitsInEveryMode",
       "DEFSNG\nX1=1/3\nHEX\nLIST\n",
       {"DEFSNG", "X1=1/3", aligned("0.33333333"), "HEX", "LIST", list_line("X1", "0.3333333333333333")}},
      {"ListLeavesOutZeroNamesAndLetters",
       "LIST\nA=1\nX1=5\nX2=7\nX1=0\nLIST\n",
       {"LIST", "A=1", aligned("1"), "X1=5", aligned("5"), "X2=7", aligned("7"), "X1=0", aligned("0"), "LIST", list_line("X2", "7")}},
      {"WindowCommands", "CLS\nHELP\n?\nhelp\n",
       {"CLS", not_window, "HELP", not_window, "?", not_window, "help", not_window}},
      {"LocateIsSilent", "LOCATE\nLOCATE\n", {"LOCATE", "LOCATE"}},
      {"VazezCommand", "VAZEZ\n",
       {"VAZEZ", aligned("Yes!! I'm  R U K E N version 1.00"), aligned(copyright_text)}},
      {"QuitStopsReading", "1\nQUIT\n2\n", {"1", aligned("1"), "QUIT"}},
      {"ExitStopsReading", "exit\n2\n", {"exit"}},
      {"QuitWithMoreIsNoCommand", "QUIT 1\n2\n", {"QUIT 1", aligned("syntax error"), "2", aligned("2")}},
      {"HexAndDec", "HEX\n255\n-1\n2^32+5\nDEC\n255\n",
       {"HEX", "255", aligned("0xFF"), "-1", aligned("0xFFFFFFFF"), "2^32+5", aligned("0x5"), "DEC", "255", aligned("255")}},
      {"DefsngAndDefdbl", "DEFSNG\n1/3\n1E20\nDEFDBL\n1/3\n",
       {"DEFSNG", "1/3", aligned("0.33333333"), "1E20", aligned("1E+020"), "DEFDBL", "1/3", aligned("0.3333333333333333")}},
      {"AngleModeFromTheNextLine", "DEG\nSIN 30\nRAD\nSIN 30\n",
       {"DEG", "SIN 30", aligned("0.5"), "RAD", "SIN 30", aligned("-0.9880316240928618")}},
      {"CompileErrorsThenTheNextLine", "1+\n)\n2\n",
       {"1+", aligned("syntax error"), ")", aligned("exstra right bracket"), "2", aligned("2")}},
      {"RunTimeErrorThenTheNextLine", "1/0\n3\n", {"1/0", aligned("Divide by zero"), "3", aligned("3")}},
      {"NulByteMakesTheLineAnError", "1\0+2\n\0" "5\n3\n"s,
       {"1\0+2"s, aligned("syntax error"), "\0" "5"s, aligned("syntax error"), "3", aligned("3")}},
      {"BytesAbove7F", "\x80\xFF\n1+\xE9\n", {"\x80\xFF", aligned("syntax error"), "1+\xE9", aligned("syntax error")}},
      {"EveryHighByte", high_bytes.substr(0, 64) + "\n" + high_bytes.substr(64) + "\n",
       {high_bytes.substr(0, 64), aligned("syntax error"), high_bytes.substr(64), aligned("syntax error")}},
      // CR LF ends a line as LF does; a CR anywhere else stays in it.
      {"CarriageReturnBeforeLineFeed", "1+2\r\n4\r\n", {"1+2", aligned("3"), "4", aligned("4")}},
      {"CarriageReturnElsewhere", "1+\r2\n\r\r\n3\r", {"1+\r2", aligned("syntax error"), "\r", aligned("syntax error"), "3\r", aligned("syntax error")}},
      {"ControlCharacters", "\x1B[2J\n\x07\n", {"\x1B[2J", aligned("syntax error"), "\x07", aligned("syntax error")}},
      {"TabsSeparate", "\t1\t+\t2\t\n", {"\t1\t+\t2\t", aligned("3")}},
      {"NoFinalLineFeed", "1+2\n3*4", {"1+2", aligned("3"), "3*4", aligned("12")}},
      {"EmptyInput", "", {}},
      {"EmptyAndBlankLines", "\n   \n", {"", "   "}},
  };
}

class EndToEndFilter : public EndToEnd, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(EndToEndFilter, EchoesEachLineAndShowsItsResult) {
  const Outcome r = run({"/F"}, GetParam().input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner() + lines(GetParam().shown));
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Lines, EndToEndFilter, ::testing::ValuesIn(filter_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

struct CommandLineCase {
  Strings args;
  std::string out;
  int status = 0;  // 1 when the expression failed, so that a script can tell
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a.substr(0, 20) << ' ';
}

// "1+1+...+1" of `ones` ones.
std::string sum_of_ones(int ones) {
  std::string text = "1";
  for (int i = 1; i < ones; ++i) text += "+1";
  return text;
}

const CommandLineCase kCommandLineCases[] = {
    {{"/D", "/P", "2*SIN", "30"}, "1\n"},
    // Everything after /P is the expression: 255 /OH, OH a new variable of value 0.
    {{"/P", "255", "/OH"}, "Divide by zero\n", 1},
    {{"/P"}, ""},
    {{"1", "/P", "2", "+", "3"}, "5\n"},
    {{"/OH", "/P", "255"}, "0xFF\n"},
    {{"/F", "/P", "1+1"}, "2\n"},
    {{"/P", "/F", "1"}, "syntax error\n", 1},
    {{"/P", "/?"}, "syntax error\n", 1},
    {{"/P", "1+"}, "syntax error\n", 1},
    {{"/P", "1E400"}, "constant too big\n", 1},
    {{"/P", "QUIT"}, ""},
    {{"/P", "LOCATE"}, ""},
    {{"/P", "CLS"}, "not window mode\n", 1},
    {{"/P", "VAZEZ"}, "Yes!! I'm  R U K E N version 1.00\n"s + std::string(copyright_text) + "\n"},
    {{"/P", "X1=1", "LIST"}, "syntax error\n", 1},
    {{"/P", "PI"}, "3.141592653589793\n"},
    {{"/P", " "}, ""},
    // The line buffer holds 127 characters; the space after the last word may fall off.
    {{"/P", sum_of_ones(64)}, "64\n"},
    {{"/P", sum_of_ones(62), "+", "1"}, "63\n"},
    {{"/P", sum_of_ones(64) + "0"}, "line too long\n", 1},
    {{"/P", sum_of_ones(201)}, "line too long\n", 1},
    {{"/P", sum_of_ones(63), "+1"}, "line too long\n", 1},
};

class EndToEndCommandLine : public EndToEnd, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(EndToEndCommandLine, ShowsTheResultAsItIs) {
  const Outcome r = run(GetParam().args, "7\n");  // standard input is not read
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, EndToEndCommandLine, ::testing::ValuesIn(kCommandLineCases));

// /? and /! act as soon as they are read; nothing after them counts.
TEST_F(EndToEnd, UsageAndReleaseEndTheProgramAtOnce) {
  struct Case {
    Strings args;
    std::string vazez;  // the environment variable, "-" for none
    std::string out;
  };
  const Case cases[] = {
      {{"/?"}, "-", usage()},
      {{"-?"}, "-", usage()},
      {{"/?", "/F"}, "-", usage()},
      {{"/F", "/?"}, "-", usage()},
      {{"/F"}, "/?", usage()},
      {{"/P", "1"}, "/D /? /F", usage()},
      {{"/?"}, "/F", usage()},
      {{"/!", "/F"}, "-", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vazez + " / " + c.args[0]);
    const Outcome r = run(c.args, "1+2\n", c.vazez == "-" ? Strings{} : Strings{"VAZEZ=" + c.vazez});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(EndToEnd, HelpAndVersionAnswerAsInstalledToolsDo) {
  const std::string version = "vazez 1.00\n"s + std::string(copyright_text) + "\n";
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Usage: vazez")) << help.out;
  EXPECT_TRUE(help.out.ends_with("The help in full is: man vazez\n")) << help.out;
  // Every option on a line of its own, and nothing wider than the terminal.
  for (const char* option : {"/F,", "/P ", "/D,", "/OH,", "/E,", "/V,", "/N,", "/Xnn,", "/Hnn", "/Cnn", "/W,", "/K,",
                             "/?", "/!", "--help", "--version"}) {
    EXPECT_NE(help.out.find("\n  "s + option), std::string::npos) << option;
  }
  for (std::size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LT(end - start, 80U) << help.out.substr(start, end - start);
  }

  struct Case {
    Strings args;
    std::string vazez;  // the environment variable, "-" for none
    std::string out;
  };
  const Case cases[] = {
      {{"--version"}, "-", version},
      {{"/F", "--version", "/?"}, "-", version},  // it ends the program where it stands
      {{"/P", "1"}, "--version", version},
      {{"/P", "--version"}, "-", "0\n"},  // after /P an expression: minus minus the variable VERSION
      {{"--versions", "--helpme", "--", "/P", "1"}, "-", "1\n"},  // other words with two dashes are ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vazez + " / " + c.args[0]);
    const Outcome r = run(c.args, "1+2\n", c.vazez == "-" ? Strings{} : Strings{"VAZEZ=" + c.vazez});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(EndToEnd, EnvironmentVariableGivesOptionsBeforeTheCommandLine) {
  struct Case {
    std::string vazez;
    Strings args;
    std::string input;
    std::string shown;  // after the banner
  };
  const std::string degrees = lines({"SIN 30", aligned("0.5")});
  const std::string radians = lines({"SIN 30", aligned("-0.9880316240928618")});
  const Case cases[] = {
      {"/F /D", {}, "SIN 30\n", degrees},
      {"/F /D", {"/R"}, "SIN 30\n", radians},  // the command line wins
      {"/F /D /R", {}, "SIN 30\n", radians},   // and the last word of a source
      {"  /D  /F ", {}, "SIN 30\n", degrees},  // empty pieces are no options
      {"/F\t/D", {}, "SIN 30\n", radians},     // cut at spaces only: one word, /F
      {"/F /OH", {}, "255\n", lines({"255", aligned("0xFF")})},
      {"/F /OH", {"/OD"}, "255\n", lines({"255", aligned("255")})},
      {"/NF", {"/F"}, "1\n", lines({"1", aligned("1")})},
      // /P does nothing here and the scan goes on.
      {"/P /F", {}, "1+2\n", lines({"1+2", aligned("3")})},
      {"/P 2+2", {"/F"}, "1+2\n", lines({"1+2", aligned("3")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("VAZEZ=" + c.vazez);
    // Each case starts with the built-in modes, not with those the EMS store
    // kept from the case before.
    fs::remove_all(dir_ / "home" / ".local" / "state");
    const Outcome r = run(c.args, c.input, {"VAZEZ=" + c.vazez});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner() + c.shown);
  }
}

// The name of a Shift JIS locale the program can be run under, with the
// LOCPATH it needs; made with localedef in `dir` when the system has none.
std::string shift_jis_locale(const fs::path& dir, std::string& locpath) {
  const auto is_shift_jis = [](const char* name) {
    const locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) return false;
    const std::string_view codeset = nl_langinfo_l(CODESET, l);
    const bool yes = codeset == "SHIFT_JIS" || codeset == "SJIS" || codeset == "CP932" || codeset == "WINDOWS-31J";
    freelocale(l);
    return yes;
  };
  for (const char* name : {"ja_JP.SJIS", "ja_JP.sjis", "ja_JP.Shift_JIS", "ja_JP.CP932"}) {
    if (is_shift_jis(name)) return name;
  }
  const std::string target = (dir / "ja_JP.SJIS").string();
  pid_t pid = -1;
  const char* argv[] = {"localedef", "-c", "-i", "ja_JP", "-f", "SHIFT_JIS", target.c_str(), nullptr};
  const char* envp[] = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char**>(argv), const_cast<char**>(envp));
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "";
  int status = 0;
  // localedef warns that Shift JIS is not ASCII-compatible and fails, but
  // makes the locale all the same.
  waitpid(pid, &status, 0);
  if (!fs::exists(dir / "ja_JP.SJIS" / "LC_CTYPE")) return "";
  locpath = dir.string();
  return "ja_JP.SJIS";
}

std::string to_cp932(const std::string& utf8) {
  const iconv_t converter = iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(utf8.size() * 2, '\0');
  char* in = const_cast<char*>(utf8.data());
  char* to = out.data();
  std::size_t in_left = utf8.size();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(converter, &in, &in_left, &to, &out_left);
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) return "";
  out.resize(out.size() - out_left);
  return out;
}

TEST_F(EndToEnd, UsageInUtf8OutsideShiftJisLocales) {
  for (const char* locale : {"LANG=C", "LC_ALL=POSIX", "LC_ALL=C.UTF-8", "LANG=xx_YY.NOSUCH"}) {
    SCOPED_TRACE(locale);
    const Outcome r = run_program({"/?"}, {locale, "HOME=" + (dir_ / "home").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage());
  }
}

TEST_F(EndToEnd, JapaneseTextsInShiftJisUnderAShiftJisLocale) {
  std::string locpath;
  const std::string locale = shift_jis_locale(dir_, locpath);
  if (locale.empty()) GTEST_SKIP() << "no Shift JIS locale on this machine, and localedef could not make one";
  Strings env = environment({"LANG=" + locale});
  if (!locpath.empty()) {
    env.push_back("LOCPATH=" + locpath);
    // The C library keeps the LOCPATH it parsed for good; a sanitized build
    // must not take that for a leak of the program.
    std::ofstream(dir_ / "lsan.supp") << "leak:__argz_add_sep\n";
    env.push_back("LSAN_OPTIONS=suppressions=" + (dir_ / "lsan.supp").string());
  }
  const std::string expected = to_cp932(usage());
  ASSERT_FALSE(expected.empty());

  const Outcome help = run_program({"/?"}, env);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, expected);
  EXPECT_EQ(help.out.substr(0, 2), "\x83\x7C");  // ポ
  EXPECT_NE(help.out.find("\x8B\x4E\x93\xAE\x95\xFB\x96\x40\x81\x46"), std::string::npos);  // 起動方法：

  // The banner's title too; numbers are read and shown the same in any locale.
  const Outcome filter = run_program({"/F"}, env, "1.5+1\n");
  EXPECT_EQ(filter.status, 0);
  EXPECT_EQ(filter.out, to_cp932(std::string(title_text)) + "\n" + std::string(copyright_text) + "\n" +
                            lines({"1.5+1", aligned("2.5")}));
}

TEST_F(EndToEnd, VariablesFileKeepsVariablesBetweenRuns) {
  Outcome r = run({"/F", "/V"}, "A=3\nPRICE=5\n6*7\n");
  EXPECT_EQ(r.status, 0);
  std::string bytes = read_bytes(variables_file_);
  ASSERT_EQ(bytes.size(), 1824U);
  EXPECT_EQ(bytes.substr(0, 32), "VAZEZ variables' file (type C)\n\x1A");
  EXPECT_EQ(bytes.substr(32, 8), "\0\0\0\0\0\0\x45\x40"s);  // the last result, 42
  EXPECT_EQ(bytes.substr(40, 8), "\0\0\0\0\0\0\x08\x40"s);  // A = 3

  // Commands store no result, so the last result is still the first run's.
  r = run({"/F", "/V"}, "LIST\nCLS\n");
  EXPECT_EQ(r.out, banner() + lines({"LIST", list_line("PRICE", "5"), "CLS", aligned("not window mode")}));
  EXPECT_EQ(read_bytes(variables_file_), bytes);

  r = run({"/F", "/V"}, "A+PRICE\n");
  EXPECT_EQ(r.out, banner() + lines({"A+PRICE", aligned("8")}));
  bytes = read_bytes(variables_file_);
  EXPECT_EQ(bytes.substr(32, 8), "\0\0\0\0\0\0\x20\x40"s);  // 8

  // Without /V, or with /NV after it, the file is neither read nor written.
  const auto written = fs::last_write_time(variables_file_);
  for (const Strings& args : {Strings{"/F"}, Strings{"/F", "/V", "/NV"}}) {
    r = run(args, "A\nA=9\n");
    EXPECT_EQ(r.out, banner() + lines({"A", aligned("0"), "A=9", aligned("9")}));
  }
  EXPECT_EQ(read_bytes(variables_file_), bytes);
  EXPECT_EQ(fs::last_write_time(variables_file_), written);
  EXPECT_EQ(fs::status(variables_file_.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(EndToEnd, VariablesFileNeverChangesTheConstantsAndNeedsItsSignature) {
  ASSERT_EQ(run({"/F", "/V"}, "A=3\n").status, 0);
  std::string bytes = read_bytes(variables_file_);
  ASSERT_EQ(bytes.size(), 1824U);
  bytes.replace(32 + 8 * 27, 8, std::string(8, '\0'));  // PI = 0 in the file
  std::ofstream(variables_file_, std::ios::binary) << bytes;
  Outcome r = run({"/F", "/V"}, "PI\nA\n");
  EXPECT_EQ(r.out, banner() + lines({"PI", aligned("3.141592653589793"), "A", aligned("3")}));

  bytes = read_bytes(variables_file_);
  bytes[29] = 'D';  // a file of another type
  std::ofstream(variables_file_, std::ios::binary) << bytes;
  r = run({"/F", "/V"}, "A\n");
  EXPECT_EQ(r.out, banner() + lines({"A", aligned("0")}));
  EXPECT_EQ(read_bytes(variables_file_).substr(0, 32), "VAZEZ variables' file (type C)\n\x1A");
}

// The run goes on without the file, and says so; a relative HOME counts as none.
TEST_F(EndToEnd, VariablesFileWithNowhereToLiveIsReported) {
  for (const Strings& environment : {Strings{"LANG=C"}, Strings{"LANG=C", "HOME=home", "XDG_DATA_HOME=data"}}) {
    SCOPED_TRACE(environment.back());
    const Outcome r = run_program({"/F", "/V"}, environment, "A=3\nA\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner() + lines({"A=3", aligned("3"), "A", aligned("3")}));
    EXPECT_EQ(r.err, "vazez: variables file: neither XDG_DATA_HOME nor HOME is an absolute directory; not used in this run\n");
  }
  EXPECT_FALSE(fs::exists("home"));  // nothing made under the current directory, the stored state neither
}

// Waits, for 10 s at most, until the program has its break handler and
// sleeps, which it does only while it waits for standard input, or until it
// has ended.
void await_input_wait(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    bool sleeping = false, catches_break = false, ended = true;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("State:")) {
        sleeping = line.find("(sleeping)") != std::string::npos;
        ended = line.find("(zombie)") != std::string::npos;
      }
      if (line.starts_with("SigCgt:")) catches_break = (std::stoull(line.substr(7), nullptr, 16) & (1ULL << (SIGINT - 1))) != 0;
    }
    if ((sleeping && catches_break) || ended) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(EndToEnd, BreakEndsFilterModeAtOnceWithoutSaving) {
  if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "needs /proc to see the program wait";
  Child child = spawn({"/F", "/V"}, environment());
  ASSERT_GT(child.pid, 0);
  await_input_wait(child.pid);
  kill(child.pid, SIGINT);

  const Outcome r = finish(child, "", /*keep_input_open=*/true);

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner());
  EXPECT_FALSE(fs::exists(variables_file_));
}

// Input that is not there yet is waited for, also on a descriptor that does
// not block: that is no read error and no end of input.
TEST_F(EndToEnd, NonBlockingInputIsWaitedFor) {
  if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "needs /proc to see the program wait";
  Child child = spawn({"/F"}, environment(), {"", "", /*broken_pipe_ignored=*/false, /*input_non_blocking=*/true});
  ASSERT_GT(child.pid, 0);
  await_input_wait(child.pid);
  const Outcome r = finish(child, "1+2\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner() + lines({"1+2", aligned("3")}));
  EXPECT_EQ(r.err, "");
}

// Bad input of any kind gets errors or results, never a crash or a hang.
TEST_F(EndToEnd, AnyInputEndsWithoutACrashOrAHang) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 131 + i / 7) & 0xFF);
  std::string one_long_word(100000, '9');  // a single argument may hold 128 KiB
  one_long_word.replace(0, 2, "/X");
  std::string long_environment = "VAZEZ=";
  for (int i = 0; i < 5000; ++i) long_environment += "/D /X99999 \xFF- /";
  long_environment += " /F";
  Strings many_words{"/P"};
  for (int i = 0; i < 20000; ++i) many_words.push_back("+1");

  struct Case {
    const char* name;
    Strings args;
    std::string input;
    Strings environment;
    int status = 0;
  };
  const Case cases[] = {
      {"every byte on standard input", {"/F"}, bytes, {}},
      {"one line of a megabyte", {"/F"}, std::string(1 << 20, '('), {}},
      {"a very long option word", {"/F", one_long_word}, "1\n", {}},
      {"a very long environment value", {}, "1\n", {long_environment}},
      {"a very long argument list", many_words, "", {}, 1},  // too long an expression
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args, c.input, c.environment);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.empty() || r.out.back() == '\n');
    EXPECT_EQ(r.err, "");
  }
}

// A failed read or write is named on standard error and ends the run with 1,
// in filter mode too; a descriptor that was closed counts as failed.
TEST_F(EndToEnd, FailedInputOrOutputIsReported) {
  const auto message = [](const char* stream, int error) {
    return "vazez: standard "s + stream + ": " + std::strerror(error) + "\n";
  };
  struct Case {
    const char* name;
    Strings args;
    Streams streams;
    std::string out;
    int status;
    std::string err;
  };
  const std::string dir = dir_.string();
  const Case cases[] = {
      {"filter mode to a full device", {"/F"}, {"", "/dev/full"}, "", 1, message("output", ENOSPC)},
      {"command-line mode to a full device", {"/P", "1+1"}, {"", "/dev/full"}, "", 1, message("output", ENOSPC)},
      {"filter mode, output closed", {"/F"}, {"", kClosed}, "", 1, message("output", EBADF)},
      {"command-line mode, output closed", {"/P", "1+1"}, {"", kClosed}, "", 1, message("output", EBADF)},
      {"command-line mode writing nothing, output closed", {"/P", "QUIT"}, {"", kClosed}, "", 0, ""},
      {"usage text to a full device", {"/?"}, {"", "/dev/full"}, "", 1, message("output", ENOSPC)},
      {"--help, output closed", {"--help"}, {"", kClosed}, "", 1, message("output", EBADF)},
      {"filter mode, input a directory", {"/F"}, {dir, ""}, banner(), 1, message("input", EISDIR)},
      {"filter mode, input closed", {"/F"}, {kClosed, ""}, banner(), 1, message("input", EBADF)},
      {"command-line mode, input a directory", {"/P", "1+1"}, {dir, ""}, "2\n", 0, ""},
      {"command-line mode, input closed", {"/P", "1+1"}, {kClosed, ""}, "2\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run_with(c.args, c.streams, c.streams.input.empty() ? "1+1\n" : "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// A reader that goes away ends filter mode as it ends any filter: by
// SIGPIPE, or, where that is ignored, by a failed write.
TEST_F(EndToEnd, ClosedPipeEndsFilterMode) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as a shell leaves it");
    Child child = spawn({"/F"}, environment(), {"", "", /*broken_pipe_ignored=*/ignored});
    ASSERT_GT(child.pid, 0);
    child.output = (close(child.output), -1);
    const Outcome r = finish(child, "1+1\n");
    EXPECT_EQ(r.status, ignored ? 1 : 128 + SIGPIPE);
    EXPECT_EQ(r.err, ignored ? "vazez: standard output: "s + std::strerror(EPIPE) + "\n" : "");
  }
}

// Read from a file, the input comes in blocks of 64 KiB: a line may begin in
// one block and end in the next, its CR the last byte of the first.
TEST_F(EndToEnd, LinesAcrossInputBlocks) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::string input, expected = banner();
  while (input.size() + 4 < kBlock) {
    input += "1\n";
    expected += lines({"1", aligned("1")});
  }
  input += "1+2\r\n";  // the CR ends the first block
  expected += lines({"1+2", aligned("3")});
  const std::string long_line(2 * kBlock - 1 - input.size(), '7');
  input += long_line + "\r\n";  // the CR ends the second block
  expected += lines({long_line, aligned("line too long")});
  input += "2*3";
  expected += lines({"2*3", aligned("6")});
  ASSERT_EQ(input.find('\r'), kBlock - 1);
  ASSERT_EQ(input.rfind('\r'), 2 * kBlock - 1);
  std::ofstream(dir_ / "input", std::ios::binary) << input;

  const Outcome r = run_with({"/F"}, {(dir_ / "input").string(), ""});
  EXPECT_EQ(r.status, 0);
  // Told by the first difference: a diff of texts this long takes gigabytes.
  const auto differ = std::mismatch(r.out.begin(), r.out.end(), expected.begin(), expected.end()).first;
  EXPECT_TRUE(r.out == expected) << "output of " << r.out.size() << " bytes, " << expected.size()
                                 << " expected; first difference at byte " << differ - r.out.begin() << ": "
                                 << r.out.substr(static_cast<std::size_t>(differ - r.out.begin()), 60);
  EXPECT_EQ(r.err, "");
}

// What the pseudo-terminal's master has received, read until `done` says
// it is complete or the time is up.
std::string read_terminal(int master, std::string text, const std::function<bool(const std::string&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done(text) && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Typed at a terminal, a line is on the screen already: filter mode shows
// only its result, and each result before it waits for the next line.
TEST_F(EndToEnd, TerminalInputIsNotEchoedAgain) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  Child child = spawn({"/F"}, environment(), {terminal, terminal});
  ASSERT_GT(child.pid, 0);
  const auto on_terminal = [](std::string text) {  // as the terminal shows a text: CR LF ends each line
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
    return text;
  };
  const auto ends_with = [](const std::string& end) {
    return [end](const std::string& text) { return text.ends_with(end); };
  };
  std::string shown = read_terminal(master, "", ends_with(on_terminal(banner())));
  for (const char* line : {"1+2", "2*3"}) {
    const std::string typed = line + "\n"s;
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    shown = read_terminal(master, shown, ends_with("\r\n" + aligned(line == "1+2"s ? "3" : "6") + "\r\n"));
  }
  ASSERT_EQ(write(master, "\x04", 1), 1);  // end of input
  const Outcome r = finish(child, "");
  close(master);

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shown, on_terminal(banner() + lines({"1+2", aligned("3"), "2*3", aligned("6")})));
}

}  // namespace
}  // namespace vazez
