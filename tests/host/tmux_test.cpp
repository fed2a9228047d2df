// The program in a real terminal: each test starts a tmux server of its own,
// runs window mode in its pane, types with send-keys and reads the pane back
// with capture-pane.
//
// The pane runs a script that prints what a test put into the file "fill"
// and then two known lines, waits for the test's
// "go", runs the program, writes its exit status to a file and then waits
// again before it starts an interactive shell, so that the pane can be
// compared with what it showed before the program started. The script's own
// report of a signal that ended the program goes nowhere, for the same reason.
// Or the script starts the interactive shell at once, for job control.
#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pane_text.h"
#include "tests/support/process.h"
#include "tests/support/receiver.h"

namespace vazez {
namespace {

namespace fs = std::filesystem;
using process::Clock;
using process::kPatience;
using process::Output;
using process::Receiver;
using process::run;
using process::Strings;
using pane_text::decode_lines;
using pane_text::find_frame;
using pane_text::Frame;

constexpr const char* kPaneScript = R"(ulimit -c 0
export HOME="$PWD/home" XDG_DATA_HOME="$PWD/data" XDG_CONFIG_HOME="$PWD/config" XDG_RUNTIME_DIR="$PWD/run"
export LC_ALL=C.UTF-8 V="$1"
unset VAZEZ XDG_STATE_HOME
[ -f fill ] && cat fill
printf 'vazez in a tmux pane\nprice 1234.5\n'
[ "$2" = shell ] && PS1='sh>' exec sh -i
shift 2
tmux wait-for go
exec 3>&2 2>/dev/null
sh -c 'exec env "$@" 2>&3' sh "$@"
echo $? > status.part && mv status.part status
tmux wait-for shell
exec 2>&3
PS1='sh>' exec sh -i
)";

// What the pane's script runs: env's arguments, settings of the environment
// first, then the program and its options.
const Strings kWithoutState{VAZEZ_BINARY, "/NE"};

class Tmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    std::string pattern = (fs::temp_directory_path() / "vazez-tmux-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    for (const char* d : {"home", "data", "config", "run"}) fs::create_directory(dir_ / d);
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(dir_ / "pane.sh") << kPaneScript;
    socket_ = (dir_ / "tmux").string();
  }

  void TearDown() override {
    if (dir_.empty()) return;
    if (server_) run({"tmux", "-S", socket_, "kill-server"});
    fs::remove_all(dir_);
  }

  // A pane of the given size, showing the script's two lines, and with
  // `shell` the prompt of an interactive shell; else `program` runs on "go".
  void open_pane(int columns = 80, int rows = 25, bool shell = false, const Strings& program = kWithoutState) {
    std::string command =
        "cd '" + dir_.string() + "' && exec sh pane.sh '" VAZEZ_BINARY "' " + (shell ? "shell" : "run");
    for (const std::string& word : program) command += " '" + word + "'";
    const Output r =
        tmux({"new-session", "-d", "-s", "vz", "-x", std::to_string(columns), "-y", std::to_string(rows), command});
    ASSERT_EQ(r.status, 0) << r.out;
    server_ = true;
    const std::string ready = shell ? "price 1234.5\nsh>" : "price 1234.5\n";
    ASSERT_TRUE(
        wait_until([&](const std::string& pane) { return pane.find(ready) != std::string::npos; }, "the pane script"));
    before_ = capture();
    before_cursor_ = display("#{cursor_x},#{cursor_y}");
    before_termios_ = pane_termios();
  }

  // A new pane of 80 x 25 for one more run of the program, in the same
  // home, state and runtime directories.
  // A server of its own too: one just told to end may still hold the socket.
  void open_new_pane(const Strings& program) {
    tmux({"kill-server"});
    server_ = false;
    socket_ = (dir_ / ("tmux" + std::to_string(++servers_))).string();
    fs::remove(dir_ / "status");
    open_pane(80, 25, false, program);
  }

  // Lets the script start the program.
  void start_program() {
    tmux({"wait-for", "-S", "go"});
    wait_for_window();
  }

  // `frame_` is where the window is; `opened_` what the pane shows.
  void wait_for_window() {
    ASSERT_TRUE(wait_until([](const std::string& pane) { return find_frame(decode_lines(pane)).has_value(); },
                           "the calculator window"));
    frame_ = *find_frame(decode_lines(capture()));
    opened_ = capture();
  }

  Output tmux(Strings args) {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return run(args);
  }

