#include "driver/standard_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace vazez {

volatile std::sig_atomic_t break_requested = 0;

namespace {

// Large enough that a long input costs few system calls, and a pipe's
// capacity, so one write fills a pipe that is read as fast as it is written.
constexpr std::size_t kBlockSize = 64 * 1024;

char input[kBlockSize];
std::size_t input_at = 0;
std::size_t input_end = 0;
bool input_ended = false;
int input_error = 0;  // errno of the read that failed
int closed_input = 0;  // EBADF when standard input was closed at the start
bool echo_input = true;

char output[kBlockSize];
std::size_t output_used = 0;
int output_error = 0;  // errno of the write that failed; EINTR when a break cut it short
int closed_output = 0;  // EBADF when standard output was closed at the start

// Waits until `fd` is ready after EAGAIN: a descriptor left non-blocking by
// another program is served like a blocking one, without spinning.
void wait_until_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  poll(&p, 1, -1);
}

void write_all(const char* bytes, std::size_t size) {
  if (closed_output != 0) {
    output_error = closed_output;
    return;
  }
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    const bool waiting = n < 0 && (errno == EINTR || errno == EAGAIN);
    if (waiting && break_requested) {
      // A break ends the program with what has gone out; a reader that does
      // not read must not keep it waiting.
      output_error = EINTR;
      return;
    }
    if (!waiting) {
      output_error = n < 0 ? errno : EIO;
      return;
    }
    if (errno == EAGAIN) wait_until_ready(STDOUT_FILENO, POLLOUT);
  }
}

// The echo of a line too long for the buffer, streamed piece by piece. A CR
// at the end of a piece is held back until the next piece shows whether the
// line feed follows it.
bool held_return = false;

void echo_long_piece(const char* bytes, std::size_t size) {
  if (size == 0) return;
  if (held_return) put_output("\r", 1);
  held_return = bytes[size - 1] == '\r';
  put_output(bytes, size - (held_return ? 1 : 0));
}

void claim_if_closed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    close(null);
  }
  if (fd == STDIN_FILENO) closed_input = EBADF;
  if (fd == STDOUT_FILENO) closed_output = EBADF;
}

// The next block of input, once the one before is used up: kEnd at the end
// of input and whenever reading or writing cannot go on.
enum class Refill { kMore, kEnd, kBreak };

Refill refill() {
  if (input_ended || input_error != 0) return Refill::kEnd;
  if (closed_input != 0) {
    input_error = closed_input;
    return Refill::kEnd;
  }
  // The results of the lines before must be out before the input is waited
  // for: whoever sends the lines may wait for them.
  if (!flush_output()) return Refill::kEnd;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, input, sizeof input);
    if (break_requested) return Refill::kBreak;
    if (n > 0) {
      input_at = 0;
      input_end = static_cast<std::size_t>(n);
      return Refill::kMore;
    }
    if (n == 0) {
      input_ended = true;
      return Refill::kEnd;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      wait_until_ready(STDIN_FILENO, POLLIN);
      continue;
    }
    input_error = errno;
    return Refill::kEnd;
  }
}

}  // namespace

void open_standard_io() {
  input_at = input_end = 0;
  input_ended = false;
  input_error = 0;
  closed_input = 0;
  output_used = 0;
  output_error = 0;
  closed_output = 0;
  held_return = false;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) claim_if_closed(fd);
  echo_input = isatty(STDIN_FILENO) == 0;
}

InputLine read_input_line(char (&line)[kLineSize]) {
  if (output_error != 0) return InputLine::kEnd;
  // Bytes of the line so far; past kLineSize they are no longer kept, only
  // echoed. One byte more than the text may hold is kept, for a CR that the
  // line feed after it removes.
  std::size_t length = 0;
  bool line_feed = false;
  bool nul_byte = false;
  held_return = false;
  for (;;) {
    if (input_at == input_end) {
      const Refill more = refill();
      if (more == Refill::kBreak) return InputLine::kBreak;
      if (more == Refill::kEnd) {
        // A line cut short by a failed read is not run, nor one whose answer could not be shown.
        if (input_error != 0 || output_error != 0) return InputLine::kEnd;
        break;
      }
    }
    const char* piece = input + input_at;
    const std::size_t available = input_end - input_at;
    // The bytes the buffer can keep are copied as the line feed is looked
    // for, and a NUL among them noted; past them only the line feed counts.
    const std::size_t keep = length < kLineSize ? std::min(available, kLineSize - length) : 0;
    const char* feed = nullptr;
    std::size_t size = 0;
    for (; size < keep; ++size) {
      const char c = piece[size];
      if (c == '\n') {
        feed = piece + size;
        break;
      }
      line[length + size] = c;
      nul_byte = nul_byte || c == '\0';
    }
    if (feed == nullptr && size < available) {
      feed = static_cast<const char*>(std::memchr(piece + size, '\n', available - size));
      size = feed != nullptr ? static_cast<std::size_t>(feed - piece) : available;
    }
    input_at += size + (feed != nullptr ? 1 : 0);
    if (length + size > kLineSize && echo_input) {
      if (length <= kLineSize) echo_long_piece(line, length);  // what was kept goes out first
      echo_long_piece(piece, size);
    }
    length += size;
    if (feed != nullptr) {
      line_feed = true;
      break;
    }
  }
  if (length == 0 && !line_feed) return InputLine::kEnd;

  if (length > kLineSize) {
    if (held_return && !line_feed) put_output("\r", 1);
    if (echo_input) put_output("\n", 1);
    return InputLine::kTooLong;
  }
  if (line_feed && length > 0 && line[length - 1] == '\r') --length;
  if (length == kLineSize) {
    if (echo_input) {
      put_output(line, length);
      put_output("\n", 1);
    }
    return InputLine::kTooLong;
  }
  if (echo_input) {
    // The echo and its line feed in one piece.
    line[length] = '\n';
    put_output(line, length + 1);
  }
  line[length] = '\0';
  return nul_byte ? InputLine::kNulByte : InputLine::kRead;
}

void put_output(const char* bytes, std::size_t size) {
  if (output_error != 0) return;
  if (size > sizeof output - output_used) {
    flush_output();
    if (size > sizeof output) {
      write_all(bytes, size);
      return;
    }
  }
  std::memcpy(output + output_used, bytes, size);
  output_used += size;
}

char* output_space(std::size_t size) {
  if (size > sizeof output - output_used) flush_output();
  char* at = output + output_used;
  // After a failed write the room is given all the same: what is put there
  // is dropped at the next flush, as put_output drops it at once.
  output_used += size;
  return at;
}

bool flush_output() {
  if (output_used > 0 && output_error == 0) write_all(output, output_used);
  output_used = 0;
  return output_error == 0;
}

bool report_stream_errors() {
  bool failed = false;
  for (const auto& [error, name] : {std::pair{input_error, "input"}, std::pair{output_error, "output"}}) {
    // A break that cut the output short ends the program as a break does.
    if (error == 0 || error == EINTR) continue;
    std::fprintf(stderr, "vazez: standard %s: %s\n", name, std::strerror(error));
    failed = true;
  }
  return failed;
}

}  // namespace vazez
