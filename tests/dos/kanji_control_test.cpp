// The kana-kanji front end switched off while the window is open and put
// back afterwards, checked against the simulated front end.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/dos/program_run.h"

namespace vazez {
namespace {

using Calls = std::vector<SimulatedMachine::DosCall>;
using Words = std::vector<std::uint16_t>;
using Block = std::array<std::uint8_t, kKanjiBlockSize>;

class KanjiControl : public ProgramRun {};

// The mode the front end was found in decides the word that puts it back.
TEST_F(KanjiControl, InputIsOffWhileTheWindowIsOpenAndTheFoundModeComesBack) {
  struct Case {
    std::uint16_t found;
    std::uint16_t restore;
  };
  const Case cases[] = {
      {0x0006, 0x8006},  // on, with 0x0004
      {0x000A, 0x800A},  // on, with 0x0008
      {0x0002, 0x800A},  // on, neither of the second pair
      {0x0000, 0x800A},  // neither off nor 0x0004: counts as on
      {0x0001, 0x8009},  // off
      {0x0005, 0x8009},  // off wins over 0x0004, which is not kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    new_machine();
    m->install_kanji({.mode = c.found});
    m->type(kEsc);
    EXPECT_EQ(run({"/NE"}), 0);
    EXPECT_EQ(m->kanji_mode_words(), (Words{0x0000, 0x8009, c.restore}));
    EXPECT_EQ(m->kanji().mode, c.restore & 0x7FFF);
  }
}

TEST_F(KanjiControl, TheEntryPointComesFromTheDeviceAndEveryBlockIsExact) {
  m->install_kanji({.mode = 0x0006});
  m->type(kEsc);
  EXPECT_EQ(run({"/NE"}), 0);
  EXPECT_EQ(m->dos_log(), (Calls{{0x3D00, 0, 0, "@:MS$KANJI"},
                                 {0x4400, 5, 0, ""},
                                 {0x3E00, 5, 0, ""},
                                 {0x3D00, 0, 0, "@:MS$KANJI"},
                                 {0x4402, 5, 4, ""},
                                 {0x3E00, 5, 0, ""}}));
  const std::vector<Block> blocks = {
      {1, 0, 0, 0, 0x58, 0x00, 0x00, 0x08},  // function 1, the information area's far address
      {5, 0, 0x00, 0x00},                    // function 5, a query
      {5, 0, 0x09, 0x80},
      {5, 0, 0x06, 0x80},
  };
  ASSERT_EQ(m->kanji_log().size(), blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(m->kanji_log()[i].entry, SimulatedMachine::kKanjiEntry);
    EXPECT_EQ(m->kanji_log()[i].block, blocks[i]) << "call " << i;
  }
  EXPECT_EQ(m->open_handles(), 0U);
}

// A front end that is missing or does not answer as it should is left alone
// for the whole run.
TEST_F(KanjiControl, AFrontEndThatDoesNotAnswerIsLeftAlone) {
  struct Case {
    const char* name;
    bool installed;
    SimulatedKanji front_end;
    std::size_t far_calls;  // all of them to function 1
  };
  const Case cases[] = {
      {"no device", false, {}, 0},
      {"a short control read", true, {.control_bytes = 2}, 0},
      {"function 1 fails", true, {.function1_result = 0xFFFF}, 1},
      {"no information word", true, {.info_word = 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    new_machine();
    if (c.installed) m->install_kanji(c.front_end);
    m->type(kEsc);
    EXPECT_EQ(run({"/NE"}), 0);
    EXPECT_EQ(m->kanji_log().size(), c.far_calls);
    EXPECT_EQ(m->kanji().mode, 0x0002);
    EXPECT_TRUE(m->kanji_mode_words().empty());
  }
}

// Under /NK, and outside window mode, the device is not even looked for.
TEST_F(KanjiControl, NkAndTheOtherFrontEndsTouchNothing) {
  m->install_kanji();
  m->type(kEsc);
  EXPECT_EQ(run({"/NE", "/K", "/NK"}), 0);
  EXPECT_TRUE(m->dos_log().empty());

  new_machine();
  m->install_kanji();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run({"/NE", "/P", "1+2"}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "3\n");
  EXPECT_TRUE(m->dos_log().empty());
}

}  // namespace
}  // namespace vazez
