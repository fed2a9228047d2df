// The DOS services of this host, against the files, pipes and commands
// behind them, and through the built program.
#include "host/host_dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dos/device_probe.h"
#include "dos/kanji_control.h"
#include "driver/hand_off.h"
#include "tests/support/process.h"

namespace vazez {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The host's services need no screen.
class HostMachine : public HostDos {
 public:
  // One array stands for whichever plane is asked for; these tests look at files, pipes and
  // commands, not at the screen.
  std::uint16_t* text_plane(std::uint16_t) override { return plane_.data(); }
  std::uint8_t bios_work_byte(std::uint16_t) override { return 0; }
  void int18(Registers&, std::span<char>) override {}
  std::uint8_t in_port(std::uint16_t) override { return 0; }
  void out_port(std::uint16_t, std::uint8_t) override {}

 private:
  std::array<std::uint16_t, kPlaneWords> plane_{};
};

// A file that cannot be opened reads as an empty string, so a log that was not written compares
// equal to "".
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Follows links and keeps just the permission bits. The -1 for a missing path equals no mode, so
// comparing with 0700 checks existence too.
int mode_of(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Each test has directories of its own for the state, the receiver and the
// commands, and the environment pointing at them; all is put back after.
class HostDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the first assertion that can end SetUp, because TearDown runs even then and
    // puts back what is listed here.
    for (const char* name : {"XDG_STATE_HOME", "XDG_RUNTIME_DIR", "HOME", "PATH"}) {
      const char* value = std::getenv(name);
      // The value is copied, since a later setenv may invalidate what getenv returned; nullopt
      // keeps an unset variable apart from an empty one.
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    // mkdtemp replaces the X's in place, so the string must be writable and then holds the real
    // name.
    std::string pattern = (fs::temp_directory_path() / "vazez-host-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "home");
    fs::create_directory(dir_ / "runtime");
    fs::create_directory(dir_ / "bin");
    set("HOME", (dir_ / "home").c_str());
    // With this unset the state falls under HOME, which is where state_dir() looks.
    unsetenv("XDG_STATE_HOME");
    set("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str());
    set("PATH", (dir_ / "bin").c_str());
  }
  void TearDown() override {
    // The host a test installed was a local of its body and is gone by now, so the pointer to it
    // is dropped first.
    use_machine(nullptr);
    for (const auto& [name, value] : saved_) set(name.c_str(), value ? value->c_str() : nullptr);
    fs::remove_all(dir_);
  }
  static void set(const char* name, const char* value) {
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }

  fs::path state_dir() const { return dir_ / "home/.local/state/vazez"; }
  fs::path receiver_dir() const { return dir_ / "runtime/vazez"; }
  fs::path receiver() const { return receiver_dir() / "$$VUD"; }

  // The mode is set by a separate chmod because the umask trims what creation asks for; the tests
  // need the exact bits, such as 0701.
  void make_receiver_dir(int mode = 0700) {
    fs::create_directory(receiver_dir());
    chmod(receiver_dir().c_str(), static_cast<mode_t>(mode));
  }

  // A fcitx5-remote that logs its arguments, answers `state` and ends with `status`.
  void fake_fcitx(const std::string& state, int status = 0, bool hangs = false) {
    const fs::path script = dir_ / "bin/fcitx5-remote";
    // The call is logged before any hang or failure, so even a call that is given up is counted:
    // no arguments log [], and -c logs [-c]. Only a call without arguments gets the state as an
    // answer. Paths are absolute because PATH holds nothing but the test's bin, and exec lets the
    // sleep take over the shell's process, so ending that process ends the sleep.
    std::ofstream(script) << "#!/bin/sh\necho \"[$*]\" >> '" << (dir_ / "log").string() << "'\n"
                          << (hangs ? "exec /bin/sleep 5\n" : "") << "[ $# -eq 0 ] && echo " << state << "\nexit " << status
                          << "\n";
    // The stream above was a temporary and is closed by now, so the script is complete before it
    // can be run.
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string fcitx_log() const { return read_bytes(dir_ / "log"); }

  fs::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// One EMS call: the function number goes in AH, hence the shifts at the callers, and the low byte
// is free for an argument. The registers come back as the host left them, with the status in AH
// and a handle in DX.
Registers ems(HostDos& host, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t dx = 0, const char* name = nullptr) {
  Registers r{.ax = ax, .bx = bx, .dx = dx};
  host.int67(r, name);
  return r;
}

TEST_F(HostDosTest, StateDirectoryFollowsTheEnvironment) {
  struct Case {
    const char* xdg_state_home;  // nullptr: unset
    const char* home;
    std::string expected;  // relative to the test's directory; "-": none
  };
  const std::string root = dir_.string();
  // An empty variable counts as unset, and an absolute XDG_STATE_HOME wins over HOME, even where
  // HOME is missing.
  const Case cases[] = {
      {nullptr, "home", "home/.local/state/vazez"},
      {"", "home", "home/.local/state/vazez"},
      {"state", "home", "state/vazez"},
      {"relative/state", "home", "home/.local/state/vazez"},  // a relative one is not used
      {"state", nullptr, "state/vazez"},
      {nullptr, nullptr, "-"},
      {"", "", "-"},
      {"relative", nullptr, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg_state_home ? c.xdg_state_home : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
    // Puts the test's directory before a plain name: "state" becomes root/state. Empty values and
    // those starting with "relative" pass unchanged, as they are the very cases to be tried.
    const auto absolute = [&root](const char* value) -> std::string {
      if (value == nullptr || value[0] == '\0' || std::string(value).starts_with("relative")) return value ? value : "";
      return root + "/" + value;
    };
    const std::string xdg = absolute(c.xdg_state_home), home = absolute(c.home);
    set("XDG_STATE_HOME", c.xdg_state_home ? xdg.c_str() : nullptr);
    set("HOME", c.home ? home.c_str() : nullptr);
    EXPECT_EQ(ems_state_directory(), c.expected == "-" ? "" : root + "/" + c.expected);
  }
  // Looking makes nothing; the first stored page makes each directory on
  // the way, private.
  EXPECT_FALSE(fs::exists(dir_ / "home/.local"));
  set("HOME", (dir_ / "home").c_str());
  unsetenv("XDG_STATE_HOME");
  HostMachine host;
  // The order matters: allocating gives the handle in DX, the name becomes the file's name, and
  // mapping makes the page reachable through the frame.
  const Registers allocated = ems(host, kEmsAllocate << 8, 1);
  ems(host, kEmsSetHandleName, 0, allocated.dx, "vadEVIZO");
  ems(host, kEmsMap << 8, 0, allocated.dx);
  EXPECT_TRUE(host.store_mapped_page());
  EXPECT_FALSE(fs::exists(dir_ / "home/.local"));  // a page nothing was written into
  host.ems_page_frame(HostDos::kEmsFrameSegment)[0] = 'V';
  EXPECT_TRUE(host.store_mapped_page());
  for (const char* made : {"home/.local", "home/.local/state", "home/.local/state/vazez"}) EXPECT_EQ(mode_of(dir_ / made), 0700) << made;
}

TEST_F(HostDosTest, EmsPageOutlivesTheMachineUntilDeallocated) {
  const char* kName = "vadEVIZO";
  const fs::path file = state_dir() / kName;
  {
    // Nothing in this block stores the page by name; the file read after it comes from the machine
    // going out of scope.
    HostMachine first;
    EXPECT_EQ(ems(first, kEmsSearchHandleName, 0, 0, kName).ah(), 0xA0);
    const Registers allocated = ems(first, kEmsAllocate << 8, 1);
    ASSERT_EQ(allocated.ah(), 0);
    EXPECT_EQ(ems(first, kEmsSetHandleName, 0, allocated.dx, kName).ah(), 0);
    EXPECT_FALSE(fs::exists(file));  // written once the page is stored
    ASSERT_EQ(ems(first, kEmsMap << 8, 0, allocated.dx).ah(), 0);
    const Registers frame = ems(first, kEmsPageFrame << 8);
    ASSERT_EQ(frame.ah(), 0);
    const std::span<std::uint8_t> page = first.ems_page_frame(frame.bx);
    ASSERT_EQ(page.size(), kEmsPageSize);
    // The first and last bytes are marked, so a page cut short or shifted shows; the bytes between
    // are expected to be zero, as in a fresh page.
    page[0] = 'V';
    page[kEmsPageSize - 1] = 0x5A;
  }
  std::string expected(kEmsPageSize, '\0');
  expected[0] = 'V';
  expected[kEmsPageSize - 1] = 0x5A;
  EXPECT_EQ(read_bytes(file), expected);
  EXPECT_EQ(mode_of(state_dir()), 0700);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(state_dir()), fs::directory_iterator()), 1);

  HostMachine second;
  // The second machine knows the handle only through the stored file, and finds it by name before
  // it can map it.
  const Registers found = ems(second, kEmsSearchHandleName, 0, 0, kName);
  ASSERT_EQ(found.ah(), 0);
  ASSERT_EQ(ems(second, kEmsMap << 8, 0, found.dx).ah(), 0);
  const std::span<std::uint8_t> page = second.ems_page_frame(ems(second, kEmsPageFrame << 8).bx);
  EXPECT_EQ(std::string(page.begin(), page.end()), expected);
  // Only physical and logical page 0 of a known handle map.
  EXPECT_EQ(ems(second, kEmsMap << 8 | 1, 0, found.dx).ah(), 0x8B);
  // AL is the physical page, BX the logical one and DX the handle. Each call here gets one thing
  // wrong and has its own status: 8Bh for physical page 1, 8Ah for logical page 1, 83h for an
  // unknown handle, 87h for asking for two pages.
  EXPECT_EQ(ems(second, kEmsMap << 8, 1, found.dx).ah(), 0x8A);
  EXPECT_EQ(ems(second, kEmsMap << 8, 0, 99).ah(), 0x83);
  EXPECT_EQ(ems(second, kEmsAllocate << 8, 2).ah(), 0x87);

  EXPECT_EQ(ems(second, kEmsDeallocate << 8, 0, found.dx).ah(), 0);
  EXPECT_FALSE(fs::exists(file));
  // Deallocating also unmaps: the frame is an empty span afterwards, so it must not be indexed
  // without a look at its size.
  EXPECT_TRUE(second.ems_page_frame(HostDos::kEmsFrameSegment).empty());
  EXPECT_EQ(ems(second, kEmsSearchHandleName, 0, 0, kName).ah(), 0xA0);
}

TEST_F(HostDosTest, UnchangedPageIsNotWrittenAgain) {
  // Another calculator's later block is not replaced by a run that did not
  // change the page.
  {
    HostMachine first;
    const Registers allocated = ems(first, kEmsAllocate << 8, 1);
    ems(first, kEmsSetHandleName, 0, allocated.dx, "vadEVIZO");
    ems(first, kEmsMap << 8, 0, allocated.dx);
    first.ems_page_frame(HostDos::kEmsFrameSegment)[0] = 'V';
  }
  HostMachine reader;
  const Registers found = ems(reader, kEmsSearchHandleName, 0, 0, "vadEVIZO");
  ems(reader, kEmsMap << 8, 0, found.dx);
  // Replaces the file behind the reader, which has already mapped the old page. Storing without
  // regard to changes would put the old 'V' page back over this.
  std::ofstream(state_dir() / "vadEVIZO", std::ios::binary) << "later";
  reader.store_mapped_page();
  EXPECT_EQ(read_bytes(state_dir() / "vadEVIZO"), "later");
}

TEST_F(HostDosTest, DevicesThatAreNotThere) {
  // No state directory: no EMS manager.
  unsetenv("HOME");
  HostMachine host;
  // is_character_device and hand_off_result take no host, so they reach this one through the
  // installed pointer.
  use_machine(&host);
  EXPECT_FALSE(is_character_device("EMMXXXX0"));
  EXPECT_NE(ems(host, kEmsSearchHandleName, 0, 0, "vadEVIZO").ah(), 0);
  // Other names, and regular files named like the devices, never count.
  make_receiver_dir();
  std::ofstream(receiver()) << "";
  std::ofstream(dir_ / "MS$KANJI") << "";
  std::ofstream(dir_ / "EMMXXXX0") << "";
  const fs::path before = fs::current_path();
  // From here the bare names would open the regular files just made, so a lookup by plain path
  // would be caught. The directory is put back before the test's tree is removed.
  fs::current_path(dir_);
  for (const char* name : {"$$VUD", "MS$KANJI", "NUL", "CON", "EMMXXXX1", "VUD"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(is_character_device(name));
  }
  hand_off_result("0.25");
  fs::current_path(before);
  EXPECT_EQ(read_bytes(receiver()), "");
  // A front end that was not found answers no far call.
  std::array<std::uint8_t, kKanjiBlockSize> block{1};
  EXPECT_EQ(host.call_kanji_entry(HostDos::kKanjiEntry, block, {}), 0xFFFF);
}

TEST_F(HostDosTest, ReceiverDirectoryMustBePrivate) {
  mkfifo(receiver_dir().c_str(), 0600);  // checked below as the directory's name taken by something else
  HostMachine host;
  use_machine(&host);
  EXPECT_FALSE(is_character_device("$$VUD"));
  fs::remove(receiver_dir());
  // Each mode is 0700 with something added for others, down to the single execute bit of 0701; one
  // such bit is enough for a refusal.
  for (const int mode : {0755, 0750, 0701}) {
    SCOPED_TRACE(mode);
    make_receiver_dir(mode);
    // A proper pipe is in place each time, so the directory's mode is the only reason left to
    // refuse it.
    mkfifo(receiver().c_str(), 0600);
    EXPECT_FALSE(is_character_device("$$VUD"));
    fs::remove_all(receiver_dir());
  }
  make_receiver_dir();
  mkfifo(receiver().c_str(), 0600);
  EXPECT_TRUE(is_character_device("$$VUD"));
  // Only root can give the directory away. The mode is still 0700 here, so it is the owner alone
  // that makes the difference.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(receiver_dir().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(is_character_device("$$VUD"));
  }
}

TEST_F(HostDosTest, HandOffWithNoReaderFailsAtOnce) {
  make_receiver_dir();
  ASSERT_EQ(mkfifo(receiver().c_str(), 0600), 0);
  HostMachine host;
  use_machine(&host);
  EXPECT_TRUE(is_character_device("$$VUD"));
  // A plain blocking open of a pipe for writing waits until a reader comes. The time covers both
  // the direct open and the hand-off, so neither may wait.
  const auto start = Clock::now();
  EXPECT_EQ(open_device("$$VUD", kWriteAccess), -1);
  hand_off_result("0.25");
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(HostDosTest, HandOffDeliversExactlyTheText) {
  make_receiver_dir();
  ASSERT_EQ(mkfifo(receiver().c_str(), 0600), 0);
  // Opened before the hand-off so that the pipe has a reader; O_NONBLOCK lets this open succeed
  // while there is no writer yet.
  const int reader = open(receiver().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    HostMachine host;
    use_machine(&host);
    hand_off_result("0xFF");
    use_machine(nullptr);
  }
  std::string received;
  char buffer[64];
  // The loop ends at 0, when no writer is left, or at -1, when the pipe is merely empty, so it
  // cannot block. The exact comparison below also rules out an added newline or terminator.
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_EQ(received, "0xFF");
}

TEST_F(HostDosTest, KanjiFrontEndFollowsFcitx) {
  struct Case {
    std::string name;
    std::string state;
    int status;
    bool hangs;
    // A usable answer brings a second query, then -c to switch off, and at resume the state found
    // before: 1 gives -c again, 2 gives -o. In the other cases one query settles it, and neither
    // suspend nor resume calls again.
    std::string calls;  // fcitx5-remote's arguments, a line a call
  };
  const Case cases[] = {
      {"inactive", "1", 0, false, "[]\n[]\n[-c]\n[-c]\n"},
      {"active", "2", 0, false, "[]\n[]\n[-c]\n[-o]\n"},
      {"no input context", "0", 0, false, "[]\n"},
      {"failing", "2", 1, false, "[]\n"},
      {"unexpected answer", "x", 0, false, "[]\n"},
      {"hanging", "2", 0, true, "[]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_fcitx(c.state, c.status, c.hangs);
    // The script appends, so the calls of the case before must go first.
    fs::remove(dir_ / "log");
    {
      HostMachine host;
      use_machine(&host);
      const auto start = Clock::now();
      suspend_kanji();
      resume_kanji();
      // The hanging script sleeps for 5 seconds, so staying under 3 shows that the call was given
      // up and not waited out.
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
      use_machine(nullptr);
    }
    EXPECT_EQ(fcitx_log(), c.calls);
  }
  // Without fcitx5-remote nothing is there.
  fs::remove(dir_ / "bin/fcitx5-remote");
  HostMachine host;
  use_machine(&host);
  EXPECT_FALSE(is_character_device("MS$KANJI"));
}

// --- the built program ------------------------------------------------------------

struct Outcome {
  std::string out, err;
  // Stays -1 when the program could not be started, which no exit status equals.
  int status = -1;
};

// Runs the program to its end with its three streams on files in `dir`. Files, unlike pipes,
// cannot fill up and stall the program while this side waits. The environment is exactly the one
// given: with just LANG=C there is no HOME either.
Outcome run_vazez(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                  const fs::path& dir, const std::string& input = "") {
  // Written and closed before the start; without input the program meets the end of the file at
  // once.
  std::ofstream(dir / "in") << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, (dir / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv = process::c_strings(args, VAZEZ_BINARY);
  std::vector<char*> envp = process::c_strings(environment);
  Outcome outcome;
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so any value but 0 means there is no process to
  // wait for.
  const int spawned = posix_spawn(&pid, VAZEZ_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return outcome;
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is told as a shell tells it, 128 plus the signal: SIGKILL, 9, gives 137.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = read_bytes(dir / "out");
  outcome.err = read_bytes(dir / "err");
  return outcome;
}

TEST_F(HostDosTest, ReleaseReportsEachOutcome) {
  const std::vector<std::string> with_state{"LANG=C", "XDG_STATE_HOME=" + (dir_ / "state").string()};
  Outcome r = run_vazez({"/!"}, {"LANG=C"}, dir_);
  EXPECT_EQ(r.err, "EMM が見つかりません\n");
  EXPECT_EQ(r.status, 0);
  // The runs build on each other: here a state directory can be named but holds no page, the /F
  // run then stores one, and the last /! removes it.
  r = run_vazez({"/!"}, with_state, dir_);
  EXPECT_EQ(r.err, "EMS ハンドルが見つかりません\n");
  EXPECT_EQ(r.status, 0);
  r = run_vazez({"/F"}, with_state, dir_, "1\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "state/vazez/vadEVIZO"));
  r = run_vazez({"/!"}, with_state, dir_);
  EXPECT_EQ(r.err, "EMS を開放しました\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(fs::exists(dir_ / "state/vazez/vadEVIZO"));
}

// The state directory and its file come with the first save, not before:
// window mode that finds no terminal ends before it has anything to save.
TEST_F(HostDosTest, ARunThatSavesNothingLeavesNothing) {
  const std::vector<std::string> env{"LANG=C", "HOME=" + (dir_ / "home").string()};
  EXPECT_EQ(run_vazez({}, env, dir_).status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "home/.local"));
  EXPECT_EQ(run_vazez({"/P", "1"}, env, dir_).status, 0);
  // The heading is 24 bytes long with its newline; the rest of the page is not compared.
  EXPECT_EQ(read_bytes(state_dir() / "vadEVIZO").substr(0, 24), "VAZEZ EMS AREA (type F)\n");
}

TEST_F(HostDosTest, FilterModeKeepsItsModesFromOneRunToTheNext) {
  const std::vector<std::string> env{"LANG=C", "HOME=" + (dir_ / "home").string(),
                                     "XDG_DATA_HOME=" + (dir_ / "data").string()};
  EXPECT_NE(run_vazez({"/F", "/OH"}, env, dir_, "255\n").out.find("0xFF"), std::string::npos);
  // No /OH this time: the hexadecimal output can only come from what the run before stored.
  EXPECT_NE(run_vazez({"/F"}, env, dir_, "255\n").out.find("0xFF"), std::string::npos);
  // Without EMS the built-in decimal mode.
  EXPECT_EQ(run_vazez({"/F", "/NE"}, env, dir_, "255\n").out.find("0xFF"), std::string::npos);
}

}  // namespace
}  // namespace vazez
