#include "host/terminal_machine.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
// curses's timeout() macro would take the key decoder's timeout() for its own.
#undef timeout
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "host/host_dos.h"
#include "host/terminal_charset.h"
#include "machine/pc98_keys.h"
#include "host/terminal_keys.h"


namespace vazez {

namespace {

using Clock = std::chrono::steady_clock;

// The 24 kHz text mode shows 56.42 frames a second.
constexpr auto kFramePeriod = std::chrono::nanoseconds(17'724'000);
// A lone Esc is the Esc key once nothing has followed it for this long.
constexpr auto kEscapeWait = std::chrono::milliseconds(40);
constexpr int kColumns = 80;
constexpr int kKeyQueueSize = 64;

// --- what the signal handlers may use ---------------------------------------
// Written once before any handler is installed; the handlers only read them.
struct termios saved_termios;
char restore_sequence[128];
std::size_t restore_length = 0;
char reenter_sequence[128];
std::size_t reenter_length = 0;
volatile sig_atomic_t terminal_taken = 0;
volatile sig_atomic_t size_changed = 0;
volatile sig_atomic_t resumed = 0;

// Async-signal-safe: the terminal back in normal mode, the cursor shown and
// the alternate screen left.
void restore_terminal_now() {
  if (!terminal_taken) return;
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, restore_sequence, restore_length);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

// The signal again, now with its default action: the handler blocks it
// while it runs, so it is let through at once.
void raise_by_default(int signal_number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
}

void ending_signal(int signal_number) {
  restore_terminal_now();
  terminal_taken = 0;
  raise_by_default(signal_number);
}

void stop_signal(int signal_number) {
  restore_terminal_now();
  raise_by_default(signal_number);  // stopped here until SIGCONT
  // Going on again: take the terminal back; the next frame redraws everything.
  struct sigaction again {};
  again.sa_handler = stop_signal;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
  struct termios raw_mode = saved_termios;
  cfmakeraw(&raw_mode);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw_mode);
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, reenter_sequence, reenter_length);
  resumed = 1;
}

void window_changed(int) { size_changed = 1; }

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void append_capability(char* sequence, std::size_t& length, std::size_t size, const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  const std::size_t n = std::strlen(value);
  if (length + n >= size) return;
  std::memcpy(sequence + length, value, n);
  length += n;
}

void append_text(char* sequence, std::size_t& length, std::size_t size, const char* text) {
  const std::size_t n = std::strlen(text);
  if (length + n >= size) return;
  std::memcpy(sequence + length, text, n);
  length += n;
}

