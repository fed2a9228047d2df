/*
 * Starts a helper program with its output on a pipe, collects that output, then waits for the exit
 * status. One deadline, set after the start, covers both the reading and the wait for the exit, so
 * a helper that closes its output but keeps running gains no extra time. A helper still running at
 * the deadline is killed and reaped.
 */
#include "host/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

extern char** environ;

namespace vazez {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTimeLimit = std::chrono::seconds(1);

}  // namespace

bool run_program(const char* const* argv, std::string& output, std::size_t output_limit) {
  output.clear();
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or the read below would never see end of file.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return false;
  }
  const auto deadline = Clock::now() + kTimeLimit;
  const auto left = [deadline] {
    // Rounding up turns a remaining 0.4 ms into 1, so poll does not spin on 0; the floor of 0
    // matters because a negative timeout makes poll wait forever.
    return std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
  };
  for (char buffer[256];;) {
    struct pollfd p {out[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past the limit is still read and dropped, so the helper does not block on a full
    // pipe.
    if (output.size() < output_limit) output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    if (left() == 0) break;
    const struct timespec pause {0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
  kill(pid, SIGKILL);
  // Collects the killed child, which would otherwise stay a zombie.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace vazez