  std::string capture() { return tmux({"capture-pane", "-p", "-t", "vz"}).out; }
  // A row of the pane with the escape sequences of its colours and attributes.
  std::string styled_row(int row) {
    std::istringstream pane(tmux({"capture-pane", "-p", "-e", "-t", "vz"}).out);
    std::string line;
    for (int r = 0; r <= row && std::getline(pane, line); ++r) {
    }
    return line;
  }
  std::vector<std::u32string> lines() { return decode_lines(capture()); }
  std::string display(const std::string& format) {
    std::string out = tmux({"display-message", "-p", "-t", "vz", format}).out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // tmux key names: Enter, Up, C-x, F11 ...
  void keys(const Strings& names) {
    Strings args{"send-keys", "-t", "vz"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
  }
  void type(const std::string& text) { tmux({"send-keys", "-t", "vz", "-l", text}); }

  // Polls the pane until `done` holds; a failure shows the pane.
  bool wait_until(const std::function<bool(const std::string&)>& done, const std::string& what) {
    std::string pane;
    if (pane_text::poll_text([this] { return capture(); }, done, pane)) return true;
    ADD_FAILURE() << "timed out waiting for " << what << "; the pane shows:\n" << pane;
    return false;
  }

  bool wait_for_format(const std::string& format, const std::string& value) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      if (display(format) == value) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << format << " is " << display(format) << ", not " << value << "; the pane shows:\n" << capture();
    return false;
  }

  // The text between the frame's sides on a row of the window.
  std::u32string inner(const std::vector<std::u32string>& screen, int row) const {
    const auto& line = screen[static_cast<std::size_t>(row)];
    if (line.size() <= static_cast<std::size_t>(frame_.right)) return U"(row too short)";
    return line.substr(static_cast<std::size_t>(frame_.left + 1),
                       static_cast<std::size_t>(frame_.right - frame_.left - 1));
  }
  bool row_is(int row, const std::u32string& text) {
    return wait_until(
        [&](const std::string& pane) {
          const auto screen = decode_lines(pane);
          return static_cast<std::size_t>(row) < screen.size() && inner(screen, row) == text;
        },
        "window row " + std::to_string(row));
  }
  // The text as the window shows it on an input line, and right-aligned as a result.
  std::u32string input_row(const std::u32string& text) const {
    return U" " + text + std::u32string(static_cast<std::size_t>(frame_.right - frame_.left - 2) - text.size(), U' ');
  }
  std::u32string result_row(const std::u32string& text) const {
    return std::u32string(static_cast<std::size_t>(frame_.right - frame_.left - 2) - text.size(), U' ') + text + U" ";
  }

  bool frame_is(const Frame& expected) {
    return wait_until([&](const std::string& pane) { return find_frame(decode_lines(pane)) == expected; },
                      "the window at " + (std::ostringstream() << expected).str());
  }

  // The program's exit status once the script has written it.
  int wait_for_exit() {
    const int status = pane_text::poll_status_file(dir_ / "status");
    if (status < 0) ADD_FAILURE() << "the program did not end; the pane shows:\n" << capture();
    return status;
  }

  // The program's process: the child of the pane's shell that runs it.
  pid_t program_pid() {
    const std::string shell = display("#{pane_pid}");
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return -1;
    pid_t found = -1;
    while (const dirent* entry = readdir(proc)) {
      std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (comm) state ppid ...
      const std::size_t close = line.rfind(')');
      if (close == std::string::npos || line.substr(line.find('(') + 1, close - line.find('(') - 1) != "vazez")
        continue;
      std::istringstream rest(line.substr(close + 2));
      std::string state, parent;
      rest >> state >> parent;
      if (parent == shell) found = static_cast<pid_t>(std::stoi(entry->d_name));
    }
    closedir(proc);
    return found;
  }

  // The state letter /proc gives a process: R, S, T (stopped) ...
  static char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return '?';
    return line[line.rfind(')') + 2];
  }

  // The line discipline's modes of the pane's terminal, read from outside.
  std::string pane_termios() {
    const std::string tty = display("#{pane_tty}");
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return "cannot open " + tty;
    termios t{};
    const int got = tcgetattr(fd, &t);
    close(fd);
    if (got != 0) return "cannot read the modes of " + tty;
    std::ostringstream modes;
    modes << std::hex << "iflag " << t.c_iflag << " oflag " << t.c_oflag << " cflag " << t.c_cflag << " lflag "
          << t.c_lflag << " icanon " << ((t.c_lflag & ICANON) != 0) << " echo " << ((t.c_lflag & ECHO) != 0);
    return modes.str();
  }

  // The pane shows what it showed before the program, in normal mode. (tmux
  // may still be reading the program's last output.)
  void expect_pane_restored(bool same_text = true) {
    EXPECT_TRUE(wait_for_format("#{alternate_on}", "0"));
    EXPECT_TRUE(wait_for_format("#{cursor_flag}", "1")) << "the cursor is hidden";
    EXPECT_EQ(pane_termios(), before_termios_);
    if (!same_text) return;
    EXPECT_TRUE(wait_until([&](const std::string& pane) { return pane == before_; }, "the pane as it was"));
    EXPECT_EQ(display("#{cursor_x},#{cursor_y}"), before_cursor_);
  }

  // An interactive shell started after the program reads and echoes a line.
  void expect_shell_works() {
    tmux({"wait-for", "-S", "shell"});
    expect_shell_answers();
  }
  // The shell's prompt, on the last line written, then a line typed to it.
  void expect_shell_answers() {
    const auto prompting = [](const std::string& pane) {
      const std::size_t end = pane.find_last_not_of('\n');
      return end != std::string::npos && end >= 3 && pane.compare(end - 3, 4, "\nsh>") == 0;
    };
    ASSERT_TRUE(wait_until(prompting, "the shell's prompt"));
    type("echo $((6*7))");
    keys({"Enter"});
    wait_until([](const std::string& pane) { return pane.find("\nsh>echo $((6*7))\n42\nsh>") != std::string::npos; },
               "the shell's answer");
  }

  fs::path dir_;
  std::string socket_;
  bool server_ = false;
  int servers_ = 0;  // servers started before this one
  std::string before_;
  std::string before_cursor_;
  std::string before_termios_;
  std::string opened_;  // the pane when the window had just opened
  Frame frame_;
};

// The window's place with the default options /X10 /Y4 /H6.
constexpr Frame kDefaultFrame{9, 3, 52, 10};

struct PaneSize {
  int columns, rows;
};

class TmuxSizes : public Tmux, public ::testing::WithParamInterface<PaneSize> {};

TEST_P(TmuxSizes, WindowOpensOverThePaneAndEscLeavesItAsBefore) {
  ASSERT_NO_FATAL_FAILURE(open_pane(GetParam().columns, GetParam().rows));
  ASSERT_NO_FATAL_FAILURE(start_program());
  EXPECT_EQ(frame_, kDefaultFrame);
  EXPECT_EQ(display("#{alternate_on}"), "1");
  const auto screen = lines();
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen[1], U"price 1234.5") << "the pane's contents do not show beneath the window";

  keys({"Escape"});
  EXPECT_EQ(wait_for_exit(), 0);
  expect_pane_restored();
}

