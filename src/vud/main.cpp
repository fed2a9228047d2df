// vazez-vud: the receiving end of the result hand-off. vazez, started with
// /W, writes the last result to the named pipe "$$VUD" when it ends by
// SHIFT+ESC; this program creates that pipe and prints every result it
// receives on a line of its own, for a shell loop to pass on (to the
// clipboard, to a tmux buffer), or with --tmux types it into the tmux pane
// the user works in.
//
// One text is what one writer sends between its open and its close. The
// pipe is opened for reading afresh after every writer: the blocking open
// sleeps until the next writer comes, and end of file marks the end of the
// text, which no delimiter could (the result has no line feed). Holding a
// writer of our own would keep end of file from ever coming. While no
// reader has the pipe open, vazez's non-blocking open fails and it skips
// the hand-off, so the short moment between two opens loses nothing that
// was not sent at that very moment. Two calculators ending at the same
// instant may have their texts run together on one line.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/receiver_pipe.h"
#include "vud/tmux_typing.h"

namespace {

// The pipe's path for the signal handler, which may only call
// async-signal-safe functions.
char pipe_path[4096] = "";

void remove_pipe_and_die(int signal_number) {
  unlink(pipe_path);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void print_usage(std::FILE* out) {
  std::fprintf(out,
               "usage: vazez-vud [--once] [--tmux]\n"
               "Receives the results vazez hands over when it ends by SHIFT+ESC (option /W)\n"
               "and prints each on a line of its own.\n"
               "  --once   end after the first result\n"
               "  --tmux   type each result into the current tmux pane instead, as keys\n"
               "  --help   print this text\n"
               "The named pipe is %s; it is removed when vazez-vud ends.\n",
               vazez::receiver_pipe_path().c_str());
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vazez-vud: %s\n", message.c_str());
  return 1;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates the pipe, or takes over one that a receiver which was killed left
// behind. Gives an error message, or an empty string.
std::string open_pipe_place(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISFIFO(st.st_mode)) return path + " exists and is not a named pipe; remove it first";
    // A writer's open that does not block succeeds only when someone reads.
    // (That receiver sees an empty text, which it passes over.)
    const int probe = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe >= 0) {
      close(probe);
      return "another receiver is listening on " + path;
    }
    if (errno != ENXIO) return "cannot use " + path + ": " + std::strerror(errno);
  } else if (errno != ENOENT) {
    return "cannot examine " + path + ": " + std::strerror(errno);
  } else if (mkfifo(path.c_str(), 0600) != 0) {
    return "cannot create " + path + ": " + std::strerror(errno);
  }
  // The umask cannot make it other than 0600.
  if (chmod(path.c_str(), 0600) != 0) return "cannot set the mode of " + path + ": " + std::strerror(errno);
  return {};
}

// Reads one writer's text; false when the pipe cannot be opened.
bool receive(const std::string& path, std::string& text) {
  text.clear();
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool once = false;
  bool into_tmux = false;
  for (int a = 1; a < argc; ++a) {
    const std::string_view arg = argv[a];
    if (arg == "--once") {
      once = true;
    } else if (arg == "--tmux") {
      into_tmux = true;
    } else if (arg == "--help" || arg == "-h") {
      print_usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "vazez-vud: unknown argument '%s'\n", argv[a]);
      print_usage(stderr);
      return 2;
    }
  }

  const std::string directory = vazez::receiver_directory();
  if (const vazez::DirectoryCheck check = vazez::make_private_directory(directory);
      check != vazez::DirectoryCheck::kPrivate) {
    return fail("the directory " + directory + " " + vazez::describe(check) + "; vazez would not write there");
  }
  const std::string path = vazez::receiver_pipe_path();
  if (path.size() >= sizeof pipe_path) return fail("the path " + path + " is too long");
  std::memcpy(pipe_path, path.c_str(), path.size() + 1);

  // Handlers first, so that no pipe this program made outlives it.
  struct sigaction action {};
  action.sa_handler = remove_pipe_and_die;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  // A reader of standard output that went away is seen as a failed write.
  signal(SIGPIPE, SIG_IGN);

  if (const std::string error = open_pipe_place(path); !error.empty()) return fail(error);

  int status = 0;
  for (std::string text;;) {
    if (!receive(path, text)) {
      const int error = errno;
      status = fail("cannot open " + path + ": " + std::strerror(error));
      break;
    }
    if (text.empty()) continue;
    if (into_tmux) {
      // A result that cannot be typed is lost, not the receiver. The text
      // is not repeated: it may hold what a terminal would act on.
      if (const std::string why = vazez::type_into_tmux(text); !why.empty()) fail("a result was not typed: " + why);
    } else {
      text += '\n';
      if (!write_all(STDOUT_FILENO, text)) {
        status = fail("cannot write to standard output");
        break;
      }
    }
    if (once) break;
  }
  unlink(pipe_path);
  return status;
}
