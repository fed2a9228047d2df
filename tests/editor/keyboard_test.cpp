/*
 * Checks that keys scripted on a simulated PC-98 come out of the keyboard functions in order, and
 * that looking, reading and discarding treat them differently. The fixture installs the machine
 * for the free functions under test, and each test queues its keys with type() before it asks for
 * them. Reading a key also sets the state that shift_state() and modifier_class() report.
 */
#include "editor/keyboard.h"

#include <gtest/gtest.h>

#include "machine/pc98_keys.h"
#include "simulated/simulated_machine.h"

namespace vazez {
namespace {

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override { use_machine(&m); }
  // Drops the pointer to m before the fixture, and m with it, is destroyed.
  void TearDown() override { use_machine(nullptr); }
  SimulatedMachine m;
};

TEST_F(Keyboard, AWaitingKeyStaysUntilReadAndBringsItsShiftState) {
  m.type(0x1E53, kShiftBit, 0);  // S
  m.type(0x3A00, kCtrlBit, 0);   // CTRL+up

  EXPECT_EQ(key_waiting(), 0x1E53);
  EXPECT_EQ(key_waiting(), 0x1E53) << "looking does not take the key";
  EXPECT_EQ(read_key(), 0x1E53);
  EXPECT_EQ(shift_state(), kShiftBit);
  EXPECT_EQ(scan_code(read_key()), kScanUp);
  EXPECT_EQ(shift_state(), kCtrlBit);
  EXPECT_EQ(key_waiting(), 0);
}

TEST_F(Keyboard, ReadKeyWaitsForAKeyStillToCome) {
  m.type(0x1C0D, 0, 7);
  EXPECT_EQ(key_waiting(), 0);
  EXPECT_EQ(read_key(), 0x1C0D);
  EXPECT_EQ(m.frame(), 7);
}

TEST_F(Keyboard, ModifierClassMasksOnlyCaps) {
  struct Case {
    std::uint8_t shift;
    std::uint8_t modifier;
  };
  const Case cases[] = {
      {0, kPlain},
      {kCapsBit, kPlain},
      {kShiftBit, kShifted},
      {kShiftBit | kCapsBit, kShifted},
      {kCtrlBit | kCapsBit, kControl},
      {kShiftBit | kCtrlBit, kShiftBit | kCtrlBit},
      {kKanaBit, kKanaBit},
      {kKanaBit | kCapsBit | kShiftBit, kKanaBit | kShiftBit},
  };
  for (const Case& c : cases) m.type(0x1E73, c.shift, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shift state " << int{c.shift});
    // modifier_class() takes no argument: it judges the key read last, so one read must come
    // before each check.
    read_key();
    EXPECT_EQ(modifier_class(), c.modifier);
  }
}

TEST_F(Keyboard, DiscardKeysDropsOnlyTheKeysAlreadyWaiting) {
  m.type(key_code_of('1'), 0, 0);
  m.type(key_code_of('2'), 0, 0);
  m.type(key_code_of('3'), 0, 5);
  discard_keys();
  EXPECT_EQ(key_waiting(), 0);
  EXPECT_EQ(read_key(), key_code_of('3'));
}

TEST_F(Keyboard, RetraceFlagRisesOncePerFrame) {
  m.idle(100);
  int rises = 0;
  bool was_set = retrace_flag();
  const long start = m.frame();
  while (m.frame() - start < 20) {
    const bool set = retrace_flag();
    // Counts the change from clear to set, so polling a flag that stays set adds nothing.
    if (set && !was_set) ++rises;
    was_set = set;
  }
  EXPECT_EQ(rises, 20);
  EXPECT_EQ(m.frame() - start, 20);
}

}  // namespace
}  // namespace vazez
