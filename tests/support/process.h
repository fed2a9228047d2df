// Running the built programs from a test: a program found on PATH, what it
// writes, and its exit status, with a time limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace vazez::process {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// Generous: the sanitizer build under a loaded machine is slow to start.
constexpr auto kPatience = std::chrono::seconds(10);

struct Output {
  int status = -1;  // 128 + the signal's number when one ended it
  std::string out;  // standard output, and standard error unless kept apart
  std::string err;
};

struct RunOptions {
  bool separate_errors = false;       // standard error into Output::err
  std::function<void(pid_t)> started;  // called with the process id once it runs
};

// The words as the null-ended list of C strings that posix_spawn takes,
// after `first` when one is given; the words must outlive the list.
inline std::vector<char*> c_strings(const Strings& words, const char* first = nullptr) {
  std::vector<char*> list;
  if (first != nullptr) list.push_back(const_cast<char*>(first));
  for (const std::string& w : words) list.push_back(const_cast<char*>(w.c_str()));
  list.push_back(nullptr);
  return list;
}

// Runs a program found on PATH and collects what it writes; a program still
// running after kPatience is killed.
inline Output run(const Strings& args, const RunOptions& options = {}) {
  Output result;
  int out[2], err[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (options.separate_errors && pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, options.separate_errors ? err[1] : out[1], STDERR_FILENO);
  std::vector<char*> argv = c_strings(args);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (options.separate_errors) close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    if (options.separate_errors) close(err[0]);
    return result;
  }
  if (options.started) options.started(pid);
  const auto deadline = Clock::now() + kPatience;
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  for (char buffer[4096]; p[0].fd >= 0 || p[1].fd >= 0;) {
    if (Clock::now() > deadline || poll(p, 2, 100) < 0) {
      kill(pid, SIGKILL);
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (p[k].fd < 0 || p[k].revents == 0) continue;
      const ssize_t n = read(p[k].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(p[k].fd);
        p[k].fd = -1;  // poll passes over it
        continue;
      }
      (k == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
    }
  }
  for (const pollfd& q : p) {
    if (q.fd >= 0) close(q.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace vazez::process