// 25 rows; 20 and 30 come through the other text modes; wider and taller panes
// show the 80 columns of the largest mode that fits.
INSTANTIATE_TEST_SUITE_P(Panes, TmuxSizes,
                         ::testing::Values(PaneSize{80, 25}, PaneSize{80, 20}, PaneSize{80, 30}, PaneSize{132, 43}),
                         [](const auto& test) {
                           return std::to_string(test.param.columns) + "x" + std::to_string(test.param.rows);
                         });

TEST_F(Tmux, CalculatesRecallsAndShowsHex) {
  ASSERT_NO_FATAL_FAILURE(open_pane());
  ASSERT_NO_FATAL_FAILURE(start_program());
  type("1+2");
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 1, input_row(U"1+2")));
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"3")));

  keys({"Up"});
  EXPECT_TRUE(row_is(frame_.top + 3, input_row(U"1+2")));
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 4, result_row(U"3")));

  keys({"Home", "C-x"});
  EXPECT_TRUE(wait_until(
      [&](const std::string& pane) {
        return decode_lines(pane)[static_cast<std::size_t>(frame_.top)].find(U" HEX ") != std::u32string::npos;
      },
      "the HEX label"));
  type("255");
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 1, input_row(U"255")));
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"0xFF")));
}

TEST_F(Tmux, HelpKeysShowTheHelpBoxUntilAnyKey) {
  ASSERT_NO_FATAL_FAILURE(open_pane());
  ASSERT_NO_FATAL_FAILURE(start_program());
  for (const char* key : {"F11", "End"}) {
    SCOPED_TRACE(key);
    keys({key});
    EXPECT_TRUE(wait_until([](const std::string& pane) { return pane.find("Hit any key") != std::string::npos; },
                           "the help box"));
    keys({"a"});
    EXPECT_TRUE(wait_until([&](const std::string& pane) { return pane == opened_; }, "the help box to go"));
  }
}

TEST_F(Tmux, RollKeysResizeAndCtrlArrowsMoveTheWindow) {
  ASSERT_NO_FATAL_FAILURE(open_pane());
  ASSERT_NO_FATAL_FAILURE(start_program());
  const Frame at = frame_;
  keys({"NPage"});
  EXPECT_TRUE(frame_is({at.left, at.top, at.right, at.bottom + 1}));
  keys({"PPage"});
  EXPECT_TRUE(frame_is(at));

  struct Move {
    const char* key;
    int dx, dy;  // the direction it moves in
  };
  for (const Move m : {Move{"C-Right", 1, 0}, Move{"C-Left", -1, 0}, Move{"C-Down", 0, 1}, Move{"C-Up", 0, -1}}) {
    SCOPED_TRACE(m.key);
    const std::optional<Frame> from = find_frame(lines());
    ASSERT_TRUE(from.has_value());
    keys({m.key});
    EXPECT_TRUE(wait_until(
        [&](const std::string& pane) {
          const auto to = find_frame(decode_lines(pane));
          const auto sign = [](int d) { return (d > 0) - (d < 0); };
          return to && sign(to->left - from->left) == m.dx && sign(to->top - from->top) == m.dy &&
                 to->right - to->left == from->right - from->left && to->bottom - to->top == from->bottom - from->top;
        },
        "the window to move"));
  }
  // Back where it was, with what was beneath it shown again.
  EXPECT_TRUE(wait_until([&](const std::string& pane) { return pane == opened_; }, "the window back in place"));
}

TEST_F(Tmux, PicksUpANumberPrintedBeforeStart) {
  ASSERT_NO_FATAL_FAILURE(open_pane());
  ASSERT_NO_FATAL_FAILURE(start_program());
  // From the top-left corner to the number's first digit on row 1, column 6.
  keys({"S-Down", "Down", "Right", "Right", "Right", "Right", "Right", "Right", "Enter"});
  keys({"Right", "Right", "Right", "Right", "Right", "Enter"});
  EXPECT_TRUE(row_is(frame_.top + 1, input_row(U"1234.5")));
  type("*2");
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"2469")));
}

// More keys at once than the keyboard buffer holds: none is lost. The line
// takes 127 characters; the key past that rings the terminal's bell, once.
TEST_F(Tmux, ALongPasteArrivesWholeAndTheKeyPastTheLineRingsTheBell) {
  ASSERT_NO_FATAL_FAILURE(open_pane());
  ASSERT_NO_FATAL_FAILURE(start_program());
  const fs::path bells = dir_ / "bells";
  tmux({"set-hook", "-t", "vz", "alert-bell", "run-shell 'echo bell >> \"" + bells.string() + "\"'"});
  const auto rung = [&] {
    std::ifstream in(bells);
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  };

  type(std::string(128, '7'));
  const std::u32string full(static_cast<std::size_t>(frame_.right - frame_.left - 3), U'7');
  for (int row = 1; row <= 3; ++row) EXPECT_TRUE(row_is(frame_.top + row, input_row(full)));
  EXPECT_TRUE(row_is(frame_.top + 4, input_row(std::u32string(127 - 3 * full.size(), U'7'))));
  const auto deadline = Clock::now() + kPatience;
  while (rung() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // Keys typed while the bell sounds are swallowed: ESC until one is taken.
  for (int attempt = 0; attempt < 20 && !fs::exists(dir_ / "status"); ++attempt) {
    keys({"Escape"});
    for (int wait = 0; wait < 25 && !fs::exists(dir_ / "status"); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  EXPECT_EQ(wait_for_exit(), 0);
  EXPECT_EQ(rung(), 1);
}

TEST_F(Tmux, TooSmallPaneIsRefused) {
  ASSERT_NO_FATAL_FAILURE(open_pane(79, 25));
  tmux({"wait-for", "-S", "go"});
  EXPECT_NE(wait_for_exit(), 0);
  // The message on the row below the script's lines, and nothing else drawn.
  std::string expected = before_;
  expected.insert(expected.find("price 1234.5\n") + 13,
                  "vazez: the terminal has 79 x 25 cells; window mode needs at least 80 x 20");
  EXPECT_TRUE(wait_until([&](const std::string& pane) { return pane == expected; }, "the message"));
  EXPECT_EQ(display("#{alternate_on}"), "0");
}

TEST_F(Tmux, ShrinkingShowsANoticeUntilThePaneIsLargeEnough) {
  ASSERT_NO_FATAL_FAILURE(open_pane());
  ASSERT_NO_FATAL_FAILURE(start_program());
  type("1+2");
  EXPECT_TRUE(row_is(frame_.top + 1, input_row(U"1+2")));
  const std::string typed = capture();
  tmux({"resize-window", "-t", "vz", "-x", "60", "-y", "25"});
  EXPECT_TRUE(
      wait_until([](const std::string& pane) { return pane.find("make the terminal larger") != std::string::npos; },
                 "the notice"));
  tmux({"resize-window", "-t", "vz", "-x", "80", "-y", "25"});
  EXPECT_TRUE(wait_until([&](const std::string& pane) { return pane == typed; }, "the window drawn again"));
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"3")));
}