bool terminal_size(int& columns, int& rows) {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

// The PC-98's text modes: 30 rows through the 30-line extension, 25, or 20.
int rows_for(int terminal_rows) { return terminal_rows >= 30 ? 30 : terminal_rows >= 25 ? 25 : 20; }

// PC-98 colour numbers (bit 0 blue, bit 1 red, bit 2 green) as curses colours.
constexpr std::array<short, 8> curses_colour{COLOR_BLACK, COLOR_BLUE,  COLOR_RED,    COLOR_MAGENTA,
                                             COLOR_GREEN, COLOR_CYAN, COLOR_YELLOW, COLOR_WHITE};

class TerminalMachine : public HostDos {
 public:
  bool open_screen() override;
  void end_program() override;
  void stop();

  std::uint16_t* text_plane(std::uint16_t segment) override;
  std::uint8_t bios_work_byte(std::uint16_t) override { return 0; }
  void int18(Registers& registers, std::span<char> es_di) override;
  std::uint8_t in_port(std::uint16_t port) override;
  void out_port(std::uint16_t port, std::uint8_t value) override;

 private:
  void capture_tmux_pane();
  void fill_row_from_text(int row, const std::string& text);
  bool start();
  void ask_for_kitty_keys();
  bool wait(Clock::time_point until, bool return_on_input);
  bool take_input();
  void handle(const KeyEvent& event);
  void frame();
  void render();

  std::array<std::array<std::uint16_t, kPlaneWords>, 4> planes_{};
  // What each cell shows on the terminal now (character word and attribute),
  // so that a frame sends only the cells that changed.
  std::array<std::uint32_t, kColumns * 30> shown_{};
  int rows_ = 25;
  bool too_small_ = false;
  bool kitty_ = false;
  TerminalKeys keys_;
  Clock::time_point escape_deadline_{};
  std::array<KeyEvent, kKeyQueueSize> queue_{};
  int queue_head_ = 0;
  int queue_count_ = 0;
  bool grph_held_ = false;
  std::uint8_t reported_shift_ = 0;
  int polls_since_frame_ = 0;  // keyboard polls since the clock was last read
  bool retrace_seen_ = false;
  Clock::time_point next_frame_{};
  bool kitty_answered_ = false;
  bool attributes_answered_ = false;
};


// --- starting and stopping ------------------------------------------------------

bool TerminalMachine::start() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("vazez: window mode needs a terminal; use /F (filter) or /P (command line) otherwise\n", stderr);
    return false;
  }
  int columns = 0;
  int terminal_rows = 0;
  if (!terminal_size(columns, terminal_rows) || columns < kColumns || terminal_rows < 20) {
    std::fprintf(stderr, "vazez: the terminal has %d x %d cells; window mode needs at least 80 x 20\n", columns,
                 terminal_rows);
    return false;
  }
  rows_ = rows_for(terminal_rows);
  for (int p = 0; p < 4; p += 2) {
    planes_[static_cast<std::size_t>(p)].fill(0x0020);
    planes_[static_cast<std::size_t>(p) + 1].fill(0x00E1);
  }
  // Taken before the alternate screen hides it.
  capture_tmux_pane();

  // Wide characters need the user's character set; numbers keep the "C" locale.
  std::setlocale(LC_CTYPE, "");
  tcgetattr(STDIN_FILENO, &saved_termios);
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    std::fputs("vazez: this terminal type is unknown; window mode cannot draw on it\n", stderr);
    return false;
  }
  raw();
  noecho();
  nonl();
  typeahead(-1);
  if (has_colors()) {
    start_color();
    use_default_colors();
    for (short c = 0; c < 8; ++c) init_pair(static_cast<short>(c + 1), curses_colour[static_cast<std::size_t>(c)], -1);
  }
  append_capability(restore_sequence, restore_length, sizeof restore_sequence, "sgr0");
  append_capability(restore_sequence, restore_length, sizeof restore_sequence, "cnorm");
  append_capability(restore_sequence, restore_length, sizeof restore_sequence, "rmcup");
  append_capability(reenter_sequence, reenter_length, sizeof reenter_sequence, "smcup");
  append_capability(reenter_sequence, reenter_length, sizeof reenter_sequence, "civis");

  ask_for_kitty_keys();
  if (kitty_) {
    // Popped first on the way out, so the shell gets its keys back as before.
    std::memmove(restore_sequence + 4, restore_sequence, restore_length);
    std::memcpy(restore_sequence, "\x1b[<u", 4);
    restore_length += 4;
    append_text(reenter_sequence, reenter_length, sizeof reenter_sequence, "\x1b[>15u");
  }
  terminal_taken = 1;
  for (const int s : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) install(s, ending_signal);
  install(SIGTSTP, stop_signal);
  install(SIGWINCH, window_changed);
  shown_.fill(0xFFFFFFFF);
  next_frame_ = Clock::now();
  return true;
}

// The terminal first, so that what the saves have to say is seen.
void TerminalMachine::end_program() {
  stop();
  HostDos::end_program();
}

void TerminalMachine::stop() {
  if (!terminal_taken) return;
  if (kitty_) {
    std::fputs("\x1b[<u", stdout);
    std::fflush(stdout);
  }
  endwin();
  terminal_taken = 0;
}

// Inside tmux, what the pane shows becomes the screen beneath the window, so
// that the window opens over it and pick-up can copy what another program
// printed. tmux runs without a shell and may take a second at most.
void TerminalMachine::capture_tmux_pane() {
  const char* pane = std::getenv("TMUX_PANE");
  if (std::getenv("TMUX") == nullptr || pane == nullptr || pane[0] == '\0') return;
  const char* const argv[] = {"tmux", "capture-pane", "-p", "-N", "-t", pane, nullptr};
  std::string text;
  if (!run_command(argv, text, 1 << 20)) return;
  std::size_t start = 0;
  for (int row = 0; row < rows_ && start < text.size(); ++row) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    fill_row_from_text(row, text.substr(start, end - start));
    start = end + 1;
  }
}

void TerminalMachine::fill_row_from_text(int row, const std::string& line) {
  line_to_words(line, std::span<std::uint16_t, kColumns>(planes_[0].data() + row * kColumns, kColumns));
}

