#include "host/terminal_machine.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
// curses's timeout() macro would take the key decoder's timeout() for its own;
// term.h's names of capabilities would take the machine's own words.
#undef timeout
#undef lines
#undef columns
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "host/host_dos.h"
#include "host/screen_beneath.h"
#include "host/terminal_charset.h"
#include "host/terminal_keys.h"
#include "host/tmux_window.h"
#include "machine/pc98_keys.h"

namespace vazez {

namespace {

using Clock = std::chrono::steady_clock;

// The 24 kHz text mode shows 56.42 frames a second.
constexpr auto kFramePeriod = std::chrono::nanoseconds(17'724'000);
// A lone Esc is the Esc key once nothing has followed it for this long.
constexpr auto kEscapeWait = std::chrono::milliseconds(40);
constexpr int kColumns = 80;
// The smallest terminal window mode works in: the PC-98's 20-row mode.
constexpr int kLeastRows = 20;
constexpr int kKeyQueueSize = 64;
constexpr KeyCode kEscKey = 0x001B;
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint32_t kNotShown = 0xFFFFFFFF;

// --- what the signal handlers may use ---------------------------------------
// Written only while the handlers are blocked or not yet installed; the
// handlers only read them.
struct termios saved_termios;
char restore_sequence[256];
std::size_t restore_length = 0;
volatile sig_atomic_t terminal_taken = 0;
volatile sig_atomic_t size_changed = 0;
volatile sig_atomic_t resumed = 0;
// SIGTERM or SIGHUP: window mode is to end as QUIT ends it, then the program by this signal.
volatile sig_atomic_t end_signal = 0;

// Async-signal-safe: the terminal back in normal mode, the cursor shown and
// the alternate screen left (or, without one, the screen cleared).
void restore_terminal_now() {
  if (!terminal_taken) return;
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, restore_sequence, restore_length);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// The signal again, now with its default action: the handler blocks it
// while it runs, so it is let through at once.
void raise_by_default(int signal_number) {
  install(signal_number, SIG_DFL);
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

// The first SIGTERM or SIGHUP lets the program end as it always does, saving
// what it keeps; a second one does not wait for that.
void asked_to_end(int signal_number) {
  if (end_signal != 0) ending_signal(signal_number);
  end_signal = signal_number;
}

void stop_signal(int signal_number) {
  const int saved_errno = errno;
  restore_terminal_now();
  raise_by_default(signal_number);  // stopped here until SIGCONT
  install(signal_number, stop_signal);
  resumed = 1;  // also when the stop was refused, as it is to an orphaned process group
  errno = saved_errno;
}

// After any stop, also a SIGSTOP, whose handling nobody sees, the terminal
// modes and the screen are taken back at the next frame.
void continued(int) { resumed = 1; }

void window_changed(int) { size_changed = 1; }

// Every signal whose default action ends the process, but SIGXFSZ: the
// program catches that one, so that a write past the file-size limit fails
// and is reported, and it ends nothing.
constexpr std::array ending_signals{
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// A signal the program was started with ignored stays ignored, as nohup wants.
bool ignored(int signal_number) {
  struct sigaction now {};
  sigaction(signal_number, nullptr, &now);
  return now.sa_handler == SIG_IGN;
}

// tigetstr gives a null pointer for a capability the terminal lacks and -1
// for a name that is no string capability.
bool present(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

// The restore sequence as it is built: capabilities go through the terminal
// library, which turns their padding into what the terminal wants.
int append_byte(int c) {
  if (restore_length < sizeof restore_sequence) restore_sequence[restore_length++] = static_cast<char>(c);
  return c;
}

void append_capability(const char* value) {
  if (present(value)) tputs(value, 1, append_byte);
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

// clang-format off
// The arrows 1Ch to 1Fh and the graphic characters 80h to 9Fh in the
// terminal's line-drawing set, by the VT100 letters curses names them with,
// for a codeset that has no one-column form of them; curses puts plain ASCII
// in their place where the terminal lacks the set. Blocks become the full
// block or a low line, rounded corners square ones.
constexpr char kArrowsInLineSet[4] = {'+', ',', '-', '.'};  // → ← ↑ ↓
constexpr char kGraphicsInLineSet[32] = {
    's', 's', 'r', 'r', '0', '0', '0', '0',  // 80h-87h: rising blocks
    'x', 'x', '0', '0', '0', '0', '0',       // 88h-8Eh: widening blocks
    'n', 'v', 'w', 'u', 't',                 // 8Fh-93h: ┼ ┴ ┬ ┤ ├
    'o', 'q', 'x', 'x',                      // 94h-97h: ▔ ─ │ ▕
    'l', 'k', 'm', 'j',                      // 98h-9Bh: square corners
    'l', 'k', 'm', 'j',                      // 9Ch-9Fh: rounded corners
};
// clang-format on

// What a codeset without the character shows in its place.
constexpr wchar_t kPlaceholder = L'?';

// The line-drawing piece standing for a PC-98 single-byte character, or 0.
chtype line_set_piece(char32_t glyph) {
  const std::uint16_t code = single_byte_of(glyph);
  if (code >= 0x1C && code <= 0x1F) return NCURSES_ACS(kArrowsInLineSet[code - 0x1C]);
  if (code >= 0x80 && code <= 0x9F) return NCURSES_ACS(kGraphicsInLineSet[code - 0x80]);
  return 0;
}

// One cell as the terminal's codeset can show it: the glyph itself when the
// codeset has it within `cells` columns, a piece of the line-drawing set for
// the PC-98's box pieces and arrows, else a visible placeholder. Gives the
// columns `cell` covers; the rest of a double-width cell takes `filler`: a
// space after a glyph the terminal shows narrow, the placeholder again after
// the placeholder.
int set_glyph(cchar_t& cell, cchar_t& filler, char32_t glyph, int cells, attr_t style, short pair) {
  wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
  char bytes[MB_LEN_MAX];
  const int width = wcwidth(text[0]);
  int covered = width;
  if (width < 1 || width > cells || std::wctomb(bytes, text[0]) <= 0) {
    const chtype piece = cells == 1 ? line_set_piece(glyph) : 0;
    text[0] = piece != 0 ? static_cast<wchar_t>(piece & A_CHARTEXT) : kPlaceholder;
    style |= piece & A_ATTRIBUTES;
    covered = 1;
  }
  setcchar(&cell, text, style, pair, nullptr);
  if (text[0] != kPlaceholder) text[0] = L' ';
  setcchar(&filler, text, style, pair, nullptr);
  return covered;
}

class TerminalMachine : public HostDos {
 public:
  bool open_screen() override;
  void end_program() override;
  void stop();
  void end_by_signal_if_asked();
  void keep_in_view(RowSpan (*rows)()) { rows_in_view_ = rows; }

  std::uint16_t* text_plane(std::uint16_t segment) override;
  std::uint8_t bios_work_byte(std::uint16_t) override { return 0; }
  void int18(Registers& registers, std::span<char> es_di) override;
  std::uint8_t in_port(std::uint16_t port) override;
  void out_port(std::uint16_t port, std::uint8_t value) override;

 private:
  bool check_terminal_type();
  void capture_tmux_pane();
  void build_restore_sequence();
  void ask_for_kitty_keys();
  bool wait(Clock::time_point until, bool return_on_input);
  bool take_input();
  void handle(const KeyEvent& event);
  bool ending() const { return end_signal != 0 || input_gone_; }
  bool key_ready();
  KeyCode next_key_code() const;
  void frame();
  void take_terminal_back();
  void follow_rows_in_view();
  void render();
  void draw_beneath();

  std::array<std::array<std::uint16_t, kPlaneWords>, 4> planes_{};
  // What each cell of the planes shows on the terminal now (character word
  // and attribute), so that a frame sends only the cells that changed.
  std::array<std::uint32_t, kColumns * 30> shown_{};
  ScreenBeneath beneath_;
  int rows_ = 25;           // rows of the planes, fixed for the run
  int terminal_columns_ = kColumns;
  int terminal_rows_ = 25;
  int top_ = 0;             // the row of the planes on the terminal's first row
  RowSpan (*rows_in_view_)() = nullptr;
  bool too_small_ = false;
  bool redraw_ = true;      // everything, the cells around the planes too
  bool alternate_ = false;  // the terminal has an alternate screen
  bool kitty_ = false;
  bool job_control_ = false;  // SIGTSTP is not ignored: Ctrl+Z suspends
  bool input_gone_ = false;   // the terminal hung up
  bool idle_seen_ = false;    // the last look found no key waiting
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

TerminalMachine terminal;

// --- starting and stopping ------------------------------------------------------

// A terminal that cannot place the cursor would get the whole picture on one
// line; refused before anything is drawn, as the other front ends need none.
bool TerminalMachine::check_terminal_type() {
  const char* type = std::getenv("TERM");
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    std::fprintf(stderr, "vazez: the terminal type '%s' is unknown; use /F (filter) or /P (command line) instead\n",
                 type != nullptr ? type : "");
    return false;
  }
  const bool addressable = present(tigetstr("cup"));
  alternate_ = present(tigetstr("smcup")) && present(tigetstr("rmcup"));
  del_curterm(cur_term);
  if (!addressable) {
    std::fprintf(stderr,
                 "vazez: the terminal type '%s' cannot move the cursor, which window mode needs; use /F (filter) or "
                 "/P (command line) instead\n",
                 type != nullptr ? type : "");
  }
  return addressable;
}

bool TerminalMachine::open_screen() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fputs("vazez: window mode needs a terminal; use /F (filter) or /P (command line) otherwise\n", stderr);
    return false;
  }
  if (!terminal_size(terminal_columns_, terminal_rows_) || terminal_columns_ < kColumns ||
      terminal_rows_ < kLeastRows) {
    std::fprintf(stderr, "vazez: the terminal has %d x %d cells; window mode needs at least 80 x 20\n",
                 terminal_columns_, terminal_rows_);
    return false;
  }
  if (!check_terminal_type()) return false;
  rows_ = rows_for(terminal_rows_);
  for (int p = 0; p < 4; p += 2) {
    planes_[static_cast<std::size_t>(p)].fill(0x0020);
    planes_[static_cast<std::size_t>(p) + 1].fill(0x00E1);
  }
  // Taken before the alternate screen hides it.
  capture_tmux_pane();

  // Wide characters need the user's character set; numbers keep the "C" locale.
  std::setlocale(LC_CTYPE, "");
  tcgetattr(STDIN_FILENO, &saved_termios);
  // Which signals the user wants ignored is seen before curses puts handlers of its own.
  job_control_ = !ignored(SIGTSTP);
  std::array<bool, 64> keep_ignored{};
  for (const int s : ending_signals) keep_ignored[static_cast<std::size_t>(s)] = ignored(s);
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    std::fputs("vazez: the terminal cannot be set up for window mode; use /F (filter) or /P (command line)\n", stderr);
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
  ask_for_kitty_keys();
  build_restore_sequence();
  terminal_taken = 1;
  for (const int s : ending_signals) {
    if (!keep_ignored[static_cast<std::size_t>(s)]) install(s, s == SIGTERM || s == SIGHUP ? asked_to_end : ending_signal);
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    if (!ignored(s)) install(s, ending_signal);
  }
  if (job_control_) install(SIGTSTP, stop_signal);
  install(SIGCONT, continued);
  install(SIGWINCH, window_changed);
  shown_.fill(kNotShown);
  next_frame_ = Clock::now();
  std::atexit([] { terminal.stop(); });
  return true;
}

// The terminal first, so that what the saves have to say is seen.
void TerminalMachine::end_program() {
  stop();
  HostDos::end_program();
}

// What the handlers write to give the terminal back: the shell's keys as
// before, plain characters, the cursor shown, and the alternate screen left
// or, on a terminal without one, the screen cleared with the cursor on the
// last row. Rebuilt when the size changes, with the signals held back.
void TerminalMachine::build_restore_sequence() {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  restore_length = 0;
  if (kitty_) {
    for (const char c : std::string_view("\x1b[<u")) append_byte(c);
  }
  append_capability(tigetstr("sgr0"));
  append_capability(tigetstr("cnorm"));
  if (alternate_) {
    append_capability(tigetstr("rmcup"));
  } else {
    append_capability(tigetstr("clear"));
    append_capability(tiparm(tigetstr("cup"), terminal_rows_ - 1, 0));
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void TerminalMachine::stop() {
  if (!terminal_taken) return;
  if (!alternate_ && !too_small_) {
    // No alternate screen to leave: the planes, the window closed, show the
    // screen as it was beneath, or blanks where it is not known.
    redraw_ = true;
    render();
  }
  if (kitty_) std::fputs("\x1b[<u", stdout);
  std::fflush(stdout);
  // curses leaves the cursor on the last row.
  endwin();
  terminal_taken = 0;
}

void TerminalMachine::end_by_signal_if_asked() {
  const int signal_number = end_signal;
  if (signal_number == 0) return;
  std::fflush(nullptr);
  stop();
  raise_by_default(signal_number);
}

// Inside tmux, what tmux shows beneath becomes the screen beneath the
// window, so that the window opens over it and pick-up can copy what another
// program printed: the pane, or under a pop-up the whole window.
void TerminalMachine::capture_tmux_pane() {
  beneath_.take(tmux_text_beneath());
  for (int row = 0; row < rows_; ++row) {
    beneath_.fill_plane_row(row, std::span<std::uint16_t>(planes_[0].data() + row * kColumns, kColumns));
  }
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
// `return_on_input`, or the program is asked to end.
bool TerminalMachine::wait(Clock::time_point until, bool return_on_input) {
  for (;;) {
    auto now = Clock::now();
    if (now >= next_frame_) frame();
    if (return_on_input && ending()) return true;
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
    struct pollfd p {room && !input_gone_ ? STDIN_FILENO : -1, POLLIN, 0};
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
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    input_gone_ = true;  // the terminal hung up: the program ends as when it gets SIGHUP
    return false;
  }
  if (n < 0) return false;
  for (ssize_t i = 0; i < n; ++i) {
    for (const KeyEvent& e : keys_.feed(bytes[static_cast<std::size_t>(i)])) handle(e);
  }
  if (keys_.pending()) escape_deadline_ = Clock::now() + kEscapeWait;
  return true;
}

void TerminalMachine::handle(const KeyEvent& event) {
  switch (event.kind) {
    case KeyEvent::kKey:
      // Ctrl+Z means nothing to the calculator; it suspends the program as
      // in any other terminal program, unless the user has job control off.
      if ((event.code & 0xFF) == kCtrlZ && (event.shift & kCtrlBit) != 0) {
        if (job_control_) kill(0, SIGTSTP);
        break;
      }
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

// While the program is asked to end, the keyboard gives ESC, which ends
// every screen of window mode and at last the line editor, as QUIT does.
// Only a second look after one that found nothing sees it, so that a loop
// that empties the keyboard buffer still comes to an end.
bool TerminalMachine::key_ready() {
  if (queue_count_ > 0) return true;
  if (!ending()) return false;
  grph_held_ = false;
  const bool ready = idle_seen_;
  idle_seen_ = !idle_seen_;
  return ready;
}

KeyCode TerminalMachine::next_key_code() const {
  return queue_count_ > 0 ? queue_[static_cast<std::size_t>(queue_head_)].code : kEscKey;
}

// --- the screen -------------------------------------------------------------------------

// A frame begins: what changed is drawn, and a changed size is dealt with.
void TerminalMachine::frame() {
  next_frame_ += kFramePeriod;
  if (next_frame_ < Clock::now()) next_frame_ = Clock::now() + kFramePeriod;  // fallen behind: no catching up
  if (resumed) take_terminal_back();
  if (size_changed) {
    size_changed = 0;
    int columns = 0;
    int rows = 0;
    if (terminal_size(columns, rows) && (columns != terminal_columns_ || rows != terminal_rows_)) {
      terminal_columns_ = columns;
      terminal_rows_ = rows;
      resize_term(rows, columns);
      build_restore_sequence();
    }
    // What the terminal kept through the change is not known: everything anew.
    too_small_ = terminal_columns_ < kColumns || terminal_rows_ < kLeastRows;
    clearok(curscr, TRUE);
    redraw_ = true;
  }
  if (too_small_) {
    if (redraw_) {
      erase();
      mvaddnstr(0, 0, "vazez: make the terminal larger", std::max(0, terminal_columns_));
      refresh();
      redraw_ = false;
    }
    return;
  }
  render();
}

// The terminal modes and the screen as window mode has them, after the
// program was stopped, whoever stopped it.
void TerminalMachine::take_terminal_back() {
  resumed = 0;
  reset_prog_mode();  // back in the background it stops here (SIGTTOU) until brought forward again
  if (alternate_) putp(tigetstr("smcup"));
  if (kitty_) std::fputs("\x1b[>15u", stdout);
  curs_set(0);
  std::fflush(stdout);
  size_changed = 1;  // the size may have changed meanwhile
}

// A terminal with fewer rows than the planes shows the rows the program
// wants in view, following them with as little movement as it can.
void TerminalMachine::follow_rows_in_view() {
  const int view = std::min(terminal_rows_, rows_);
  int top = 0;
  if (view < rows_ && rows_in_view_ != nullptr) {
    const RowSpan wanted = rows_in_view_();
    top = top_;
    if (wanted.last >= top + view) top = wanted.last - view + 1;
    if (wanted.first < top) top = wanted.first;
    top = std::clamp(top, 0, rows_ - view);
  }
  if (top != top_) {
    top_ = top;
    redraw_ = true;
  }
}

void TerminalMachine::render() {
  follow_rows_in_view();
  if (redraw_) {
    erase();
    shown_.fill(kNotShown);
    draw_beneath();
    redraw_ = false;
  }
  const std::uint16_t* chars = planes_[0].data();
  const std::uint16_t* attrs = planes_[1].data();
  const int last = std::min(rows_, top_ + terminal_rows_);
  bool changed = false;
  for (int y = top_; y < last; ++y) {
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
      const attr_t style = (a & 0x04) != 0 ? A_REVERSE : A_NORMAL;
      const short pair = has_colors() ? static_cast<short>(((a >> 5) & 7) + 1) : 0;
      cchar_t cell;
      cchar_t filler;
      const int covered = set_glyph(cell, filler, shown ? glyph.glyph : U' ', glyph.cells, style, pair);
      mvadd_wch(y - top_, x, &cell);
      if (glyph.cells == 2) {
        if (covered == 1) mvadd_wch(y - top_, x + 1, &filler);
        shown_[static_cast<std::size_t>(i + 1)] = kNotShown;  // drawn with its left half
        ++x;
      }
      changed = true;
    }
  }
  if (changed) refresh();
}

// The cells around the planes: right of column 80 and below the last row,
// as the terminal showed them before the program started.
void TerminalMachine::draw_beneath() {
  for (int t = 0; t < terminal_rows_; ++t) {
    const int row = top_ + t;
    for (int x = row < rows_ ? kColumns : 0; x < terminal_columns_; ++x) {
      ScreenBeneath::Cell c = beneath_.at(x, row);
      if (c.width == 0 || (c.width == 2 && x + 1 >= terminal_columns_)) c = {U' ', 1};  // cut at an edge
      cchar_t cell;
      cchar_t filler;
      const int covered = set_glyph(cell, filler, c.glyph, c.width, A_NORMAL, 0);
      mvadd_wch(t, x, &cell);
      if (covered < c.width) mvadd_wch(t, x + 1, &filler);
      x += c.width - 1;
    }
  }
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
      while (queue_count_ == 0 && !ending()) wait(Clock::time_point::max(), true);
      r.ax = next_key_code();
      reported_shift_ = 0;
      if (queue_count_ > 0) {
        reported_shift_ = queue_[static_cast<std::size_t>(queue_head_)].shift;
        queue_head_ = (queue_head_ + 1) % kKeyQueueSize;
        --queue_count_;
      }
      idle_seen_ = false;
      polls_since_frame_ = 0;
      break;
    }
    case 0x01: {  // a key waiting? A loop that asks nothing else sleeps a frame each turn.
      if (queue_count_ == 0 && ++polls_since_frame_ >= 2) wait(next_frame_, true);
      else if (queue_count_ == 0) wait(Clock::now(), true);
      reported_shift_ = 0;
      const bool ready = key_ready();
      r.bx = ready ? 0x0100 : 0x0000;
      r.ax = ready ? next_key_code() : 0;
      break;
    }
    case 0x02:  // the shift state; while GRPH is held the wait for its release sleeps
      if (grph_held_ && ++polls_since_frame_ >= 2) wait(next_frame_, true);
      r.ax = grph_held_ && !ending() ? kGrphBit : reported_shift_;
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
  // While the program is asked to end, keys come at once; the sleep stays
  // whole so that a count of frames does not spin.
  if (wait(next_frame_, !ending())) return 0x00;
  retrace_seen_ = true;
  return 0x20;
}

void TerminalMachine::out_port(std::uint16_t port, std::uint8_t value) {
  if (port == kSystemPortC && value == 0x06) beep();
}

}  // namespace

Machine& terminal_machine() { return terminal; }

void keep_in_view(RowSpan (*rows)()) { terminal.keep_in_view(rows); }

void end_by_signal_if_asked() { terminal.end_by_signal_if_asked(); }

}  // namespace vazez
