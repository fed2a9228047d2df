// The calculator in a tmux pop-up over a window of two panes, opened by a
// key as a user opens it. A pop-up needs an attached client: one tmux
// server holds the window, and the pane of a second server is the terminal
// its client runs in, which the test types into and reads back. The
// window's panes run shells that first print a line each.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "host/tmux_window.h"
#include "tests/support/pane_text.h"
#include "tests/support/process.h"
#include "tests/support/receiver.h"

namespace vazez {
namespace {

namespace fs = std::filesystem;
using pane_text::decode_lines;
using pane_text::find_frame;
using pane_text::Frame;
using process::Output;
using process::Receiver;
using process::run;
using process::Strings;

constexpr const char* kPaneScript = R"(export LC_ALL=C.UTF-8 PS1='sh>'
printf '%s\n' "$1"
exec sh -i
)";

constexpr const char* kPopupScript = R"(ulimit -c 0
export HOME="$PWD/home" XDG_DATA_HOME="$PWD/data" XDG_CONFIG_HOME="$PWD/config" XDG_RUNTIME_DIR="$PWD/run"
export LC_ALL=C.UTF-8
unset VAZEZ XDG_STATE_HOME
"$1" /NE /W
echo $? > status.part && mv status.part status
)";

// The window is 80 x 25 (the client's 26 rows less the status line); the
// left pane is 40 columns wide, the border column 40, the right pane 39.
constexpr int kBorderColumn = 40;
constexpr const char* kLeftText = "left pane 7";
constexpr const char* kRightText = "1234.5";
// The window's place with the default options /X10 /Y4 /H6.
constexpr Frame kDefaultFrame{9, 3, 52, 10};