// The kitty keyboard protocol tells Shift+Esc apart and reports Alt held
// down and let go. A terminal that has it answers CSI ? u before its answer
// to CSI c; tmux has it not.
void TerminalMachine::ask_for_kitty_keys() {
  if (std::getenv("TMUX") != nullptr) return;
  std::fputs("\x1b[?u\x1b[c", stdout);
  std::fflush(stdout);
  const auto deadline = Clock::now() + std::chrono::milliseconds(300);
  while (!attributes_answered_ && Clock::now() < deadline) wait(deadline, true);
  if (kitty_answered_) {
    kitty_ = true;
    std::fputs("\x1b[>15u", stdout);
    std::fflush(stdout);
  }
}

// --- time and keys -----------------------------------------------------------------

// Sleeps until `until`, reading the keyboard meanwhile and drawing the frames
// that begin. Gives false at `until`; true as soon as input arrived when
// `return_on_input`.
bool TerminalMachine::wait(Clock::time_point until, bool return_on_input) {
  for (;;) {
    auto now = Clock::now();
    if (now >= next_frame_) frame();
    if (keys_.pending() && now >= escape_deadline_) {
      const int before = queue_count_;
      for (const KeyEvent& e : keys_.timeout()) handle(e);
      if (return_on_input && queue_count_ != before) return true;
    }
    auto wake = std::min(until, next_frame_);
    if (keys_.pending()) wake = std::min(wake, escape_deadline_);
    const auto ms = wake <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    // Keys the queue has no room for stay in the terminal until it has, so
    // that a paste loses nothing; a sequence begun is read to its end.
    const bool room = queue_count_ < kKeyQueueSize || keys_.pending();
    struct pollfd p {room ? STDIN_FILENO : -1, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(ms)) > 0 && take_input() && return_on_input) return true;
    now = Clock::now();
    if (now >= next_frame_) frame();
    if (now >= until) return false;
  }
}

bool TerminalMachine::take_input() {
  std::array<std::uint8_t, 256> bytes;
  // No more bytes than the queue has places: a byte seldom completes more than one key.
  const auto places = static_cast<std::size_t>(std::max(1, kKeyQueueSize - queue_count_));
  const ssize_t n = read(STDIN_FILENO, bytes.data(), std::min(bytes.size(), places));
  if (n <= 0) return false;
  for (ssize_t i = 0; i < n; ++i) {
    for (const KeyEvent& e : keys_.feed(bytes[static_cast<std::size_t>(i)])) handle(e);
  }
  if (keys_.pending()) escape_deadline_ = Clock::now() + kEscapeWait;
  return true;
}

void TerminalMachine::handle(const KeyEvent& event) {
  switch (event.kind) {
    case KeyEvent::kKey:
      // A full buffer drops the key, as the BIOS's does.
      if (queue_count_ < kKeyQueueSize) {
        queue_[static_cast<std::size_t>((queue_head_ + queue_count_++) % kKeyQueueSize)] = event;
      }
      break;
    case KeyEvent::kGrphPress: grph_held_ = true; break;
    case KeyEvent::kGrphRelease: grph_held_ = false; break;
    case KeyEvent::kKeyboardFlags: kitty_answered_ = true; break;
    case KeyEvent::kAttributes: attributes_answered_ = true; break;
  }
}

// A frame begins: what changed is drawn, and a changed size is dealt with.
void TerminalMachine::frame() {
  next_frame_ += kFramePeriod;
  if (next_frame_ < Clock::now()) next_frame_ = Clock::now() + kFramePeriod;  // fallen behind: no catching up
  if (size_changed || resumed) {
    size_changed = 0;
    int columns = 0;
    int terminal_rows = 0;
    if (terminal_size(columns, terminal_rows)) resize_term(terminal_rows, columns);
    too_small_ = columns < kColumns || terminal_rows < rows_;
    if (resumed) {
      resumed = 0;
      clearok(curscr, TRUE);
    }
    erase();
    shown_.fill(0xFFFFFFFF);
    if (too_small_) {
      mvaddnstr(0, 0, "vazez: make the terminal larger", std::max(0, columns));
      refresh();
      return;
    }
  }
  if (!too_small_) render();
}

