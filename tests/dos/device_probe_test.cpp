// The probe that gates the optional services: what DOS is asked, and that
// only a character device counts.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "dos/device_probe.h"
#include "simulated/simulated_machine.h"
#include "tests/dos/program_run.h"

namespace vazez {
namespace {

using Kind = SimulatedMachine::DeviceKind;
using Calls = std::vector<SimulatedMachine::DosCall>;

TEST(DeviceProbe, OnlyACharacterDeviceCountsAndNoHandleStaysOpen) {
  struct Case {
    const char* name;
    std::optional<Kind> present;
    bool device;
    Calls calls;
  };
  const Case cases[] = {
      {"a device", Kind::kCharacterDevice, true, {{0x3D00, 0, 0, "@:$$VUD"}, {0x4400, 5, 0, ""}, {0x3E00, 5, 0, ""}}},
      {"a disk file", Kind::kDiskFile, false, {{0x3D00, 0, 0, "@:$$VUD"}, {0x4400, 5, 0, ""}, {0x3E00, 5, 0, ""}}},
      {"nothing", std::nullopt, false, {{0x3D00, 0, 0, "@:$$VUD"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedMachine m;
    if (c.present) m.add_device("$$VUD", *c.present);
    use_machine(&m);
    EXPECT_EQ(is_character_device("$$VUD"), c.device);
    EXPECT_EQ(m.dos_log(), c.calls);
    EXPECT_EQ(m.open_handles(), 0U);
    use_machine(nullptr);
  }
}

// Each request writes its name behind "@:" over the one before: a shorter
// name must not keep the end of a longer one.
TEST(DeviceProbe, OpenNamesTheDeviceBehindTheAtDrive) {
  SimulatedMachine m;
  m.add_device("EMMXXXX0");
  m.add_device("$$VUD");
  use_machine(&m);
  EXPECT_EQ(open_device("EMMXXXX0"), 5);
  EXPECT_EQ(open_device("$$VUD", kWriteAccess), 6);
  EXPECT_EQ(open_device("MS$KANJI"), -1);
  EXPECT_EQ(m.dos_log(), (Calls{{0x3D00, 0, 0, "@:EMMXXXX0"}, {0x3D01, 0, 0, "@:$$VUD"}, {0x3D00, 0, 0, "@:MS$KANJI"}}));
  use_machine(nullptr);
}

// Filter and command-line mode run without a machine on this host: every
// service is absent, silently.
TEST(DeviceProbe, WithoutAMachineNothingOpens) {
  ASSERT_FALSE(has_machine());
  EXPECT_EQ(open_device("EMMXXXX0"), -1);
  EXPECT_FALSE(is_character_device("MS$KANJI"));
}

}  // namespace
}  // namespace vazez
