// The last result handed to the receiver's device at the end of window mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/hand_off.h"
#include "tests/dos/program_run.h"

namespace vazez {
namespace {

using Kind = SimulatedMachine::DeviceKind;
using Calls = std::vector<SimulatedMachine::DosCall>;

// Each test scripts the keys on the simulated machine first, then runs the program or the hand-off
// and compares what the machine recorded.
class HandOff : public ProgramRun {};

// Only SHIFT+ESC under /W hands off, and only to a character device.
TEST_F(HandOff, ShiftEscUnderWWritesExactlyTheResultToTheDevice) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* line;  // entered before the end, or nullptr
    std::uint8_t esc_shift;
    const char* end_line;  // entered to end instead of ESC, or nullptr
    Kind receiver;
    // An empty string means that the receiver must get no bytes at all.
    const char* received;
  };
  const Case cases[] = {
      {"decimal", {"/W"}, "1/4", kShift, nullptr, Kind::kCharacterDevice, "0.25"},
      {"hexadecimal", {"/W", "/Oh"}, "255", kShift, nullptr, Kind::kCharacterDevice, "0xFF"},
      {"nothing calculated", {"/W"}, nullptr, kShift, nullptr, Kind::kCharacterDevice, "0"},
      {"ESC", {"/W"}, "1/4", 0, nullptr, Kind::kCharacterDevice, ""},
      {"QUIT", {"/W"}, "1/4", 0, "QUIT", Kind::kCharacterDevice, ""},
      {"no /W", {}, "1/4", kShift, nullptr, Kind::kCharacterDevice, ""},
      {"/NW after /W", {"/W", "/NW"}, "1/4", kShift, nullptr, Kind::kCharacterDevice, ""},
      {"a disk file of that name", {"/W"}, "1/4", kShift, nullptr, Kind::kDiskFile, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each row keeps keys and device output of earlier rows out of this one.
    new_machine();
    m->add_device("$$VUD", c.receiver);
    if (c.line != nullptr) enter(c.line);
    // A row with an `end_line` never gets here, so its `esc_shift` has no effect.
    if (c.end_line != nullptr) enter(c.end_line);
    else m->type(kEsc, c.esc_shift);
    std::vector<std::string> options{"/NE", "/NK"};
    // The row's words go last and in their own order, which the /NW row relies on: /W sets the
    // hand-off flag and the later /NW clears it.
    options.insert(options.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(run(options), 0);
    EXPECT_EQ(m->device("$$VUD").written, c.received);
    EXPECT_EQ(m->open_handles(), 0U);
  }
}

TEST_F(HandOff, TheDeviceIsProbedThenOpenedForWritingAndClosed) {
  m->add_device("$$VUD");
  hand_off_result("0.25");
  // AX, BX and CX of each DOS call, then its file name. 3D00 opens for reading, 4400 asks for the
  // device information of handle 5, and 3E00 closes it; only then does 3D01 open for writing. The
  // 4 in CX of 4000 is the length of "0.25", so no terminator or line end is sent.
  EXPECT_EQ(m->dos_log(), (Calls{{0x3D00, 0, 0, "@:$$VUD"},
                                {0x4400, 5, 0, ""},
                                {0x3E00, 5, 0, ""},
                                {0x3D01, 0, 0, "@:$$VUD"},
                                {0x4000, 5, 4, ""},
                                {0x3E00, 5, 0, ""}}));
}

TEST_F(HandOff, WithoutAReceiverTheProgramEndsAsAfterEsc) {
  enter("1/4");
  m->type(kEsc, kShift);
  EXPECT_EQ(run({"/NE", "/NK", "/W"}), 0);
  // The failed probe is the only call: with nothing opened, there is nothing to query, write or
  // close.
  EXPECT_EQ(m->dos_log(), (Calls{{0x3D00, 0, 0, "@:$$VUD"}}));
  EXPECT_TRUE(m->script_done());
  EXPECT_EQ(m->snapshot(), m->before);
}

}  // namespace
}  // namespace vazez