class TmuxPopup : public ::testing::Test {
 protected:
  void SetUp() override {
    const Output version = run({"tmux", "-V"});
    if (version.status != 0) GTEST_SKIP() << "tmux is not installed";
    // "tmux 3.3a", "tmux next-3.6": pop-ups came with 3.2, borderless ones with 3.3.
    const std::string number =
        version.out.substr(std::min(version.out.find_first_of("0123456789"), version.out.size()));
    if (std::strtod(number.c_str(), nullptr) < 3.3) GTEST_SKIP() << "tmux before 3.3 has no borderless pop-ups";
    std::string pattern = (fs::temp_directory_path() / "vazez-popup-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    for (const char* d : {"home", "data", "config", "run"}) fs::create_directory(dir_ / d);
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(dir_ / "pane.sh") << kPaneScript;
    std::ofstream(dir_ / "popup.sh") << kPopupScript;
    inner_ = (dir_ / "inner").string();
    outer_ = (dir_ / "outer").string();

    const std::string in_dir = "cd '" + dir_.string() + "' && exec sh ";
    ASSERT_EQ(inner({"-f", "/dev/null", "new-session", "-d", "-s", "vz", "-x", "80", "-y", "25",
                     in_dir + "pane.sh '" + kLeftText + "'"})
                  .status,
              0);
    started_ = true;
    inner({"set", "-sg", "escape-time", "10"});
    inner({"set", "-g", "status-right", ""});  // no clock: the status line stays as it was
    inner({"split-window", "-h", "-t", "vz", in_dir + "pane.sh '" + kRightText + "'"});
    inner({"select-pane", "-t", "vz.0"});
    // The set-up a user puts in the configuration, on a key of its own.
    inner({"bind-key", "-n", "F10", "run-shell", "-C",
           "display-popup -B -EE -x 0 -y S -w #{window_width} -h #{window_height} \"" + in_dir +
               "popup.sh '" VAZEZ_BINARY "'\""});
    ASSERT_EQ(run({"tmux", "-S", outer_, "-f", "/dev/null", "new-session", "-d", "-s", "outer", "-x", "80", "-y", "26",
                   "env -u TMUX tmux -u -S '" + inner_ + "' attach -t vz"})
                  .status,
              0);
    ASSERT_TRUE(wait_until(
        [](const std::string& view) {
          return view.find(std::string(kLeftText)) != std::string::npos &&
                 view.find(std::string("│") + kRightText) != std::string::npos;
        },
        "the window on the client"));
    ASSERT_TRUE(wait_until([&](const std::string&) { return pane(0).find("\nsh>") != std::string::npos; },
                           "the left pane's prompt"));
    ASSERT_TRUE(wait_until([&](const std::string&) { return pane(1).find("\nsh>") != std::string::npos; },
                           "the right pane's prompt"));
    before_ = view();
    left_before_ = pane(0);
    right_before_ = pane(1);
  }

  void TearDown() override {
    if (dir_.empty()) return;
    run({"tmux", "-S", outer_, "kill-server"});
    if (started_) inner({"kill-server"});
    fs::remove_all(dir_);
  }

  Output inner(Strings args) {
    args.insert(args.begin(), {"tmux", "-S", inner_});
    return run(args);
  }
  // What the client shows: the window's 25 rows, or the pop-up over them, and the status line.
  std::string view() { return run({"tmux", "-S", outer_, "capture-pane", "-p", "-t", "outer"}).out; }
  std::string pane(int index) { return inner({"capture-pane", "-p", "-t", "vz." + std::to_string(index)}).out; }

  // Keys typed on the client's terminal, tmux key names or text.
  void keys(const Strings& names) {
    Strings args{"tmux", "-S", outer_, "send-keys", "-t", "outer"};
    args.insert(args.end(), names.begin(), names.end());
    run(args);
  }
  void type(const std::string& text) { run({"tmux", "-S", outer_, "send-keys", "-t", "outer", "-l", text}); }

  bool wait_until(const std::function<bool(const std::string&)>& done, const std::string& what) {
    std::string shown;
    if (pane_text::poll_text([this] { return view(); }, done, shown)) return true;
    ADD_FAILURE() << "timed out waiting for " << what << "; the client shows:\n" << shown;
    return false;
  }

  // The key bound to the pop-up; `frame_` is where the calculator window is.
  void open_popup() {
    keys({"F10"});
    ASSERT_TRUE(wait_until([](const std::string& v) { return find_frame(decode_lines(v)).has_value(); },
                           "the calculator window"));
    frame_ = *find_frame(decode_lines(view()));
  }

  int wait_for_exit() {
    const int status = pane_text::poll_status_file(dir_ / "status");
    if (status < 0) ADD_FAILURE() << "the calculator did not end; the client shows:\n" << view();
    return status;
  }

  // Window row `row` holds `text`, as an input line shows it or right-aligned as a result.
  bool row_shows(int row, const std::u32string& text, bool result) {
    const auto width = static_cast<std::size_t>(frame_.right - frame_.left - 1);
    const std::u32string pad(width - 1 - text.size(), U' ');
    const std::u32string expected = result ? pad + text + U" " : U" " + text + pad;
    return wait_until(
        [&](const std::string& v) {
          const auto lines = decode_lines(v);
          if (static_cast<std::size_t>(row) >= lines.size()) return false;
          const std::u32string& line = lines[static_cast<std::size_t>(row)];
          return line.size() > static_cast<std::size_t>(frame_.right) &&
                 line.substr(static_cast<std::size_t>(frame_.left + 1), width) == expected;
        },
        "window row " + std::to_string(row));
  }

  fs::path dir_;
  std::string inner_, outer_;
  bool started_ = false;
  std::string before_, left_before_, right_before_;
  Frame frame_;
};

TEST_F(TmuxPopup, ShowsBothPanesAndTheBorderAndEscLeavesThemAsTheyWere) {
  const auto window = decode_lines(before_);
  ASSERT_GE(window.size(), 25u);
  ASSERT_GT(window[0].size(), static_cast<std::size_t>(kBorderColumn));
  ASSERT_EQ(window[0][kBorderColumn], U'│') << "tmux draws no border where the test expects it";

  ASSERT_NO_FATAL_FAILURE(open_popup());
  EXPECT_EQ(frame_, kDefaultFrame);
  // Beneath the calculator window, the pop-up shows the window as the client showed it.
  const auto shown = decode_lines(view());
  ASSERT_GE(shown.size(), 25u);
  for (int row = 0; row < 25; ++row) {
    if (row >= frame_.top && row <= frame_.bottom) continue;
    EXPECT_EQ(shown[static_cast<std::size_t>(row)], window[static_cast<std::size_t>(row)]) << "row " << row;
  }

  keys({"Escape"});
  EXPECT_EQ(wait_for_exit(), 0);
  EXPECT_TRUE(wait_until([&](const std::string& v) { return v == before_; }, "the window as it was"));
  EXPECT_EQ(pane(0), left_before_);
  EXPECT_EQ(pane(1), right_before_);
}

TEST_F(TmuxPopup, PickUpTakesANumberFromThePaneThatIsNotActive) {
  ASSERT_NO_FATAL_FAILURE(open_popup());
  // From the top-left corner to the right pane's first column, then over its six characters.
  Strings to_number{"S-Down", "S-Right"};
  to_number.insert(to_number.end(), 79 - (kBorderColumn + 1), "Left");
  to_number.push_back("Enter");
  keys(to_number);
  keys({"Right", "Right", "Right", "Right", "Right", "Enter"});
  EXPECT_TRUE(row_shows(frame_.top + 1, U"1234.5", false));
  type("*2");
  keys({"Enter"});
  EXPECT_TRUE(row_shows(frame_.top + 2, U"2469", true));
  keys({"Escape"});
  EXPECT_EQ(wait_for_exit(), 0);
}

// The result is negative, so that it would be taken for options if tmux
// were handed it as one.
TEST_F(TmuxPopup, ShiftEscTypesExactlyTheResultIntoTheActivePane) {
  Receiver receiver(dir_ / "run", dir_ / "printed", {"--tmux", "--once"}, {"TMUX=" + inner_ + ",0,0"});
  ASSERT_TRUE(receiver.wait_for_pipe());
  ASSERT_NO_FATAL_FAILURE(open_popup());
  type("1-3.5");
  keys({"Enter"});
  EXPECT_TRUE(row_shows(frame_.top + 2, U"-2.5", true));
  keys({"S-F12"});
  EXPECT_EQ(wait_for_exit(), 0);
  const Output received = receiver.finish();
  EXPECT_EQ(received.status, 0) << received.err;
  EXPECT_EQ(received.err, "");
  EXPECT_EQ(receiver.printed(), "");

  // On the shell's line, not run: no answer and no new prompt.
  std::string expected = left_before_;
  expected.insert(expected.rfind("sh>") + 3, "-2.5");
  EXPECT_TRUE(wait_until([&](const std::string&) { return pane(0) == expected; }, "the result on the shell's line"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pane(0), expected);
  EXPECT_EQ(pane(1), right_before_);
}

// What the receiver is sent goes into the pane as it is, a closing ";"
// too, which tmux would take for the end of its command; a text with a
// control character is not typed: a line feed would run the shell's line.
TEST_F(TmuxPopup, ReceiverTypesTextsAsTheyAreButNoControlCharacter) {
  Receiver receiver(dir_ / "run", dir_ / "printed", {"--tmux"}, {"TMUX=" + inner_ + ",0,0"});
  ASSERT_TRUE(receiver.wait_for_pipe());
  // Each text sent once the one before is through, so that the two do not run together.
  ASSERT_TRUE(process::send(receiver.pipe(), {"-7;"}));
  std::string expected = left_before_;
  expected.insert(expected.rfind("sh>") + 3, "-7;");
  EXPECT_TRUE(wait_until([&](const std::string&) { return pane(0) == expected; }, "the text on the shell's line"));
  ASSERT_TRUE(process::send(receiver.pipe(), {"1\n2"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pane(0), expected);
  ASSERT_EQ(kill(receiver.pid(), SIGTERM), 0);
  EXPECT_EQ(receiver.finish().err, "vazez-vud: a result was not typed: it holds a control character\n");
}

// The window is composed as tmux draws it, whatever the panes hold: rows
// cut or padded to each pane's width by the columns the terminal gives a
// character (in the program's own C locale too), and the borders joined
// where they meet.
TEST(TmuxWindowPicture, PanesAtTheirPlacesWithJoinedBorders) {
  // 12 x 5: a left pane of 5 columns, a right one split into a top of two
  // rows and a bottom one further split in two.
  const PaneLines panes[] = {
      {0, 0, 5, 5, "left pane\n１２\nab\n"},  // cut; full-width digits take two columns each
      {6, 0, 6, 2, "top\n"},                  // fewer rows than it is high
      {6, 3, 2, 2, "１x\nyz\n"},              // a full-width character and no more fits
      {9, 3, 3, 2, "\001bc\xff\n"},           // a control character and a stray byte left out
  };
  const std::string picture = compose_window(12, 5, panes);
  EXPECT_EQ(picture,
            "left │top   \n"
            "１２ │      \n"
            "ab   ├──┬───\n"
            "     │１│bc \n"
            "     │yz│   \n");
}

}  // namespace
}  // namespace vazez