struct Signal {
  int number;
  const char* name;
};

class TmuxSignals : public Tmux, public ::testing::WithParamInterface<Signal> {};

// A signal from outside ends the program, and so do a crash's (sent here
// from outside too); the terminal is as it was.
TEST_P(TmuxSignals, EndingSignalRestoresTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(open_pane());
  ASSERT_NO_FATAL_FAILURE(start_program());
  const pid_t pid = program_pid();
  ASSERT_GT(pid, 0) << "no vazez process under the pane's shell";
  ASSERT_EQ(kill(pid, GetParam().number), 0);
  EXPECT_EQ(wait_for_exit(), 128 + GetParam().number);
  expect_pane_restored();
  expect_shell_works();
}

INSTANTIATE_TEST_SUITE_P(Signals, TmuxSignals,
                         ::testing::Values(Signal{SIGTERM, "TERM"}, Signal{SIGHUP, "HUP"}, Signal{SIGINT, "INT"},
                                           Signal{SIGQUIT, "QUIT"}, Signal{SIGABRT, "ABRT"}, Signal{SIGSEGV, "SEGV"},
                                           Signal{SIGUSR1, "USR1"}, Signal{SIGUSR2, "USR2"}, Signal{SIGALRM, "ALRM"},
                                           Signal{SIGPIPE, "PIPE"}, Signal{SIGVTALRM, "VTALRM"},
                                           Signal{SIGPROF, "PROF"}, Signal{SIGXCPU, "XCPU"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Job control, as a user has it: the program stopped from outside or by
// Ctrl+Z, and brought back with fg in an interactive shell.
class TmuxStops : public Tmux, public ::testing::WithParamInterface<bool> {};

TEST_P(TmuxStops, StopGivesTheTerminalBackAndFgRedraws) {
  const bool by_ctrl_z = GetParam();
  ASSERT_NO_FATAL_FAILURE(open_pane(80, 25, true));
  type("\"$V\" /NE");
  keys({"Enter"});
  ASSERT_NO_FATAL_FAILURE(wait_for_window());
  type("1+2");
  EXPECT_TRUE(row_is(frame_.top + 1, input_row(U"1+2")));
  const std::string typed = capture();
  const pid_t pid = program_pid();
  ASSERT_GT(pid, 0) << "no vazez process under the pane's shell";

  if (by_ctrl_z) {
    keys({"C-z"});
  } else {
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
  }
  EXPECT_TRUE(wait_until([](const std::string& pane) { return pane.find("Stopped") != std::string::npos; },
                         "the shell to see the program stopped"));
  expect_pane_restored(false);

  type("fg");
  keys({"Enter"});
  EXPECT_TRUE(wait_until([&](const std::string& pane) { return pane == typed; }, "the window drawn again"));
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"3")));
  keys({"Escape"});
  expect_shell_answers();
  expect_pane_restored(false);
}

INSTANTIATE_TEST_SUITE_P(Ways, TmuxStops, ::testing::Values(false, true),
                         [](const auto& test) { return std::string(test.param ? "CtrlZ" : "SIGTSTP"); });

// SIGSTOP cannot be seen; what happens to the terminal meanwhile (here: its
// modes made cooked again and other output over the window, as a shell may
// do) is undone when SIGCONT comes.
TEST_F(Tmux, ContinuingAfterSigstopTakesTheTerminalBack) {
  ASSERT_NO_FATAL_FAILURE(open_pane());
  ASSERT_NO_FATAL_FAILURE(start_program());
  type("1+2");
  EXPECT_TRUE(row_is(frame_.top + 1, input_row(U"1+2")));
  const std::string typed = capture();
  const std::string raw_modes = pane_termios();
  const pid_t pid = program_pid();
  ASSERT_GT(pid, 0) << "no vazez process under the pane's shell";

  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(wait_until([&](const std::string&) { return process_state(pid) == 'T'; }, "the program stopped"));
  const int tty = open(display("#{pane_tty}").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  termios modes{};
  ASSERT_EQ(tcgetattr(tty, &modes), 0);
  modes.c_lflag |= ICANON | ECHO | ISIG;
  ASSERT_EQ(tcsetattr(tty, TCSANOW, &modes), 0);
  const std::string other = "\x1b[H\x1b[2Jsomething else";
  ASSERT_EQ(write(tty, other.data(), other.size()), static_cast<ssize_t>(other.size()));
  close(tty);
  ASSERT_TRUE(wait_until([](const std::string& pane) { return pane.find("something else") != std::string::npos; },
                         "the other output"));

  ASSERT_EQ(kill(pid, SIGCONT), 0);
  EXPECT_TRUE(wait_until([&](const std::string& pane) { return pane == typed; }, "the window drawn again"));
  EXPECT_EQ(pane_termios(), raw_modes);
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"3")));
  keys({"Escape"});
  EXPECT_EQ(wait_for_exit(), 0);
  expect_pane_restored(false);
}