void TerminalMachine::render() {
  const std::uint16_t* chars = planes_[0].data();
  const std::uint16_t* attrs = planes_[1].data();
  bool changed = false;
  for (int y = 0; y < rows_; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const int i = y * kColumns + x;
      const std::uint16_t next = x + 1 < kColumns ? chars[i + 1] : 0;
      const CellGlyph glyph = cell_glyph(chars[i], next);
      const std::uint32_t look = static_cast<std::uint32_t>(chars[i]) << 16 | (attrs[i] & 0xFF) |
                                 (glyph.cells == 2 ? static_cast<std::uint32_t>(next & 0xFF) << 8 : 0);
      if (shown_[static_cast<std::size_t>(i)] == look) {
        if (glyph.cells == 2) ++x;
        continue;
      }
      shown_[static_cast<std::size_t>(i)] = look;
      const std::uint16_t a = attrs[i];
      const bool shown = (a & 0x01) != 0;
      wchar_t text[2] = {shown ? static_cast<wchar_t>(glyph.glyph) : L' ', L'\0'};
      attr_t style = (a & 0x04) != 0 ? A_REVERSE : A_NORMAL;
      const short pair = has_colors() ? static_cast<short>(((a >> 5) & 7) + 1) : 0;
      cchar_t cell;
      setcchar(&cell, text, style, pair, nullptr);
      mvadd_wch(y, x, &cell);
      if (glyph.cells == 2) {
        shown_[static_cast<std::size_t>(i + 1)] = 0xFFFFFFFF;  // drawn with its left half
        ++x;
      }
      changed = true;
    }
  }
  if (changed) refresh();
}

// --- the machine -----------------------------------------------------------------------

std::uint16_t* TerminalMachine::text_plane(std::uint16_t segment) {
  switch (segment) {
    case kNormalCharSegment: return planes_[0].data();
    case kNormalAttrSegment: return planes_[1].data();
    case kHighResCharSegment: return planes_[2].data();
    default: return planes_[3].data();
  }
}

void TerminalMachine::int18(Registers& r, std::span<char> es_di) {
  switch (r.ah()) {
    case 0x00: {  // read a key, sleeping until one comes
      while (queue_count_ == 0) wait(Clock::time_point::max(), true);
      const KeyEvent key = queue_[static_cast<std::size_t>(queue_head_)];
      queue_head_ = (queue_head_ + 1) % kKeyQueueSize;
      --queue_count_;
      reported_shift_ = key.shift;
      polls_since_frame_ = 0;
      r.ax = key.code;
      break;
    }
    case 0x01: {  // a key waiting? A loop that asks nothing else sleeps a frame each turn.
      if (queue_count_ == 0 && ++polls_since_frame_ >= 2) wait(next_frame_, true);
      else if (queue_count_ == 0) wait(Clock::now(), true);
      reported_shift_ = 0;
      r.bx = queue_count_ > 0 ? 0x0100 : 0x0000;
      r.ax = queue_count_ > 0 ? queue_[static_cast<std::size_t>(queue_head_)].code : 0;
      break;
    }
    case 0x02:  // the shift state; while GRPH is held the wait for its release sleeps
      if (grph_held_ && ++polls_since_frame_ >= 2) wait(next_frame_, true);
      r.ax = grph_held_ ? kGrphBit : reported_shift_;
      break;
    case 0x0B: {  // sense the CRT mode; 30 rows come through the 30-line extension
      if (rows_ == 30 && es_di.size() > 13) es_di[13] = '1';
      const auto mode = static_cast<std::uint16_t>((rows_ == 20 ? 0x01 : 0x00) | (rows_ == 30 ? 0x10 : 0x00));
      r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | mode);
      break;
    }
    case 0x11: curs_set(1); break;
    case 0x12: curs_set(0); break;
    case 0xFF:
      if (r.al() == 0x03) r.ax = static_cast<std::uint16_t>((rows_ - 1) << 8 | (rows_ - 1));
      break;
    default: break;
  }
}

// The retrace bit: set once at the start of each frame, which the caller
// sleeps until; clear at every other look. A key coming in ends the sleep
// early, so that it is seen within the frame.
std::uint8_t TerminalMachine::in_port(std::uint16_t port) {
  if (port != kDisplayStatusPort) return 0xFF;
  polls_since_frame_ = 0;
  if (retrace_seen_) {
    retrace_seen_ = false;
    return 0x00;
  }
  const auto frame_start = next_frame_;
  if (wait(frame_start, true)) return 0x00;
  retrace_seen_ = true;
  return 0x20;
}

void TerminalMachine::out_port(std::uint16_t port, std::uint8_t value) {
  if (port == kSystemPortC && value == 0x06) beep();
}

TerminalMachine terminal;

bool TerminalMachine::open_screen() {
  if (!start()) return false;
  std::atexit([] { terminal.stop(); });
  return true;
}

}  // namespace

Machine& terminal_machine() { return terminal; }

}  // namespace vazez
