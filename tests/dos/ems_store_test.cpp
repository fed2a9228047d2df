// The EMS page that keeps the history, the window and the modes from one
// run to the next: the calls made, the block's layout, what a later run
// finds, /NE, /!, and blocks that were damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dos/ems_store.h"
#include "tests/dos/program_run.h"

namespace vazez {
namespace {

using EmsCalls = std::vector<SimulatedMachine::EmsCall>;
using DosCalls = std::vector<SimulatedMachine::DosCall>;
using Page = std::array<std::uint8_t, kEmsPageSize>;
using Seen = std::vector<WatchedMachine::Seen>;

// Low byte first, the reverse of put_word: bytes 45h 01h give 0145h.
std::uint16_t word_at(const Page& page, std::size_t at) { return static_cast<std::uint16_t>(page[at] | page[at + 1] << 8); }

void put_word(Page& page, std::size_t at, std::uint16_t word) {
  page[at] = static_cast<std::uint8_t>(word & 0xFF);
  page[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

// The explicit length keeps embedded NULs, so a test can check the terminator of a history entry
// as well.
std::string text_at(const Page& page, std::size_t at, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(page.data() + at), length);
}

// The memory of a manager that holds one handle of the program's name.
SimulatedEms memory_with(const Page& page, std::uint16_t number = 3) {
  // The page is already taken, so the free count drops by one; the default handle number, 3, is
  // what the expected mapping calls carry.
  SimulatedEms ems;
  ems.handles[number] = {"vadEVIZO", {page}};
  ems.free_pages -= 1;
  return ems;
}

// Runs the program against a simulated EMS manager and reads back the page it left. stored_page
// dereferences the lookup unchecked, so it may only be used where a handle of the program's name
// exists; it returns a reference into the current machine, which must be copied before
// new_machine.
class EmsStore : public ProgramRun {
 protected:
  Page& stored_page() { return m->ems().find("vadEVIZO")->pages.at(0); }
};

TEST_F(EmsStore, CallsByWhatTheManagerHas) {
  // All zeros, so it has no signature: the handle is found and mapped, and the signature seen
  // after the run can only come from the save.
  Page blank{};
  struct Case {
    const char* name;
    bool installed;
    SimulatedEms memory;
    EmsCalls calls;
    bool written;
  };
  // With no free page the run stops at the failed 43h, and the save makes no call at all since
  // there is no handle to map.
  SimulatedEms no_pages;
  no_pages.free_pages = 0;
  SimulatedEms no_mapping;
  no_mapping.mapping_fails = true;
  // Each call lists its function, then BX and DX: 54h looks the name up, 43h allocates one page,
  // 53h names the handle, 44h maps page 0 and 41h asks for the page frame. The pair 44h, 41h
  // appears twice in a full run, once for the load and once for the save.
  const Case cases[] = {
      {"a first run", true, {},
       {{0x5401, 0, 0, "vadEVIZO"}, {0x4300, 1, 0, ""}, {0x5301, 0, 1, "vadEVIZO"}, {0x4400, 0, 1, ""}, {0x4100, 0, 0, ""},
        {0x4400, 0, 1, ""}, {0x4100, 0, 0, ""}},
       true},
      {"a page from before", true, memory_with(blank),
       {{0x5401, 0, 0, "vadEVIZO"}, {0x4400, 0, 3, ""}, {0x4100, 0, 0, ""}, {0x4400, 0, 3, ""}, {0x4100, 0, 0, ""}}, true},
      {"no page to allocate", true, no_pages, {{0x5401, 0, 0, "vadEVIZO"}, {0x4300, 1, 0, ""}}, false},
      // The save tries the mapping again.
      {"no mapping", true, no_mapping,
       {{0x5401, 0, 0, "vadEVIZO"}, {0x4300, 1, 0, ""}, {0x5301, 0, 1, "vadEVIZO"}, {0x4400, 0, 1, ""}, {0x4400, 0, 1, ""}},
       false},
      {"no manager", false, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The logs are compared whole, so each case needs a machine of its own.
    new_machine();
    if (c.installed) m->install_ems(c.memory);
    m->type(kEsc);
    EXPECT_EQ(run({"/NK"}), 0);
    // Open, device information and close on DOS handle 5; without a manager the open fails and
    // nothing follows.
    const DosCalls probe = c.installed ? DosCalls{{0x3D00, 0, 0, "@:EMMXXXX0"}, {0x4400, 5, 0, ""}, {0x3E00, 5, 0, ""}}
                                       : DosCalls{{0x3D00, 0, 0, "@:EMMXXXX0"}};
    EXPECT_EQ(m->dos_log(), probe);
    EXPECT_EQ(m->ems_log(), c.calls);
    // Two of the cases end without a handle, so the null test must come before the page is read.
    // In the case "no mapping" the handle exists but its page never gets the signature.
    SimulatedEms::Handle* handle = m->ems().find("vadEVIZO");
    EXPECT_EQ(handle != nullptr && text_at(handle->pages.at(0), 0, 24) == kEmsSignature, c.written);
  }
}

TEST_F(EmsStore, TheBlockHoldsTheLastStateAtItsOffsetsAndNothingElse) {
  Page page;
  // A filler the program would not leave by chance: a byte written past the block shows in the
  // last check, and no signature is present for the load to accept.
  page.fill(0x5A);
  m->install_ems(memory_with(page));
  enter("1");
  enter("23");
  m->type(0x0003, kCtrl);  // the next colour, 61h to 81h
  m->type(0x3C00, kCtrl);  // CTRL+→: two columns to the right
  m->type(kEsc);
  EXPECT_EQ(run({"/NK", "/X20", "/Y5", "/H8", "/C3", "/D", "/Oh", "/N"}), 0);

  const Page& block = stored_page();
  EXPECT_EQ(text_at(block, 0x0000, 24), "VAZEZ EMS AREA (type F)\n");
  // The first line went into entry 0, the next into entry 15.
  EXPECT_EQ(text_at(block, 0x0018, 2), std::string("1\0", 2));
  EXPECT_EQ(text_at(block, 0x0018 + 128 * 15, 3), std::string("23\0", 3));
  EXPECT_EQ(block[0x0018 + 128], 0x00) << "entry 1 was emptied at the start";
  // In order: history_top, x, y, width, height, colour, then the degree, hex and NUM modes. /X20
  // gives x 18 and the move adds 2, hence 20; /Y5 gives 4. Two lines filled entries 0 and 15, so
  // history_top has counted down to 14.
  const std::uint16_t words[] = {14, 20, 4, 40, 8, 0x81, 1, 1, 1};
  for (std::size_t i = 0; i < std::size(words); ++i) EXPECT_EQ(word_at(block, 0x0818 + 2 * i), words[i]) << "word " << i;
  // The sixteen entries of 128 bytes end at 0818h, which is 2072, and nine words of two bytes
  // bring the end of the block to 2090.
  EXPECT_TRUE(std::all_of(block.begin() + 2090, block.end(), [](std::uint8_t b) { return b == 0x5A; }));
}

TEST_F(EmsStore, ALaterRunStartsWhereTheLastEndedAndExplicitOptionsWin) {
  m->install_ems();
  enter("1");
  enter("23");
  m->type(kEsc);
  EXPECT_EQ(run({"/NK", "/X20", "/Y5", "/H8", "/C3", "/D", "/Oh", "/N"}), 0);

  // The page outlives the machine the first run used.
  const SimulatedEms kept = m->ems();
  new_machine();
  m->install_ems(kept);
  // The history is used through the keyboard: the up arrow fetches the newest line, "23", and
  // RETURN calculates it, so the result proves that the entry was loaded.
  m->type(kUp);
  m->type(kReturn);
  m->type(kEsc);
  EXPECT_EQ(run({"/NK"}), 0);
  EXPECT_EQ(value_table[kLastResultSlot], 23.0) << "the recalled line of the first run";
  const Settings& s = settings;
  // No option but /NK was given, so these values come from the page: x 18 from /X20, y 4 from /Y5
  // and colour 61h from /C3 of the first run.
  EXPECT_EQ((std::vector<int>{s.window_x, s.window_y, s.window_height, s.window_attribute, s.degree_mode, s.hex_mode, s.num_key_mode}),
            (std::vector<int>{18, 4, 8, 0x61, 1, 1, 1}));

  // A third run on the same machine. /X30 moves x to 28 and the three mode options set their words
  // to 0, while y, height and colour, which have no option here, keep their stored values.
  m->type(kEsc);
  EXPECT_EQ(run({"/NK", "/X30", "/R", "/Od", "/NN"}), 0);
  EXPECT_EQ((std::vector<int>{s.window_x, s.window_y, s.window_height, s.window_attribute, s.degree_mode, s.hex_mode, s.num_key_mode}),
            (std::vector<int>{28, 4, 8, 0x61, 0, 0, 0}));
  EXPECT_STREQ(history[15].data(), "23") << "the history stays";
}

TEST_F(EmsStore, NeNeitherLoadsNorSavesAndLeavesTheEarlierPage) {
  m->install_ems();
  enter("23");
  m->type(kEsc);
  EXPECT_EQ(run({"/NK", "/X20"}), 0);
  // A copy, not a reference, because new_machine below replaces the machine that owns the page.
  const Page earlier = stored_page();

  const SimulatedEms kept = m->ems();
  new_machine();
  m->install_ems(kept);
  m->type(kUp);  // an empty history: nothing to recall
  m->type(kReturn);
  enter("5");
  m->type(kEsc);
  EXPECT_EQ(run({"/NK", "/NE", "/X30"}), 0);
  EXPECT_EQ(value_table[kLastResultSlot], 5.0);
  EXPECT_EQ(settings.window_x, 28);
  // Under /NE the manager is not even probed for: the DOS log lacks the open of EMMXXXX0 too.
  EXPECT_TRUE(m->dos_log().empty());
  EXPECT_TRUE(m->ems_log().empty());
  EXPECT_EQ(stored_page(), earlier);
}

TEST_F(EmsStore, ReleaseReportsEachOutcomeAndEndsWithZero) {
  struct Case {
    const char* name;
    bool installed;
    std::vector<std::string> names;  // of the handles the manager holds
    const char* message;
    EmsCalls calls;
  };
  // Handles are numbered from 1 in the order of the names, so in the last case the program's is 2
  // and the release must carry 2 in DX, not the 1 of "OTHER".
  const Case cases[] = {
      {"no manager", false, {}, "EMM が見つかりません\n", {}},
      {"no handle of the name", true, {"OTHER"}, "EMS ハンドルが見つかりません\n", {{0x5401, 0, 0, "vadEVIZO"}}},
      {"the program's handle", true, {"OTHER", "vadEVIZO"}, "EMS を開放しました\n",
       {{0x5401, 0, 0, "vadEVIZO"}, {0x4500, 0, 2, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    new_machine();
    m->install_kanji();
    if (c.installed) {
      SimulatedEms ems;
      for (std::size_t i = 0; i < c.names.size(); ++i) ems.handles[static_cast<std::uint16_t>(i + 1)] = {c.names[i], {Page{}}};
      m->install_ems(ems);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run({"/!", "/F"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(m->ems_log(), c.calls);
    EXPECT_EQ(m->ems().find("vadEVIZO"), nullptr);
    // A handle of another name has to survive, whether or not the program's own was there to
    // release.
    if (c.installed) {
      EXPECT_NE(m->ems().find("OTHER"), nullptr);
    }
    // The program ends there: no window, no front end touched, no save.
    EXPECT_EQ(m->snapshot(), m->before);
    EXPECT_TRUE(m->kanji_log().empty());
  }
}

// The state is saved while the window is still open; the front end is
// switched off before the window is drawn and back on after it has gone.
TEST_F(EmsStore, StartAndEndOrderAroundTheWindow) {
  m->install_ems();
  m->install_kanji();
  enter("1");
  m->type(kEsc);
  EXPECT_EQ(run(), 0);
  // The flag is true before the window is drawn and after it has gone, false in between. So the
  // load and the three front-end calls at the start come before the window, the save's 44h and 41h
  // fall while it is open, and the last front-end call follows its removal.
  EXPECT_EQ(m->seen, (Seen{{"ems 54", true},
                           {"ems 43", true},
                           {"ems 53", true},
                           {"ems 44", true},
                           {"ems 41", true},
                           {"kanji 1 0000", true},
                           {"kanji 5 0000", true},
                           {"kanji 5 8009", true},
                           {"ems 44", false},
                           {"ems 41", false},
                           {"kanji 5 800A", true}}));
}

// A block with the signature whose words are out of range, or whose entries
// no typed line could leave.
TEST_F(EmsStore, ADamagedBlockIsRepairedPartByPart) {
  Page sound{};
  std::memcpy(sound.data(), kEmsSignature.data(), kEmsSignature.size());
  // The lengths 4 and 7 include the NUL, which an entry needs to be accepted.
  std::memcpy(sound.data() + 0x0018, "1+2", 4);
  std::memcpy(sound.data() + 0x0018 + 128, "SIN 30", 7);
  const std::uint16_t words[] = {5, 10, 2, 40, 6, 0x45, 1, 0, 1};
  for (std::size_t i = 0; i < std::size(words); ++i) put_word(sound, 0x0818 + 2 * i, words[i]);

  // Comparing the whole state at once shows that repairing one part leaves the others alone.
  struct State {
    int top, degree, hex, num, attribute;
    std::string entry0, entry1;
    bool operator==(const State&) const = default;
  };
  struct Case {
    const char* name;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
    State restored;
  };
  // Fills all 128 bytes of an entry, so no end can be found inside it.
  const std::vector<std::uint8_t> no_nul(128, 'A');
  // Each case lays its bytes over the sound page at one offset, words low byte first. history_top
  // may be 0 to 15, so 15 stays while 16 and -1 become 0; a mode other than 0 or 1 becomes 0; a
  // refused colour becomes A5h, and a refused entry is emptied. Bytes behind the NUL do not count:
  // offset 4 lies just after "1+2" and its terminator.
  const Case cases[] = {
      {"sound", 0, {}, {5, 1, 0, 1, 0x45, "1+2", "SIN 30"}},
      {"history_top 15", 0x0818, {15, 0}, {15, 1, 0, 1, 0x45, "1+2", "SIN 30"}},
      {"history_top 16", 0x0818, {16, 0}, {0, 1, 0, 1, 0x45, "1+2", "SIN 30"}},
      {"history_top -1", 0x0818, {0xFF, 0xFF}, {0, 1, 0, 1, 0x45, "1+2", "SIN 30"}},
      {"degree_mode 2", 0x0824, {2, 0}, {5, 0, 0, 1, 0x45, "1+2", "SIN 30"}},
      {"hex_mode 100h", 0x0826, {0, 1}, {5, 1, 0, 1, 0x45, "1+2", "SIN 30"}},
      {"num_key_mode -1", 0x0828, {0xFF, 0xFF}, {5, 1, 0, 0, 0x45, "1+2", "SIN 30"}},
      {"a colour of the cycle", 0x0822, {0xE1, 0}, {5, 1, 0, 1, 0xE1, "1+2", "SIN 30"}},
      {"blinking", 0x0822, {0x47, 0}, {5, 1, 0, 1, 0xA5, "1+2", "SIN 30"}},
      {"a high byte", 0x0822, {0x45, 1}, {5, 1, 0, 1, 0xA5, "1+2", "SIN 30"}},
      {"no NUL in the entry", 0x0018 + 128, no_nul, {5, 1, 0, 1, 0x45, "1+2", ""}},
      {"a tab", 0x0018, {'1', '\t', '2'}, {5, 1, 0, 1, 0x45, "", "SIN 30"}},
      {"Shift JIS", 0x0018, {0x82, 0xA0, 0}, {5, 1, 0, 1, 0x45, "", "SIN 30"}},
      {"7Fh, which a picked-up line can hold", 0x0018, {'1', 0x7F, 0}, {5, 1, 0, 1, 0x45, "1\x7F", "SIN 30"}},
      {"80h", 0x0018, {'1', 0x80, 0}, {5, 1, 0, 1, 0x45, "", "SIN 30"}},
      {"bytes after the NUL", 0x0018 + 4, {0x01, 0xFF}, {5, 1, 0, 1, 0x45, "1+2", "SIN 30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page = sound;
    std::copy(c.bytes.begin(), c.bytes.end(), page.begin() + static_cast<std::ptrdiff_t>(c.at));
    new_machine();
    m->install_ems(memory_with(page));
    fresh_program();
    // Called directly rather than through run(), so no window is opened and the values compared
    // are those the load itself leaves.
    ems_load();
    const Settings& s = settings;
    EXPECT_EQ((State{history_top, s.degree_mode, s.hex_mode, s.num_key_mode, s.window_attribute, history[0].data(), history[1].data()}),
              c.restored);
  }
}

// The place, height and width go through the window's clamps before the
// window is drawn, and the next run finds them clamped.
TEST_F(EmsStore, ARestoredGeometryTheScreenCannotTakeIsClamped) {
  Page page{};
  std::memcpy(page.data(), kEmsSignature.data(), kEmsSignature.size());
  // x is 200, y is FFFBh, which is -5 as a signed word, the width is 13 and the height 50; the
  // colour and the modes are valid and must pass unchanged.
  const std::uint16_t words[] = {0, 200, 0xFFFB, 13, 50, 0xA5, 0, 0, 0};
  for (std::size_t i = 0; i < std::size(words); ++i) put_word(page, 0x0818 + 2 * i, words[i]);
  m->install_ems(memory_with(page));
  m->type(kEsc);
  EXPECT_EQ(run({"/NK"}), 0);
  // Read from the page the same run saved on ESC: x comes down to 35, y up to 0, the width goes to
  // 40 and the height to the maximum of 22.
  const std::uint16_t clamped[] = {0, 35, 0, 40, 22, 0xA5, 0, 0, 0};
  for (std::size_t i = 0; i < std::size(clamped); ++i) EXPECT_EQ(word_at(stored_page(), 0x0818 + 2 * i), clamped[i]) << "word " << i;
}

}  // namespace
}  // namespace vazez