// The DOS services of this host behind the program: the EMS state in the
// state directory and the hand-off to vazez-vud.
class TmuxHostDos : public Tmux {
 protected:
  // Runs the program in a new pane to its end; its status.
  int run_to_end(const Strings& program) {
    open_new_pane(program);
    tmux({"wait-for", "-S", "go"});
    return wait_for_exit();
  }
  bool pane_shows(const std::string& text) {
    return wait_until([&](const std::string& pane) { return pane.find(text) != std::string::npos; }, text);
  }
  bool hex_label_shown() {
    return wait_until(
        [&](const std::string& pane) {
          const auto screen = decode_lines(pane);
          const auto top = find_frame(screen);
          return top && screen[static_cast<std::size_t>(top->top)].find(U" HEX ") != std::u32string::npos;
        },
        "the HEX label");
  }

  fs::path pipe() const { return dir_ / "run" / "vazez" / "$$VUD"; }
};

// Everything the window keeps comes back in the next run: history, place,
// size, colour and modes; then /X on the command line moves it all the same.
TEST_F(TmuxHostDos, NextRunsKeepTheWindowStateAndAnExplicitXWins) {
  ASSERT_NO_FATAL_FAILURE(open_pane(80, 25, false, {VAZEZ_BINARY}));
  ASSERT_NO_FATAL_FAILURE(start_program());
  type("1+2");
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"3")));
  keys({"C-x"});
  EXPECT_TRUE(hex_label_shown());
  const std::string hex_title = styled_row(frame_.top);
  keys({"C-c"});
  EXPECT_TRUE(wait_until([&](const std::string&) { return styled_row(frame_.top) != hex_title; }, "a new colour"));
  keys({"NPage", "C-Right", "C-Down"});
  const auto moved_as_asked = [&](const std::string& pane) {
    const auto to = find_frame(decode_lines(pane));
    return to && to->left > frame_.left && to->top > frame_.top && to->right - to->left == frame_.right - frame_.left &&
           to->bottom - to->top == frame_.bottom - frame_.top + 1;
  };
  ASSERT_TRUE(wait_until(moved_as_asked, "the window moved and one row taller"));
  const Frame kept = *find_frame(lines());
  const std::string kept_title = styled_row(kept.top);
  EXPECT_NE(kept_title.find("HEX"), std::string::npos);
  keys({"Escape"});
  ASSERT_EQ(wait_for_exit(), 0);

  ASSERT_NO_FATAL_FAILURE(open_new_pane({VAZEZ_BINARY}));
  ASSERT_NO_FATAL_FAILURE(start_program());
  EXPECT_EQ(frame_, kept);
  EXPECT_EQ(styled_row(frame_.top), kept_title) << "colour and display mode";
  keys({"Up"});
  EXPECT_TRUE(row_is(frame_.top + 1, input_row(U"1+2")));
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"0x3")));
  keys({"Escape"});
  ASSERT_EQ(wait_for_exit(), 0);

  ASSERT_NO_FATAL_FAILURE(open_new_pane({VAZEZ_BINARY, "/X20"}));
  ASSERT_NO_FATAL_FAILURE(start_program());
  EXPECT_EQ(frame_, (Frame{19, kept.top, 19 + kept.right - kept.left, kept.bottom}));
  keys({"Escape"});
  EXPECT_EQ(wait_for_exit(), 0);
}

// /! says what it found: no place for the state, nothing stored, or the
// stored state given back (after which nothing is stored).
TEST_F(TmuxHostDos, ForgetOptionReportsWhatItFound) {
  struct Step {
    Strings program;
    bool window_run;  // a run that stores the state, ended by ESC
    const char* message;
  };
  const Step steps[] = {
      {{"XDG_STATE_HOME=", "HOME=", VAZEZ_BINARY, "/!"}, false, "EMM が見つかりません"},
      {{VAZEZ_BINARY, "/!"}, false, "EMS ハンドルが見つかりません"},
      {{VAZEZ_BINARY}, true, nullptr},
      {{VAZEZ_BINARY, "/!"}, false, "EMS を開放しました"},
      {{VAZEZ_BINARY, "/!"}, false, "EMS ハンドルが見つかりません"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.message != nullptr ? step.message : "a window run");
    if (step.window_run) {
      ASSERT_NO_FATAL_FAILURE(open_new_pane(step.program));
      ASSERT_NO_FATAL_FAILURE(start_program());
      keys({"Escape"});
      ASSERT_EQ(wait_for_exit(), 0);
      continue;
    }
    EXPECT_EQ(run_to_end(step.program), 0);
    // The message alone, on the line after the script's.
    EXPECT_TRUE(pane_shows(std::string("price 1234.5\n") + step.message + "\n"));
  }
}

// Saves that fail at the end of window mode are said where the user sees
// them: on the terminal given back, not on the screen that was left.
TEST_F(TmuxHostDos, FailedSavesAreSaidAfterTheWindow) {
  ASSERT_NO_FATAL_FAILURE(open_pane(80, 25, false, {"sh", "-c", "ulimit -f 1 && exec \"$0\" /V", VAZEZ_BINARY}));
  ASSERT_NO_FATAL_FAILURE(start_program());
  type("A=7");
  keys({"Enter", "Escape"});
  EXPECT_EQ(wait_for_exit(), 1);
  const std::string pane = tmux({"capture-pane", "-p", "-J", "-t", "vz"}).out;
  for (const std::string file : {"home/.local/state/vazez/vadEVIZO", "data/vazez/vazez.var"}) {
    EXPECT_NE(pane.find("vazez: " + (dir_ / file).string() + ": not saved: File too large\n"), std::string::npos) << pane;
  }
}

