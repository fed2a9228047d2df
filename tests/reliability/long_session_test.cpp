// A long window-mode session on the simulated PC-98: 100,000 keys of every
// kind the window knows, handed to the program as it takes them, and the
// heap as large at the end as after the first few thousand.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "driver/main_loop.h"
#include "tests/support/fresh_program.h"
#include "driver/settings.h"
#include "editor/history.h"
#include "editor/keyboard.h"
#include "engine/tokens.h"
#include "engine/value_store.h"
#include "simulated/simulated_machine.h"
#include "window/calculator_window.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapIsCounted = false;  // AddressSanitizer's allocator keeps no such count
#else
constexpr bool kHeapIsCounted = true;
#endif

namespace vazez {
namespace {

constexpr int kSessionKeys = 100'000;
constexpr int kWarmKeys = 10'000;

constexpr std::uint16_t key(std::uint8_t scan, std::uint8_t character = 0) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}
constexpr std::uint16_t control(char letter) {
  return key(scan_code(key_code_of(letter)), static_cast<std::uint8_t>(letter - 'a' + 1));
}

struct Key {
  std::uint16_t code;
  std::uint8_t shift;
};

// What one step of the session types, after its text (if any).
struct Step {
  const char* text;
  std::vector<Key> keys;
};

const std::vector<Step>& steps() {
  const Key ret{key(kScanReturn, 0x0D), 0};
  static const std::vector<Step> all{
      {"1+2", {ret}},
      {"PRICE=5*1,000", {ret}},
      {"SQR 2^2+LN 10", {ret}},
      {"1/0", {ret}},
      {"(((1", {ret}},
      {"A=A+1", {ret}},
      {"LIST", {ret}},
      {"CLEAR", {ret}},
      {"HEX", {ret}},
      {"DEC", {ret}},
      {"DEFSNG", {ret}},
      {"DEFDBL", {ret}},
      {"CLS", {ret}},
      {"HELP", {ret}},
      {"1234567890123456789012345678901234567890123456789012345678901234567890", {ret}},  // past the line's end
      {"", {{key(kScanUp), 0}, {key(kScanUp), 0}, {key(kScanDown), 0}, ret}},
      {"", {{key(kScanUp), kShiftBit}, {key(kScanLeft), 0}, {key(kScanBackspace, 0x08), 0}, {key(kScanDel), 0}, ret}},
      {"12*34", {{key(kScanLeft), kShiftBit}, {key(kScanDel), kShiftBit}, {key(kScanRight), kShiftBit}, ret}},
      {"99", {{key(kScanBackspace, 0x08), kShiftBit}, {key(kScanF1), 0}, {key(kScanShiftF1 + 2), kShiftBit}, ret}},
      {"", {{key(kScanHomeClr), 0}, {key(kScanRollUp), 0}, {key(kScanRollDown), 0}, {key(kScanRollUp), 0}}},
      {"", {{key(kScanUp), kCtrlBit}, {key(kScanRight), kCtrlBit}, {key(kScanDown), kCtrlBit}, {key(kScanLeft), kCtrlBit}}},
      {"", {{control('c'), kCtrlBit}, {control('d'), kCtrlBit}, {control('x'), kCtrlBit}, {control('r'), kCtrlBit}}},
      {"", {{control('n'), kCtrlBit}, {key_code_of('7'), 0}, {key_code_of('u'), 0}, {control('n'), kCtrlBit}, ret}},
      {"", {{key(kScanHelp), 0}, {key(kScanRollUp), 0}, {key_code_of(' '), 0}}},
      // Pick-up: move, start, mark, take.
      {"", {{key(kScanDown), kShiftBit}, {key(kScanUp), 0}, {key(kScanLeft), 0}, ret, {key(kScanRight), 0},
            {key(kScanRight), 0}, ret, ret}},
  };
  return all;
}

// Types the session's keys a batch at a time, just before the program can
// run out of them, so that the script itself stays small; the last key is
// ESC. The heap in use, less the machine's own logs, is noted at its largest
// while the program takes keys 10,000 to 20,000 and the last 10,000.
class EndlessTyping : public SimulatedMachine {
 public:
  std::size_t warm_heap = 0;
  std::size_t end_heap = 0;
  int taken = 0;

  void int18(Registers& r, std::span<char> es_di) override {
    top_up();
    const bool reads = r.ah() == 0x00;
    if (reads && taken >= kWarmKeys && taken < 2 * kWarmKeys) warm_heap = std::max(warm_heap, heap_in_use());
    if (reads && taken >= kSessionKeys - kWarmKeys && taken <= first_esc_) end_heap = std::max(end_heap, heap_in_use());
    SimulatedMachine::int18(r, es_di);
    if (reads) ++taken;
  }
  std::uint8_t in_port(std::uint16_t port) override {
    top_up();
    return SimulatedMachine::in_port(port);
  }

 private:
  void top_up() {
    while (typed_ < kSessionKeys && typed_ - taken < 32) {
      next_ = next_ * 1103515245U + 12345U;
      const Step& step = steps()[(next_ >> 16) % steps().size()];
      type_text(step.text);
      typed_ += static_cast<int>(std::string_view(step.text).size());
      for (const Key& k : step.keys) type(k.code, k.shift);
      typed_ += static_cast<int>(step.keys.size());
      if ((next_ >> 8) % 64 == 0) hold_grph(3);
    }
    if (typed_ >= kSessionKeys && !ended_) {
      // ESC leaves whatever is open (help, pick-up, a page of LIST), then the window.
      first_esc_ = typed_;
      for (int i = 0; i < 4; ++i) type(key(kScanEsc, 0x1B));
      typed_ += 4;
      ended_ = true;
    }
  }
  std::size_t heap_in_use() const {
    const struct mallinfo2 heap = mallinfo2();  // large blocks are mapped apart
    const auto block = [](const void* data) { return data != nullptr ? malloc_usable_size(const_cast<void*>(data)) : 0; };
    return heap.uordblks + heap.hblkhd - block(buzzer_log().data()) - block(cursor_log().data());
  }

  int typed_ = 0;
  bool ended_ = false;
  int first_esc_ = 0;
  std::uint32_t next_ = 6;
};

TEST(LongSession, HundredThousandKeysKeepTheHeapFlatAndLeaveTheScreenAsItWas) {
  fresh_program();
  EndlessTyping m;
  use_machine(&m);
  for (int y = 0; y < 25; ++y) m.put_text(0, y, "C:\\>" + std::to_string(y * 7654321) + " what was on the screen");
  const std::vector<std::uint16_t> before = m.snapshot();

  std::string words[] = {"vazez", "/NE"};
  char* argv[] = {words[0].data(), words[1].data(), nullptr};
  EXPECT_EQ(run_program(2, argv), 0);
  use_machine(nullptr);

  EXPECT_GE(m.taken, kSessionKeys);
  EXPECT_EQ(m.snapshot(), before) << "the screen beneath the window was not put back";
  if (kHeapIsCounted) {
    ASSERT_GT(m.end_heap, 0U);
    EXPECT_LE(m.end_heap, m.warm_heap + 1024) << "the heap grew from " << m.warm_heap << " to " << m.end_heap << " bytes";
  }
}

}  // namespace
}  // namespace vazez
