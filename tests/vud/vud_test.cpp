// vazez-vud, the receiver of the hand-off, run as a user runs it: the pipe
// it makes, what it prints for the writers that come, how it ends, and the
// places it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "host/receiver_pipe.h"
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
using process::send;
using process::Strings;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Processor time the process has used, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int k = 3; k < 14; ++k) rest >> field;  // state .. cmajflt
  long user = 0, system = 0;
  rest >> user >> system;
  return user + system;
}

class Vud : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vazez-vud-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    runtime_ = dir_ / "run";
    fs::create_directory(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // vazez-vud run to its end; standard error apart.
  Output vud(const Strings& args) {
    Strings command{"env", "XDG_RUNTIME_DIR=" + runtime_.string(), VAZEZ_VUD_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return run(command, {.separate_errors = true, .started = {}});
  }

  fs::path pipe() const { return runtime_ / "vazez" / "$$VUD"; }

  fs::path dir_, runtime_;
};

TEST_F(Vud, OnceMakesAPrivatePipePrintsOneWritersTextAndRemovesThePipe) {
  Receiver receiver(runtime_, dir_ / "printed", {"--once"});
  ASSERT_TRUE(receiver.wait_for_pipe());
  EXPECT_EQ(mode_of(runtime_ / "vazez"), S_IFDIR | 0700);
  EXPECT_EQ(mode_of(pipe()), S_IFIFO | 0600);
  struct stat st {};
  ASSERT_EQ(lstat(pipe().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());

  // Two writes of one writer make one text.
  ASSERT_TRUE(send(pipe(), {"-12", "34.5E+020"}));
  const Output end = receiver.finish();
  EXPECT_EQ(end.status, 0) << end.err;
  EXPECT_EQ(end.err, "");
  EXPECT_EQ(receiver.printed(), "-1234.5E+020\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(pipe())));
}

class VudSignals : public Vud, public ::testing::WithParamInterface<int> {};

// Without --once it goes on, one line for each writer, sleeping in between,
// until a signal ends it; the pipe goes with it.
TEST_P(VudSignals, PrintsEveryTextOnALineOfItsOwnUntilASignal) {
  Receiver receiver(runtime_, dir_ / "printed", {});
  ASSERT_TRUE(receiver.wait_for_pipe());
  ASSERT_TRUE(send(pipe(), {"0.25"}));
  ASSERT_TRUE(receiver.wait_for_printed("0.25\n")) << receiver.printed();
  ASSERT_TRUE(send(pipe(), {"0xFF"}));
  ASSERT_TRUE(receiver.wait_for_printed("0.25\n0xFF\n")) << receiver.printed();

  const long before = cpu_ticks(receiver.pid());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_LE(cpu_ticks(receiver.pid()) - before, 2) << "it does not sleep while nobody writes";

  ASSERT_EQ(kill(receiver.pid(), GetParam()), 0);
  EXPECT_EQ(receiver.finish().status, 128 + GetParam());
  EXPECT_FALSE(fs::exists(fs::symlink_status(pipe())));
}

INSTANTIATE_TEST_SUITE_P(Signals, VudSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& test) { return std::string(sigabbrev_np(test.param)); });

// A pipe left by a receiver that was killed is taken over, with its mode
// made 0600; while a receiver listens, a second one is refused, and the
// first does not print the empty text of the second one's look.
TEST_F(Vud, TakesOverALeftPipeAndRefusesASecondReceiver) {
  fs::create_directory(runtime_ / "vazez");
  fs::permissions(runtime_ / "vazez", fs::perms::owner_all);
  ASSERT_EQ(mkfifo(pipe().c_str(), 0644), 0);
  Receiver receiver(runtime_, dir_ / "printed", {"--once"});
  ASSERT_TRUE(receiver.wait_for_pipe());
  const auto deadline = Clock::now() + kPatience;
  while (mode_of(pipe()) != (S_IFIFO | 0600) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(mode_of(pipe()), S_IFIFO | 0600);
  // Listening: a writer's open that does not block succeeds.
  int probe = -1;
  while (probe < 0 && Clock::now() < deadline) {
    probe = open(pipe().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(probe, 0);
  close(probe);

  const Output second = vud({"--once"});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("another receiver is listening"), std::string::npos) << second.err;
  EXPECT_EQ(second.out, "");

  ASSERT_TRUE(send(pipe(), {"42"}));
  EXPECT_EQ(receiver.finish().status, 0);
  EXPECT_EQ(receiver.printed(), "42\n");
}

struct Refusal {
  const char* name;
  std::function<bool(const fs::path& runtime)> prepare;  // false: cannot be made here
  const char* reason;  // in the message
};

// Places vazez would not write to are refused, with the reason, and nothing
// is made or removed there.
TEST_F(Vud, RefusesAPlaceVazezWouldNotUse) {
  const auto private_dir = [](const fs::path& d) {
    fs::create_directory(d);
    fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
  };
  const auto with_mode = [](fs::perms mode) {
    return [mode](const fs::path& r) {
      fs::create_directory(r / "vazez");
      fs::permissions(r / "vazez", mode, fs::perm_options::replace);
      return true;
    };
  };
  const Refusal refusals[] = {
      {"open to others", with_mode(fs::perms(0755)), "open to other users"},
      {"the group may enter", with_mode(fs::perms(0710)), "open to other users"},
      {"a link to a private directory",
       [&](const fs::path& r) {
         private_dir(r / "elsewhere");
         fs::create_directory_symlink(r / "elsewhere", r / "vazez");
         return true;
       },
       "is not a directory"},
      {"a file in its place", [](const fs::path& r) { return bool(std::ofstream(r / "vazez") << "x"); },
       "is not a directory"},
      {"a file named $$VUD",
       [&](const fs::path& r) {
         private_dir(r / "vazez");
         return bool(std::ofstream(r / "vazez" / "$$VUD") << "kept");
       },
       "is not a named pipe"},
      {"no runtime directory", [](const fs::path& r) { return fs::remove_all(r) > 0; }, "does not exist"},
      {"another user's",
       [&](const fs::path& r) {
         private_dir(r / "vazez");
         return chown((r / "vazez").c_str(), geteuid() == 0 ? 65534 : 0, static_cast<gid_t>(-1)) == 0;
       },
       "belongs to another user"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    fs::remove_all(runtime_);
    private_dir(runtime_);
    if (!refusal.prepare(runtime_)) {
      std::printf("(not tried here: %s)\n", refusal.name);
      continue;
    }
    const auto listing = [&] {
      std::string names;
      if (!fs::exists(runtime_)) return names;
      for (const auto& e : fs::recursive_directory_iterator(runtime_)) names += e.path().string() + "\n";
      return names;
    };
    const std::string before = listing();
    const Output r = vud({"--once"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(refusal.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(listing(), before);
  }
}

TEST_F(Vud, HelpAndUnknownArguments) {
  const Output help = vud({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vazez-vud [--once] [--tmux]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find(pipe().string()), std::string::npos) << help.out;
  EXPECT_FALSE(fs::exists(runtime_ / "vazez")) << "--help makes nothing";

  const Output wrong = vud({"--twice"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find("unknown argument '--twice'"), std::string::npos) << wrong.err;
  EXPECT_NE(wrong.err.find("usage: vazez-vud"), std::string::npos) << wrong.err;
}

// The calculator and the receiver take the path from the same place.
TEST(ReceiverPipe, PathIsInTheRuntimeDirectoryElseInTmp) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
  const std::string in_tmp = "/tmp/vazez-" + std::to_string(geteuid()) + "/$$VUD";
  struct Case {
    const char* runtime;  // nullptr: unset
    std::string path;
  };
  for (const Case& c : {Case{"/run/user/7", "/run/user/7/vazez/$$VUD"}, Case{"", in_tmp}, Case{nullptr, in_tmp}}) {
    SCOPED_TRACE(c.runtime ? c.runtime : "(unset)");
    if (c.runtime != nullptr) {
      setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_EQ(receiver_pipe_path(), c.path);
  }
  if (old) {
    setenv("XDG_RUNTIME_DIR", old->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace vazez