TEST_F(TmuxHostDos, ShiftEscHandsExactlyTheResultToAListeningReceiver) {
  Receiver receiver(dir_ / "run", dir_ / "received", {"--once"});
  ASSERT_TRUE(receiver.wait_for_pipe());
  ASSERT_NO_FATAL_FAILURE(open_pane(80, 25, false, {VAZEZ_BINARY, "/NE", "/W"}));
  ASSERT_NO_FATAL_FAILURE(start_program());
  type("1/4");
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"0.25")));
  keys({"S-F12"});
  EXPECT_EQ(wait_for_exit(), 0);
  const Output received = receiver.finish();
  EXPECT_EQ(received.status, 0) << received.err;
  EXPECT_EQ(receiver.printed(), "0.25\n");
  expect_pane_restored();
}

struct NoReceiver {
  const char* name;
  void (*prepare)(const fs::path& pipe);
};

class TmuxNoReceiver : public TmuxHostDos, public ::testing::WithParamInterface<NoReceiver> {};

// Nobody listening: SHIFT+ESC ends the program as ESC does, at once, and a
// file that only has the pipe's name is left as it was.
TEST_P(TmuxNoReceiver, ShiftEscEndsAtOnce) {
  fs::create_directory(pipe().parent_path());
  fs::permissions(pipe().parent_path(), fs::perms::owner_all, fs::perm_options::replace);
  GetParam().prepare(pipe());
  ASSERT_NO_FATAL_FAILURE(open_pane(80, 25, false, {VAZEZ_BINARY, "/NE", "/W"}));
  ASSERT_NO_FATAL_FAILURE(start_program());
  type("1/4");
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"0.25")));
  const auto pressed = Clock::now();
  keys({"S-F12"});
  EXPECT_EQ(wait_for_exit(), 0);
  EXPECT_LT(Clock::now() - pressed, std::chrono::seconds(3));
  expect_pane_restored();
  if (fs::is_regular_file(pipe())) {
    std::ifstream in(pipe());
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "not a pipe");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, TmuxNoReceiver,
    ::testing::Values(NoReceiver{"NoPipe", [](const fs::path&) {}},
                      NoReceiver{"PipeNobodyReads", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
                      NoReceiver{"RegularFile", [](const fs::path& p) { std::ofstream(p) << "not a pipe\n"; }}),
    [](const auto& test) { return std::string(test.param.name); });

// --- terminals of every size, type and locale -----------------------------------

// Rows of the text planes in a pane of `rows`: the largest PC-98 mode that fits.
int plane_rows(int rows) { return rows >= 30 ? 30 : rows >= 25 ? 25 : 20; }

// A fill of `rows` lines, each one column short of the pane and all different.
std::string numbered_lines(int columns, int rows) {
  std::string fill;
  for (int r = 0; r < rows; ++r) {
    std::string line = "row " + std::to_string(r) + " ";
    for (int c = static_cast<int>(line.size()); c < columns - 1; ++c) line += static_cast<char>('a' + (c + r) % 26);
    fill += line + "\n";
  }
  return fill;
}

class TmuxWide : public Tmux, public ::testing::WithParamInterface<PaneSize> {};

// What the pane showed right of column 80 and below the planes stays while
// the window is open, and the window moves within the planes only.
TEST_P(TmuxWide, CellsBeyondThePlanesKeepWhatThePaneShowed) {
  const auto [columns, rows] = GetParam();
  std::ofstream(dir_ / "fill") << numbered_lines(columns, rows - 3);
  ASSERT_NO_FATAL_FAILURE(open_pane(columns, rows));
  ASSERT_NO_FATAL_FAILURE(start_program());
  const auto was = decode_lines(before_);
  const int planes = plane_rows(rows);
  const auto beyond = [&](const std::string& pane) {
    const auto now = decode_lines(pane);
    for (std::size_t r = 0; r < was.size(); ++r) {
      const std::u32string shown = r < now.size() ? now[r] : U"";
      const std::size_t from = static_cast<int>(r) < planes ? 80 : 0;
      if ((shown.size() > from ? shown.substr(from) : U"") != (was[r].size() > from ? was[r].substr(from) : U""))
        return false;
    }
    return true;
  };
  EXPECT_TRUE(wait_until(beyond, "the cells beyond the planes as before"));
  keys({"C-Right", "C-Right", "C-Down", "NPage"});
  EXPECT_TRUE(frame_is({frame_.left + 4, frame_.top + 1, frame_.right + 4, frame_.bottom + 2}));
  EXPECT_TRUE(beyond(capture()));
  keys({"Escape"});
  EXPECT_EQ(wait_for_exit(), 0);
  expect_pane_restored();
}

INSTANTIATE_TEST_SUITE_P(Panes, TmuxWide, ::testing::Values(PaneSize{132, 43}, PaneSize{100, 25}, PaneSize{80, 40}),
                         [](const auto& test) {
                           return std::to_string(test.param.columns) + "x" + std::to_string(test.param.rows);
                         });

// A pane shorter than the planes shows the window where it sits, the help
// box while it is open, and during pick-up the pick-up cursor; at its full
// size again the screen is as before.
TEST_F(Tmux, ShorterPaneFollowsTheWindowTheHelpBoxAndThePickUpCursor) {
  ASSERT_NO_FATAL_FAILURE(open_pane(80, 30));
  ASSERT_NO_FATAL_FAILURE(start_program());
  for (int down = 0; down < 18; ++down) keys({"C-Down"});
  const Frame low{frame_.left, 21, frame_.right, 28};  // on the lowest rows the window may take
  ASSERT_TRUE(frame_is(low));
  type("1+2");
  frame_ = low;
  ASSERT_TRUE(row_is(low.top + 1, input_row(U"1+2")));
  const std::string typed = capture();

  tmux({"resize-window", "-t", "vz", "-x", "80", "-y", "20"});
  const Frame shifted{low.left, low.top - 9, low.right, low.bottom - 9};  // its bottom frame on the last row
  EXPECT_TRUE(frame_is(shifted));
  keys({"F11"});  // the help box takes rows 4 to 17
  EXPECT_TRUE(wait_until(
      [](const std::string& pane) {
        const auto screen = decode_lines(pane);
        return screen.size() > 13 && screen[0].find(U"╭────") != std::u32string::npos &&
               screen[13].find(U"Hit any key") != std::u32string::npos;
      },
      "the whole help box"));
  keys({"a"});
  EXPECT_TRUE(frame_is(shifted));
  keys({"S-Down"});  // the pick-up cursor starts in the top-left corner
  EXPECT_TRUE(wait_until([](const std::string& pane) { return pane.rfind("vazez in a tmux pane\n", 0) == 0; },
                         "the top rows"));
  keys({"Escape"});
  EXPECT_TRUE(frame_is(shifted));

  tmux({"resize-window", "-t", "vz", "-x", "80", "-y", "30"});
  EXPECT_TRUE(wait_until([&](const std::string& pane) { return pane == typed; }, "the whole screen again"));
  keys({"Enter"});
  EXPECT_TRUE(row_is(low.top + 2, result_row(U"3")));
}

