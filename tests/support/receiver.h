// vazez-vud started in the background for a test: listening on the pipe in
// the runtime directory it is given, its standard output going to a file the
// test can read while it runs; and a writer that sends it a text.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/process.h"

namespace vazez::process {

// One writer as vazez is one: an open that does not block, the pieces, a
// close. The receiver opens the pipe again after every writer, so an open
// in that moment is tried again.
inline bool send(const std::filesystem::path& pipe, const Strings& pieces) {
  int fd = -1;
  for (const auto deadline = Clock::now() + kPatience; fd < 0 && Clock::now() < deadline;) {
    fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ENXIO) return false;
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (fd < 0) return false;
  bool written = true;
  for (const std::string& piece : pieces) {
    written = written && write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // each piece a read of its own
  }
  close(fd);
  return written;
}

class Receiver {
 public:
  // `environment`: more settings (NAME=value) for it to run with.
  Receiver(const std::filesystem::path& runtime, const std::filesystem::path& printed, const Strings& args,
           const Strings& environment = {})
      : pipe_(runtime / "vazez" / "$$VUD"), printed_(printed) {
    Strings command{"env", "XDG_RUNTIME_DIR=" + runtime.string(), "VUD_OUT=" + printed.string()};
    command.insert(command.end(), environment.begin(), environment.end());
    command.insert(command.end(), {"sh", "-c", "exec \"$@\" >\"$VUD_OUT\"", "sh", VAZEZ_VUD_BINARY});
    command.insert(command.end(), args.begin(), args.end());
    thread_ = std::thread([this, command] {
      output_ = run(command, {.separate_errors = true, .started = [this](pid_t pid) { pid_ = pid; }});
    });
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!thread_.joinable()) return;
    if (pid_ > 0) kill(pid_, SIGKILL);
    thread_.join();
  }

  const std::filesystem::path& pipe() const { return pipe_; }
  pid_t pid() const { return pid_; }

  // True once the named pipe is there.
  bool wait_for_pipe() const {
    const auto deadline = Clock::now() + kPatience;
    for (struct stat st {}; Clock::now() < deadline;) {
      if (lstat(pipe_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // What it has printed so far.
  std::string printed() const {
    std::ifstream in(printed_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool wait_for_printed(const std::string& text) const {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      if (printed() == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Waits for it to end; `out` is empty, `err` its standard error.
  Output finish() {
    if (thread_.joinable()) thread_.join();
    return output_;
  }

 private:
  std::filesystem::path pipe_, printed_;
  std::atomic<pid_t> pid_{-1};
  Output output_;
  std::thread thread_;
};

}  // namespace vazez::process
