// The whole program on the simulated PC-98, started as a user starts it,
// for the tests of the optional DOS services. The program's state is global,
// so every run begins from the state of a fresh process; the machine, with
// its devices and its EMS memory, stays from one run to the next.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dos/ems_store.h"
#include "tests/support/fresh_program.h"
#include "driver/main_loop.h"
#include "driver/settings.h"
#include "editor/history.h"
#include "engine/tokens.h"
#include "engine/value_store.h"
#include "simulated/simulated_machine.h"
#include "window/calculator_window.h"

namespace vazez {

inline constexpr std::uint16_t kReturn = 0x1C0D;
inline constexpr std::uint16_t kEsc = 0x001B;
inline constexpr std::uint16_t kUp = 0x3A00;
inline constexpr std::uint8_t kShift = 0x01;
inline constexpr std::uint8_t kCtrl = 0x10;

// Notes, at every call of an EMS or kana-kanji service, whether the screen
// was still as the run found it: that tells what happened while the window
// was open.
class WatchedMachine : public SimulatedMachine {
 public:
  struct Seen {
    std::string call;
    bool screen_as_before;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  std::vector<std::uint16_t> before;

  void int67(Registers& r, const char* name) override {
    char call[16];
    std::snprintf(call, sizeof call, "ems %02X", r.ah());
    note(call);
    SimulatedMachine::int67(r, name);
  }
  std::uint16_t call_kanji_entry(std::uint32_t entry, std::span<std::uint8_t, kKanjiBlockSize> block,
                                 std::span<std::uint8_t> info_area) override {
    char call[24];
    std::snprintf(call, sizeof call, "kanji %u %04X", block[0], block[2] | block[3] << 8);
    note(call);
    return SimulatedMachine::call_kanji_entry(entry, block, info_area);
  }

 private:
  void note(const char* call) { seen.push_back({call, snapshot() == before}); }
};

inline std::ostream& operator<<(std::ostream& out, const WatchedMachine::Seen& s) {
  return out << s.call << (s.screen_as_before ? " (screen as before)" : " (window open)");
}
inline std::ostream& operator<<(std::ostream& out, const SimulatedMachine::DosCall& c) {
  char text[48];
  std::snprintf(text, sizeof text, "AX=%04X BX=%04X CX=%04X ", c.ax, c.bx, c.cx);
  return out << text << c.path;
}
inline std::ostream& operator<<(std::ostream& out, const SimulatedMachine::EmsCall& c) {
  char text[48];
  std::snprintf(text, sizeof text, "AX=%04X BX=%04X DX=%04X ", c.ax, c.bx, c.dx);
  return out << text << c.name;
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override { new_machine(); }
  void TearDown() override { use_machine(nullptr); }

  // A machine of its own for the next run, with no devices.
  void new_machine() {
    owned_ = std::make_unique<WatchedMachine>();
    m = owned_.get();
    use_machine(m);
  }

  // Runs "vazez" with `options` as a fresh process on `m`; gives the exit code.
  int run(std::vector<std::string> options = {}) {
    fresh_program();
    m->before = m->snapshot();
    std::vector<std::string> words{"vazez"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return run_program(static_cast<int>(words.size()), argv.data());
  }

  void enter(std::string_view line) {
    m->type_text(line);
    m->type(kReturn);
  }

  WatchedMachine* m = nullptr;

 private:
  std::unique_ptr<WatchedMachine> owned_;
};

}  // namespace vazez