// Sizes change faster than frames: twenty shrink-grow pairs across the
// smallest size, 0 to 30 ms apart, end in the screen as it was, every time.
// The pane shrinks through the window, so that what it loses must be drawn again.
TEST_F(Tmux, ResizeBurstsEndInACorrectScreen) {
  ASSERT_NO_FATAL_FAILURE(open_pane());
  ASSERT_NO_FATAL_FAILURE(start_program());
  type("1+2");
  ASSERT_TRUE(row_is(frame_.top + 1, input_row(U"1+2")));
  const std::string typed = capture();
  std::mt19937 random(9);
  std::uniform_int_distribution<int> pause_ms(0, 30);
  for (int burst = 0; burst < 5; ++burst) {
    SCOPED_TRACE(burst);
    for (int pair = 0; pair < 20; ++pair) {
      tmux({"resize-window", "-t", "vz", "-x", "40", "-y", "6"});
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
      tmux({"resize-window", "-t", "vz", "-x", "80", "-y", "25"});
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    }
    ASSERT_TRUE(wait_until([&](const std::string& pane) { return pane == typed; }, "the screen as before"));
  }
}

// A terminal type that cannot move the cursor, or that is not known, is
// refused before anything is drawn.
class TmuxRefusedTypes : public Tmux, public ::testing::WithParamInterface<const char*> {};

TEST_P(TmuxRefusedTypes, RefusedNamingTheOtherFrontEnds) {
  ASSERT_NO_FATAL_FAILURE(open_pane(80, 25, false, {std::string("TERM=") + GetParam(), VAZEZ_BINARY, "/NE"}));
  tmux({"wait-for", "-S", "go"});
  EXPECT_EQ(wait_for_exit(), 1);
  EXPECT_TRUE(wait_until(
      [&](const std::string& pane) {
        std::string text = pane;  // the message as one line, however the pane wraps it
        std::erase(text, '\n');
        return pane.rfind(before_.substr(0, before_.find_last_not_of('\n') + 1), 0) == 0 &&
               text.find(std::string("'") + GetParam() + "'") != std::string::npos &&
               text.find("use /F (filter) or /P (command line)") != std::string::npos;
      },
      "the message below what the pane showed"));
  EXPECT_EQ(display("#{alternate_on}"), "0");
  EXPECT_FALSE(find_frame(lines()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Types, TmuxRefusedTypes, ::testing::Values("dumb", "no-such-terminal"),
                         [](const auto& test) { return std::string(test.param[0] == 'd' ? "Dumb" : "Unknown"); });

// Without an alternate screen the program puts back what it drew over and
// leaves the cursor on the last row.
TEST_F(Tmux, WithoutAnAlternateScreenTheEndLeavesTheScreenAsItWas) {
  ASSERT_NO_FATAL_FAILURE(open_pane(80, 25, false, {"TERM=vt100", VAZEZ_BINARY, "/NE"}));
  ASSERT_NO_FATAL_FAILURE(start_program());
  type("1+2");
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"3")));
  keys({"Escape"});
  EXPECT_EQ(wait_for_exit(), 0);
  EXPECT_TRUE(wait_until([&](const std::string& pane) { return pane == before_; }, "the pane as it was"));
  EXPECT_EQ(display("#{cursor_y}"), "24");
  EXPECT_EQ(pane_termios(), before_termios_);
}

// The locales that the C library does not come with.
struct LocaleSource {
  const char* name;
  const char* source;
  const char* charmap;
};
constexpr LocaleSource kMadeLocales[] = {
    {"en_US.ISO-8859-1", "en_US", "ISO-8859-1"},
    {"ja_JP.eucJP", "ja_JP", "EUC-JP"},
    {"ja_JP.SJIS", "ja_JP", "SHIFT_JIS"},
};

// The settings of the environment that run the program in the locale
// `name`, compiled into the test's directory with the C library's own locale
// compiler where it is one of kMadeLocales; nothing when that fails. With
// LOCPATH set the C library's newlocale loses its copy of the path (made by
// __argz_add_sep, which only the C library calls), which LeakSanitizer would
// report at the end of a sanitizer build.
std::optional<Strings> in_test_locale(const fs::path& dir, const std::string& name) {
  const fs::path locales = dir / "locales";
  fs::create_directories(locales);
  for (const LocaleSource& made : kMadeLocales) {
    if (name != made.name) continue;
    // Shift JIS is no superset of ASCII, which the compiler only warns about.
    run({"localedef", "-c", "-i", made.source, "-f", made.charmap, (locales / name).string()});
    if (!fs::exists(locales / name / "LC_CTYPE")) return std::nullopt;
  }
  const fs::path suppressions = dir / "leaks.supp";
  std::ofstream(suppressions) << "leak:__argz_add_sep\n";
  return Strings{"LOCPATH=" + locales.string(), "LC_ALL=" + name, "LANG=" + name,
                 "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions.string()};
}

// Columns of a pane line: a character of East Asian width takes two.
std::u32string by_columns(const std::u32string& line) {
  std::u32string cells;
  for (const char32_t c : line) {
    cells += c;
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60);
    if (wide) cells += c;
  }
  return cells;
}

