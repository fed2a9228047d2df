#include "engine/value_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tokens.h"
#include "tests/engine/engine_state.h"

namespace vazez {
namespace {

using namespace std::string_literals;

// A distinct identifier of `length` characters (at least 3) for each j.
std::string make_name(int j, std::size_t length) {
  std::string name = {'N', static_cast<char>('A' + j / 26), static_cast<char>('A' + j % 26)};
  name.resize(length, 'X');
  return name;
}

double& named_value(int j) { return value_table[static_cast<std::size_t>(kFirstNamedSlot + j)]; }

std::vector<std::string> table_names() {
  std::vector<std::string> names;
  for (int j = 0; j < name_count(); ++j) names.emplace_back(name_of(j));
  return names;
}

// The table and the area agree: at most 64 names, each a name the program
// could have written, packed from byte 1 in table order, unique, and closed
// by an empty string inside the area at name_area_used. Reads only inside
// the area, whatever it holds.
void expect_consistent() {
  int n = 0;
  while (n <= kMaxNames && name_table[static_cast<std::size_t>(n)] != 0) ++n;
  ASSERT_LE(n, kMaxNames);
  std::size_t at = 1;
  std::vector<std::string_view> seen;
  for (int j = 0; j < n; ++j) {
    SCOPED_TRACE(j);
    ASSERT_EQ(name_table[static_cast<std::size_t>(j)], at);
    const std::size_t length = strnlen(&name_area[at], kNameAreaSize - at);
    ASSERT_LT(at + length, static_cast<std::size_t>(kNameAreaSize)) << "name runs off the area";
    const std::string_view name(&name_area[at], length);
    ASSERT_GE(name.size(), 2U);
    EXPECT_TRUE(name[0] >= 'A' && name[0] <= 'Z');
    for (const char c : name) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') << name;
    for (const std::string_view other : seen) EXPECT_NE(other, name);
    seen.push_back(name);
    at += length + 1;
  }
  ASSERT_LT(at, static_cast<std::size_t>(kNameAreaSize));
  EXPECT_EQ(name_area_used, at);
  EXPECT_EQ(name_area[at], '\0');
}

// Puts `bytes` into the area from byte 1 and `filler` into the rest.
void load_area(const std::string& bytes, char filler = '\0') {
  name_area.fill(filler);
  name_area[0] = '\n';
  ASSERT_LE(bytes.size(), static_cast<std::size_t>(kNameAreaSize - 1));
  std::memcpy(&name_area[1], bytes.data(), bytes.size());
  // Stale table contents must not matter.
  name_table.fill(7);
  name_area_used = 999;
}

class ValueStore : public ::testing::Test {
 protected:
  void SetUp() override { reset_engine(); }
};

TEST_F(ValueStore, NamesArePackedAndFoundWithoutRegardToCase) {
  named_value(0) = 7.0;  // a left-over value; creation sets it to 0
  EXPECT_EQ(find_or_add_name("AB"), kFirstNamedSlot);
  EXPECT_EQ(named_value(0), 0.0);
  EXPECT_EQ(find_or_add_name("CDE"), kFirstNamedSlot + 1);
  named_value(1) = 5.0;

  EXPECT_EQ(find_or_add_name("cde"), kFirstNamedSlot + 1);
  EXPECT_EQ(find_or_add_name("Ab"), kFirstNamedSlot);
  EXPECT_EQ(named_value(1), 5.0);  // finding does not reset the value
  EXPECT_EQ(name_count(), 2);
  EXPECT_EQ(std::string(name_area.data(), 9), "\nAB\0CDE\0\0"s);
  EXPECT_EQ(name_area_used, 8);
  EXPECT_EQ(error_code, kNoError);
  expect_consistent();
}

TEST_F(ValueStore, SixtyFourNamesAtMost) {
  for (int j = 0; j < kMaxNames; ++j) ASSERT_EQ(find_or_add_name(make_name(j, 3)), kFirstNamedSlot + j);
  const std::uint16_t used = name_area_used;

  EXPECT_EQ(find_or_add_name("NCL"), kFirstNamedSlot + 63);  // existing names are still found
  EXPECT_EQ(find_or_add_name("NEW"), -1);
  EXPECT_EQ(error_code, kUserVarAreaExceed);
  EXPECT_EQ(name_count(), kMaxNames);
  EXPECT_EQ(name_area_used, used);
  expect_consistent();
}

TEST_F(ValueStore, AreaMustKeepRoomForTheClosingNul) {
  // 63 names of 15 characters end at byte 1008; the next name starts at 1009.
  for (int j = 0; j < 63; ++j) ASSERT_GE(find_or_add_name(make_name(j, 15)), 0);
  ASSERT_EQ(name_area_used, 1009);

  // 14 characters would put the name's NUL on the last byte, leaving no room.
  EXPECT_EQ(find_or_add_name(make_name(63, 14)), -1);
  EXPECT_EQ(error_code, kNameAreaFilledUp);
  EXPECT_EQ(name_count(), 63);
  EXPECT_EQ(name_area_used, 1009);
  expect_consistent();

  // 13 characters fit exactly: the closing NUL lands on the last byte.
  error_code = kNoError;
  EXPECT_EQ(find_or_add_name(make_name(63, 13)), kFirstNamedSlot + 63);
  EXPECT_EQ(name_area_used, kNameAreaSize - 1);
  expect_consistent();

  // Now both limits are reached; the count is what is reported.
  EXPECT_EQ(find_or_add_name("ZZ"), -1);
  EXPECT_EQ(error_code, kUserVarAreaExceed);
}

TEST_F(ValueStore, CompactionDropsZeroValuesAndKeepsOrder) {
  const char* names[] = {"ZERO", "KEEPA", "NEGZERO", "LONGERKEEPB", "Z2", "KEEPC"};
  const double values[] = {0.0, 1.5, -0.0, -2.0, 0.0, 1e-300};
  for (int j = 0; j < 6; ++j) {
    ASSERT_EQ(find_or_add_name(names[j]), kFirstNamedSlot + j);
    named_value(j) = values[j];
  }
  compact_names();

  EXPECT_EQ(table_names(), (std::vector<std::string>{"KEEPA", "LONGERKEEPB", "KEEPC"}));
  EXPECT_EQ(named_value(0), 1.5);
  EXPECT_EQ(named_value(1), -2.0);
  EXPECT_EQ(named_value(2), 1e-300);
  EXPECT_EQ(std::string(name_area.data(), 26), "\nKEEPA\0LONGERKEEPB\0KEEPC\0\0"s);
  EXPECT_EQ(name_area_used, 25);
  expect_consistent();

  // The freed bytes are used again, and a new name gets the next slot with 0.
  EXPECT_EQ(find_or_add_name("NEW"), kFirstNamedSlot + 3);
  EXPECT_EQ(named_value(3), 0.0);
  EXPECT_EQ(name_table[3], 25);
  expect_consistent();

  // A name created by a line and left at 0 is gone after it.
  compact_names();
  EXPECT_EQ(name_count(), 3);
  EXPECT_EQ(name_area_used, 25);

  named_value(0) = named_value(1) = named_value(2) = 0.0;
  compact_names();
  EXPECT_EQ(name_count(), 0);
  EXPECT_EQ(name_area_used, 1);
  EXPECT_EQ(name_area[1], '\0');
}

TEST_F(ValueStore, ResetEmptiesNamesButLeavesTheirSlots) {
  for (int j = 0; j < 3; ++j) {
    ASSERT_GE(find_or_add_name(make_name(j, 4)), 0);
    named_value(j) = j + 1.0;
  }
  named_value(63) = 9.0;
  reset_names();
  EXPECT_EQ(name_count(), 0);
  EXPECT_EQ(name_area_used, 1);
  EXPECT_EQ(name_area[0], '\n');
  EXPECT_EQ(name_area[1], '\0');
  EXPECT_EQ(named_value(0), 1.0);
  EXPECT_EQ(named_value(2), 3.0);
  EXPECT_EQ(named_value(63), 9.0);
  EXPECT_EQ(value_table[kPiSlot], kPi);
  EXPECT_EQ(find_or_add_name("NAA"), kFirstNamedSlot);  // a fresh name, value 0 again
  EXPECT_EQ(named_value(0), 0.0);
}

TEST_F(ValueStore, RebuildKeepsTheNamesBeforeTheFirstBadOne) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"well formed", "AB\0CD\0A_1\0Z9\0\0"s, {"AB", "CD", "A_1", "Z9"}},
      {"empty", "\0"s, {}},
      {"lower case", "AB\0cd\0EF\0\0"s, {"AB"}},
      {"byte 0x80", "AB\0C\x80\0EF\0\0"s, {"AB"}},
      {"byte 0xFF first", "\xFF\0AB\0\0"s, {}},
      {"punctuation", "AB\0C-D\0EF\0\0"s, {"AB"}},
      {"line feed", "AB\0C\nD\0\0"s, {"AB"}},
      {"one letter", "AB\0C\0EF\0\0"s, {"AB"}},
      {"digit first", "AB\x00" "1A\0EF\0\0"s, {"AB"}},
      {"underscore first", "AB\0_A\0\0"s, {"AB"}},
      {"repeated", "AB\0CD\0AB\0EF\0\0"s, {"AB", "CD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load_area(c.bytes, 'Q');  // the bytes after the closing NUL do not matter
    rebuild_name_table();
    EXPECT_EQ(table_names(), c.names);
    expect_consistent();
  }
}

TEST_F(ValueStore, RebuildStaysInsideTheArea) {
  // No NUL anywhere after byte 0.
  load_area("", 'A');
  rebuild_name_table();
  EXPECT_EQ(name_count(), 0);
  EXPECT_EQ(name_area_used, 1);
  expect_consistent();

  // Seven names of 127 characters, then one that runs to the end unclosed.
  std::string bytes;
  for (int j = 0; j < 7; ++j) bytes += make_name(j, 127) + '\0';
  load_area(bytes, 'B');
  rebuild_name_table();
  EXPECT_EQ(name_count(), 7);
  EXPECT_EQ(name_area_used, 1 + 7 * 128);
  expect_consistent();

  // A name whose NUL is the very last byte leaves no room for the closing one.
  load_area("AB\0"s + std::string(kNameAreaSize - 5, 'C') + '\0');
  ASSERT_EQ(name_area[kNameAreaSize - 1], '\0');
  ASSERT_NE(name_area[kNameAreaSize - 2], '\0');
  rebuild_name_table();
  EXPECT_EQ(table_names(), std::vector<std::string>{"AB"});
  EXPECT_EQ(name_area_used, 4);
  expect_consistent();

  // One byte shorter, the closing NUL is the very last byte: all is kept.
  load_area("AB\0"s + std::string(kNameAreaSize - 6, 'C') + "\0\0"s);
  rebuild_name_table();
  EXPECT_EQ(name_count(), 2);
  EXPECT_EQ(name_area_used, kNameAreaSize - 1);
  expect_consistent();
}

TEST_F(ValueStore, RebuildKeepsSixtyFourNamesAtMost) {
  std::string bytes;
  for (int j = 0; j < 70; ++j) bytes += make_name(j, 3) + '\0';
  load_area(bytes + '\0');
  rebuild_name_table();
  ASSERT_EQ(name_count(), kMaxNames);
  EXPECT_EQ(name_of(63), make_name(63, 3));
  EXPECT_EQ(name_area_used, 1 + kMaxNames * 4);
  expect_consistent();

  // The rebuilt store works as any other: no 65th name, compaction repacks.
  EXPECT_EQ(find_or_add_name("NEW"), -1);
  EXPECT_EQ(error_code, kUserVarAreaExceed);
  for (int j = 0; j < kMaxNames; ++j) named_value(j) = j % 2 == 0 ? 0.0 : 1.0;
  compact_names();
  EXPECT_EQ(name_count(), kMaxNames / 2);
  EXPECT_EQ(name_of(0), make_name(1, 3));
  expect_consistent();
}

}  // namespace
}  // namespace vazez