class TmuxLocales : public Tmux, public ::testing::WithParamInterface<const char*> {
 protected:
  // The window and then the help box over it, by columns.
  std::vector<std::u32string> window_and_help(const Strings& program) {
    open_new_pane(program);
    tmux({"wait-for", "-S", "go"});
    // Not found by its rounded corners, which the line-drawing set lacks.
    wait_until([](const std::string& pane) { return pane.find("VAZEZ ver 1.00") != std::string::npos; },
               "the calculator window");
    std::vector<std::u32string> shown;
    keys({"F11"});
    wait_until([](const std::string& pane) { return pane.find("Hit any key") != std::string::npos; }, "the help box");
    for (const std::u32string& line : lines()) shown.push_back(by_columns(line));
    keys({"a", "Escape"});
    EXPECT_EQ(wait_for_exit(), 0);
    expect_pane_restored();
    return shown;
  }
};

// Outside UTF-8 the frame, the side bars and the help box's arrows come from
// the terminal's line-drawing set, and what the codeset lacks gets a
// placeholder: no cell is blank that shows in UTF-8.
TEST_P(TmuxLocales, NothingThatShowsInUtf8IsBlank) {
  std::optional<Strings> program = in_test_locale(dir_, GetParam());
  if (!program) GTEST_SKIP() << "cannot make the locale " << GetParam();
  program->insert(program->end(), {VAZEZ_BINARY, "/NE"});
  std::ofstream(dir_ / "fill") << "価格 price ½\n";
  const auto utf8 = window_and_help({VAZEZ_BINARY, "/NE"});
  const auto other = window_and_help(*program);
  ASSERT_EQ(other.size(), utf8.size());
  for (std::size_t r = 0; r < utf8.size(); ++r) {
    for (std::size_t c = 0; c < utf8[r].size(); ++c) {
      if (utf8[r][c] == U' ') continue;
      EXPECT_TRUE(c < other[r].size() && other[r][c] != U' ') << "row " << r << ", column " << c << " is blank";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, TmuxLocales, ::testing::Values("C", "xx_YY.UTF-8", "en_US.ISO-8859-1"),
                         [](const auto& test) {
                           const std::string name = test.param;
                           return name == "C" ? std::string("C") : name[0] == 'x' ? "Missing" : "Latin1";
                         });

struct JapaneseLocale {
  const char* name;
  const char* price;  // 価格 in the locale's codeset
};

class TmuxJapanese : public Tmux, public ::testing::WithParamInterface<JapaneseLocale> {};

// tmux reads what a program writes as UTF-8, so the bytes themselves are
// looked at: the Japanese of the pane beneath in the locale's codeset, and
// no UTF-8 anywhere.
TEST_P(TmuxJapanese, JapaneseIsWrittenInTheLocalesCodeset) {
  std::optional<Strings> program = in_test_locale(dir_, GetParam().name);
  if (!program) GTEST_SKIP() << "cannot make the locale " << GetParam().name;
  program->insert(program->end(), {VAZEZ_BINARY, "/NE"});
  std::ofstream(dir_ / "fill") << "価格 1234.5\n";
  ASSERT_NO_FATAL_FAILURE(open_pane(80, 25, false, *program));
  const fs::path written = dir_ / "written";
  tmux({"pipe-pane", "-O", "-t", "vz", "cat > '" + written.string() + "'"});
  tmux({"wait-for", "-S", "go"});
  const auto bytes = [&] {
    std::ifstream in(written, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto deadline = Clock::now() + kPatience;
  while (bytes().find("VAZEZ ver 1.00") == std::string::npos && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  keys({"Escape"});
  EXPECT_EQ(wait_for_exit(), 0);
  const std::string out = bytes();
  EXPECT_NE(out.find("VAZEZ ver 1.00"), std::string::npos);
  EXPECT_NE(out.find(GetParam().price), std::string::npos);
  EXPECT_EQ(out.find("価"), std::string::npos);
  EXPECT_EQ(out.find("─"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Locales, TmuxJapanese,
                         ::testing::Values(JapaneseLocale{"ja_JP.eucJP", "\xB2\xC1\xB3\xCA"},
                                           JapaneseLocale{"ja_JP.SJIS", "\x89\xBF\x8A\x69"}),
                         [](const auto& test) { return std::string(test.param.name[6] == 'e' ? "EucJp" : "ShiftJis"); });

class TmuxEndsAsQuit : public TmuxHostDos, public ::testing::WithParamInterface<Signal> {};

// SIGTERM and SIGHUP end the program as QUIT would: the next run has the
// history (the stored state) and, with /V, the variables.
TEST_P(TmuxEndsAsQuit, TheNextRunHasHistoryAndVariables) {
  const Strings program{VAZEZ_BINARY, "/V"};
  ASSERT_NO_FATAL_FAILURE(open_pane(80, 25, false, program));
  ASSERT_NO_FATAL_FAILURE(start_program());
  type("A=6*7");
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"42")));
  const pid_t pid = program_pid();
  ASSERT_GT(pid, 0) << "no vazez process under the pane's shell";
  ASSERT_EQ(kill(pid, GetParam().number), 0);
  EXPECT_EQ(wait_for_exit(), 128 + GetParam().number);
  expect_pane_restored();

  ASSERT_NO_FATAL_FAILURE(open_new_pane(program));
  ASSERT_NO_FATAL_FAILURE(start_program());
  keys({"Up"});
  EXPECT_TRUE(row_is(frame_.top + 1, input_row(U"A=6*7")));
  keys({"Home"});
  type("A");
  keys({"Enter"});
  EXPECT_TRUE(row_is(frame_.top + 2, result_row(U"42")));
  keys({"Escape"});
  EXPECT_EQ(wait_for_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, TmuxEndsAsQuit, ::testing::Values(Signal{SIGTERM, "TERM"}, Signal{SIGHUP, "HUP"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vazez
