/*
 * Checks how the store's values and names are saved to the variables file and loaded back, and
 * which path the environment gives for that file. Tests either save the global store and inspect
 * the bytes, or build an image by hand, write it and load it. Before a load the store is filled
 * with a marker value, so a slot the file did not supply can be told from a loaded one. The
 * fixture gives its tests a temporary directory of their own, while the path tests use a second
 * fixture that puts the environment back.
 */
#include "driver/variables_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/tokens.h"
#include "engine/value_store.h"

namespace vazez {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// 32 bytes long, so slot n starts at offset 32 + 8 * n: slot 1 at 40, and the name area after slot
// 95 at 800.
const std::string kSignature = "VAZEZ variables' file (type C)\n\x1A"s;
// 32 bytes of signature, 96 slots of 8 bytes (768) and a name area of 1024 bytes: 32 + 768 + 1024
// = 1824.
constexpr std::size_t kFileSize = 1824;
constexpr double kUntouched = 9.0;  // what the store holds before a load

// Takes the bytes from the low end of the bit pattern by shifting, so the result does not depend
// on the byte order of the host. 1.0 is 0x3FF0000000000000 and gives six zero bytes, then F0 and
// 3F.
std::string little_endian(double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  std::string bytes;
  for (int b = 0; b < 8; ++b, bits >>= 8) bytes += static_cast<char>(bits & 0xFF);
  return bytes;
}

// A whole file: the signature, slots 0 to 95, the name area padded with NULs.
std::string file_image(double (*slot_value)(int), std::string area) {
  std::string image = kSignature;
  for (int slot = 0; slot < kPersistentSlots; ++slot) image += little_endian(slot_value(slot));
  // Pads a short area, but would also silently cut one that is too long; the test of damaged areas
  // therefore checks the size before it calls this.
  area.resize(kNameAreaSize, '\0');
  return image + area;
}

double sample_value(int slot) { return slot + 0.5; }

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// an expected image instead of stopping the test.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  fs::permissions(path.parent_path(), fs::perms::owner_all);  // the program uses no other directory
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before a load follows.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> loaded_names() {
  std::vector<std::string> names;
  for (int j = 0; j < name_count(); ++j) names.emplace_back(name_of(j));
  return names;
}

// The store is global and outlives a test, hence the call both before and after each one. Tests
// also call it between a save and a load, so that nothing left in memory can pass for loaded data.
void empty_store() {
  value_table.fill(kUntouched);
  name_area.fill('\0');
  reset_names();
  error_code = kNoError;
}

class VariablesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vazez-var-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the buffer, so the string must be writable, and it holds
    // the real directory name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The vazez directory is not created here; a save or write_bytes() has to make it.
    path_ = dir_ / "vazez" / "vazez.var";
    empty_store();
  }
  void TearDown() override {
    // Tests may have taken write permission away, and remove_all() could not delete the entries of
    // such a directory.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    if (fs::exists(dir_ / "vazez")) fs::permissions(dir_ / "vazez", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
    empty_store();
  }

  // Saves the sample store to path_ and gives the file's bytes.
  std::string save_sample() {
    for (int slot = 0; slot < kPersistentSlots; ++slot) value_table[static_cast<std::size_t>(slot)] = sample_value(slot);
    save_variables_file(path_.string());
    return read_bytes(path_);
  }

  fs::path dir_;
  fs::path path_;
};

TEST_F(VariablesFile, RoundTripKeepsEverySlotAndName) {
  for (int slot = 0; slot < kPersistentSlots; ++slot) value_table[static_cast<std::size_t>(slot)] = slot * 1.25 - 40.0;
  value_table[kFirstLetterSlot] = 1.0;  // A
  // Negative zero, like the extreme values after it, shows whether the exact bit pattern survives.
  value_table[2] = -0.0;
  value_table[3] = kMinim;
  value_table[4] = -DBL_MAX;
  ASSERT_EQ(find_or_add_name("PRICE"), kFirstNamedSlot);
  ASSERT_EQ(find_or_add_name("TOTAL_2"), kFirstNamedSlot + 1);
  value_table[kFirstNamedSlot] = 5.0;
  value_table[kFirstNamedSlot + 1] = 7.5;
  // Copied before the save, because empty_store() overwrites the table before the comparison.
  const auto saved = value_table;

  save_variables_file(path_.string());

  const std::string bytes = read_bytes(path_);
  ASSERT_EQ(bytes.size(), kFileSize);
  EXPECT_EQ(bytes.substr(0, 32), kSignature);
  EXPECT_EQ(bytes.substr(40, 8), "\x00\x00\x00\x00\x00\x00\xF0\x3F"s);  // A = 1.0, little-endian
  // Offset 800 is the start of the name area: a newline, then each name with its NUL. That is 1 +
  // 6 + 8 = 15 bytes, the value expected in name_area_used below; the sixteenth byte is the NUL of
  // the closing empty string.
  EXPECT_EQ(bytes.substr(800, 16), "\nPRICE\0TOTAL_2\0\0"s);
  for (int slot = 0; slot < kPersistentSlots; ++slot) {
    EXPECT_EQ(bytes.substr(32 + 8 * static_cast<std::size_t>(slot), 8), little_endian(saved[static_cast<std::size_t>(slot)])) << slot;
  }

  empty_store();
  load_variables_file(path_.string());

  // Compares bytes, since == would take -0.0 and 0.0 for equal.
  EXPECT_EQ(std::memcmp(value_table.data(), saved.data(), 8 * kPersistentSlots), 0);
  EXPECT_EQ(loaded_names(), (std::vector<std::string>{"PRICE", "TOTAL_2"}));
  EXPECT_EQ(name_area_used, 15);
  // The loaded names must also work for lookup: a known name gives its old slot, and a new one
  // gets the next free slot.
  EXPECT_EQ(find_or_add_name("TOTAL_2"), kFirstNamedSlot + 1);
  EXPECT_EQ(find_or_add_name("NEW"), kFirstNamedSlot + 2);
}

TEST_F(VariablesFile, SignatureDifferingInOneByteLoadsNothing) {
  const std::string good = file_image(sample_value, "\nPRICE\0"s);
  for (std::size_t at = 0; at < kSignature.size(); ++at) {
    SCOPED_TRACE(at);
    std::string bad = good;
    // Flipping the lowest bit always changes the byte, for example V (56h) to W (57h). The rest of
    // the image stays valid, so only the signature can cause the refusal.
    bad[at] = static_cast<char>(bad[at] ^ 0x01);
    write_bytes(path_, bad);
    empty_store();

    load_variables_file(path_.string());

    EXPECT_EQ(value_table[0], kUntouched);
    EXPECT_EQ(value_table[95], kUntouched);
    EXPECT_EQ(name_count(), 0);
  }
}

TEST_F(VariablesFile, MissingFileLoadsNothing) {
  load_variables_file(path_.string());
  EXPECT_EQ(value_table[0], kUntouched);
  EXPECT_EQ(name_count(), 0);
}

// What a short file does not supply keeps what the store held.
TEST_F(VariablesFile, ShortOrLongFileLoadsWhatItHolds) {
  struct Case {
    std::size_t length;
    int slots_loaded;
    std::vector<std::string> names;
  };
  // The fourth length is 61 bytes: the signature, three whole slots and 5 bytes of the next. That
  // partial value must not be stored, so slot 3 stays at 9.0. Length 807 ends just after the NUL
  // of PRICE, and the last case has 100 surplus bytes that must be ignored.
  const Case cases[] = {
      {0, 0, {}},
      {31, 0, {}},
      {32, 0, {}},
      {32 + 8 * 3 + 5, 3, {}},
      {800, 96, {}},
      {800 + 7, 96, {"PRICE"}},
      {kFileSize, 96, {"PRICE", "AB"}},
      {kFileSize + 100, 96, {"PRICE", "AB"}},
  };
  const std::string full = file_image(sample_value, "\nPRICE\0AB\0"s) + std::string(100, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    write_bytes(path_, full.substr(0, c.length));
    empty_store();

    load_variables_file(path_.string());

    for (int slot = 0; slot < kPersistentSlots; ++slot) {
      EXPECT_EQ(value_table[static_cast<std::size_t>(slot)], slot < c.slots_loaded ? sample_value(slot) : kUntouched) << slot;
    }
    EXPECT_EQ(loaded_names(), c.names);
  }
}

// One damaged name area: the suffix of its test's name, a function that builds the bytes, and the
// names expected to survive the load.
struct DamagedArea {
  const char* name;
  std::string (*area)();
  std::vector<std::string> names;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const DamagedArea& c, std::ostream* os) { *os << c.name; }

// Names run N10, N11 and so on, 4 bytes each with the NUL. 70 of them take 1 + 280 = 281 bytes,
// far below the area's size, so it is the limit on the number of names that is reached and not the
// space.
std::string many_names(int count) {
  std::string area = "\n";
  for (int j = 0; j < count; ++j) area += "N" + std::to_string(10 + j) + '\0';
  return area;
}

std::vector<std::string> first_names(int count) {
  std::vector<std::string> names;
  for (int j = 0; j < count; ++j) names.push_back("N" + std::to_string(10 + j));
  return names;
}

// A name that runs up to `nul_at`, after the name AB.
std::string long_name_ending_at(std::size_t nul_at) {
  // The C's run from offset 4 to nul_at - 1, and D's without a NUL fill what is left. With the NUL
  // at 1023 no byte remains for the closing empty string, so the name must be dropped. With it at
  // 1022 one byte remains, and the name of 1022 - 4 = 1018 letters is kept.
  std::string area = "\nAB\0"s;
  area += std::string(nul_at - area.size(), 'C');
  area += '\0';
  return area + std::string(kNameAreaSize - area.size(), 'D');
}

// A damaged area is cut at the first name the program could not have
// written; the names before it are kept.
const DamagedArea kDamagedAreas[] = {
    {"AllZero", [] { return std::string(kNameAreaSize, '\0'); }, {}},
    {"NoNulAnywhere", [] { return "\n" + std::string(kNameAreaSize - 1, 'A'); }, {}},
    {"NoClosingEmptyString", [] { return "\nAB\0CD\0"s + std::string(kNameAreaSize - 7, 'E'); }, {"AB", "CD"}},
    {"MoreThan64Names", [] { return many_names(70); }, first_names(64)},
    {"Exactly64Names", [] { return many_names(64); }, first_names(64)},
    {"LowerCaseLetter", [] { return "\nAB\0cD\0EF\0"s; }, {"AB"}},
    {"ByteAbove7F", [] { return "\nAB\0C\xE9\0EF\0"s; }, {"AB"}},
    {"ControlByte", [] { return "\nAB\0C\n\0EF\0"s; }, {"AB"}},
    {"SingleLetter", [] { return "\nAB\0X\0EF\0"s; }, {"AB"}},
    {"DigitFirst", [] { return "\n1A\0EF\0"s; }, {}},
    {"RepeatedName", [] { return "\nAB\0CD\0AB\0EF\0"s; }, {"AB", "CD"}},
    {"NoRoomForTheClosingString", [] { return long_name_ending_at(kNameAreaSize - 1); }, {"AB"}},
    {"LastNameFitsExactly", [] { return long_name_ending_at(kNameAreaSize - 2); },
     {"AB", std::string(kNameAreaSize - 2 - 4, 'C')}},
};

class VariablesFileDamagedNames : public VariablesFile, public ::testing::WithParamInterface<DamagedArea> {};

TEST_P(VariablesFileDamagedNames, LoadsSafelyAndStaysUsable) {
  const DamagedArea& c = GetParam();
  const std::string area = c.area();
  ASSERT_LE(area.size(), static_cast<std::size_t>(kNameAreaSize));
  write_bytes(path_, file_image(sample_value, area));

  load_variables_file(path_.string());

  EXPECT_EQ(loaded_names(), c.names);
  // Must stop the test on failure, because the next line uses name_area_used as an index.
  ASSERT_LT(name_area_used, kNameAreaSize);
  EXPECT_EQ(name_area[name_area_used], '\0');
  // The store goes on working: a new name either fits or is refused with
  // the proper error, and the compaction drops it again.
  const int slot = find_or_add_name("NEWNAME");
  if (slot < 0) {
    EXPECT_TRUE(error_code == kUserVarAreaExceed || error_code == kNameAreaFilledUp) << error_code;
  } else {
    EXPECT_EQ(slot, kFirstNamedSlot + static_cast<int>(c.names.size()));
  }
  // Compaction drops names whose value is zero. All kMaxNames slots are cleared, so it does not
  // matter how many names were kept or whether NEWNAME got in.
  for (int j = 0; j < kMaxNames; ++j) value_table[static_cast<std::size_t>(kFirstNamedSlot + j)] = 0.0;
  compact_names();
  EXPECT_EQ(name_count(), 0);
}

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Areas, VariablesFileDamagedNames, ::testing::ValuesIn(kDamagedAreas),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The order of the entries is unspecified; callers compare a single entry or only the count.
std::vector<std::string> directory_entries(const fs::path& dir) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry.path().filename().string());
  return entries;
}

TEST_F(VariablesFile, SaveThatFailsPartWayLeavesTheOldFile) {
  const std::string old_bytes = save_sample();
  ASSERT_EQ(old_bytes.size(), kFileSize);
  // Makes the new image differ from the old one, so a file that was replaced after all would be
  // noticed.
  value_table[1] = 99.0;

  // A file-size limit makes the write of the new file fail after 1000 bytes.
  rlimit saved_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error that the save has to handle.
  const auto saved_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved_limit;
  // Only the soft limit is lowered, so the process may raise it again without privileges.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  save_variables_file(path_.string());
  setrlimit(RLIMIT_FSIZE, &saved_limit);
  signal(SIGXFSZ, saved_handler);

  EXPECT_EQ(read_bytes(path_), old_bytes);
  EXPECT_EQ(directory_entries(path_.parent_path()), std::vector<std::string>{"vazez.var"});
}

// Two runs save at once, over and over, and are killed at a random moment:
// the file is always one of the whole images, and the saves that were cut
// short leave one temporary file at most, not one each.
TEST_F(VariablesFile, SavesKilledPartWayLeaveAWholeFileAndOneTemporaryAtMost) {
  const std::string first = save_sample();
  std::vector<std::string> images{first};
  // The three valid images differ only in slot 1, at offset 32 + 8 = 40: 1.5 from the sample,
  // 100.0 from the first saver and 200.0 from the second.
  for (const double a : {100.0, 200.0}) images.push_back(std::string(first).replace(kSignature.size() + 8, 8, little_endian(a)));
  // A fixed seed repeats the same delays in each run, though the scheduling of the processes still
  // varies.
  std::srand(6);
  for (int round = 0; round < 40; ++round) {
    pid_t savers[2];
    for (int s = 0; s < 2; ++s) {
      savers[s] = fork();
      ASSERT_GE(savers[s], 0);
      if (savers[s] == 0) {
        value_table[1] = 100.0 * (s + 1);
        // The child must never leave this loop, or it would go on running the tests as a second
        // copy of the parent. Only SIGKILL ends it.
        for (;;) save_variables_file(path_.string());
      }
    }
    usleep(static_cast<useconds_t>(200 + std::rand() % 2000));
    for (const pid_t saver : savers) {
      kill(saver, SIGKILL);
      // Waiting for the child makes sure it is gone, so after this loop no saver can still change
      // the directory while it is being checked.
      waitpid(saver, nullptr, 0);
    }
    const std::string now = read_bytes(path_);
    ASSERT_NE(std::find(images.begin(), images.end(), now), images.end()) << "round " << round << ": " << now.size() << " bytes";
    // The file itself and one leftover. The directory is not cleaned between rounds, so leftovers
    // that piled up would exceed the limit.
    ASSERT_LE(directory_entries(path_.parent_path()).size(), 2U) << "round " << round;
  }
  // The savers changed only their own copies of the store. With slot 1 at its sample value again,
  // this save must give the first image, despite what the killed savers left behind.
  value_table[1] = 1.5;
  save_variables_file(path_.string());
  EXPECT_EQ(read_bytes(path_), first);
}

// A run stopped in the middle of its save holds the lock: the next run
// gives its own save up after a while instead of waiting for ever.
TEST_F(VariablesFile, SaveGivesUpOnADirectoryLockedForLong) {
  const std::string old_bytes = save_sample();
  value_table[1] = 99.0;
  // flock() locks belong to the open file description, so a lock taken through this descriptor
  // also blocks a save in the same process that opens the directory itself.
  const int held = open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  const bool saved = save_variables_file(path_.string());
  const auto waited = std::chrono::steady_clock::now() - start;
  const std::string said = testing::internal::GetCapturedStderr();
  // Closing the only descriptor releases the lock, which lets the last save of the test succeed.
  close(held);

  EXPECT_FALSE(saved);
  EXPECT_LT(waited, std::chrono::seconds(8));
  EXPECT_EQ(said, "vazez: " + path_.string() + ": not saved: another run kept its directory locked\n");
  EXPECT_EQ(read_bytes(path_), old_bytes);
  EXPECT_TRUE(save_variables_file(path_.string()));  // free again
}

TEST_F(VariablesFile, SaveIntoReadOnlyDirectoryLeavesTheOldFile) {
  // Permission bits do not stop root, so the save would succeed and the test would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  const std::string old_bytes = save_sample();
  value_table[1] = 99.0;
  // Read and search permission remain, so the old file can still be read, but no entry can be
  // created or renamed in the directory. TearDown() gives the write permission back.
  fs::permissions(path_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);

  save_variables_file(path_.string());

  EXPECT_EQ(read_bytes(path_), old_bytes);
}

TEST_F(VariablesFile, SaveWhereTheDirectoryIsAFileChangesNothing) {
  // With a plain file in the place of the directory, the path can be neither created nor opened.
  write_bytes(dir_ / "vazez", "not a directory");

  save_variables_file(path_.string());

  EXPECT_EQ(read_bytes(dir_ / "vazez"), "not a directory");
}

TEST_F(VariablesFile, SaveCreatesMissingDirectoriesPrivate) {
  // mkdtemp makes the directory 0700; 0750 differs from the mode of the new directories, so a save
  // that also changed existing ones would show.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const fs::path deep = dir_ / "a" / "b" / "vazez" / "vazez.var";
  // With no mask, the modes come from the program alone. A mask of 077 would turn even a directory
  // made with 0777 into 0700 and hide the difference.
  const mode_t saved_mask = umask(0);
  save_variables_file(deep.string());
  umask(saved_mask);

  EXPECT_EQ(read_bytes(deep).size(), kFileSize);
  for (const fs::path& made : {dir_ / "a", dir_ / "a" / "b", dir_ / "a" / "b" / "vazez"}) {
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_mode & 07777, 0700U) << made;
  }
  struct stat top {};
  ASSERT_EQ(stat(dir_.c_str(), &top), 0);
  EXPECT_EQ(top.st_mode & 07777, 0750U);  // an existing directory keeps its mode
}

struct PathCase {
  const char* xdg_data_home;  // nullptr: unset
  const char* home;
  const char* path;
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << "XDG_DATA_HOME=" << (c.xdg_data_home != nullptr ? c.xdg_data_home : "(unset)")
      << " HOME=" << (c.home != nullptr ? c.home : "(unset)");
}

// Environment variables belong to the whole process, so the values found at the start are kept
// here and put back after each case.
class VariablesFilePath : public ::testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      // Copied into a string, since a later setenv() may invalidate the pointer from getenv().
      // nullopt records that the variable was unset, which differs from being set but empty.
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) set(name.c_str(), value ? value->c_str() : nullptr);
  }
  // A null value removes the variable; otherwise the final 1 makes setenv() overwrite what is
  // there.
  static void set(const char* name, const char* value) {
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_P(VariablesFilePath, FollowsTheEnvironment) {
  const PathCase& c = GetParam();
  set("XDG_DATA_HOME", c.xdg_data_home);
  set("HOME", c.home);
  EXPECT_EQ(variables_file_path(), c.path);
}

// An absolute XDG_DATA_HOME decides the path even when HOME is unset. If it is unset or relative,
// the path lies in .local/share below HOME, so /h gives /h/.local/share/vazez/vazez.var.
INSTANTIATE_TEST_SUITE_P(Environments, VariablesFilePath,
                         ::testing::Values(PathCase{"/x/data", "/h", "/x/data/vazez/vazez.var"},
                                           PathCase{"/x/data", nullptr, "/x/data/vazez/vazez.var"},
                                           PathCase{nullptr, "/h", "/h/.local/share/vazez/vazez.var"},
                                           PathCase{"", "/h", "/h/.local/share/vazez/vazez.var"},
                                           // A relative directory would move with the working directory.
                                           PathCase{"data", "/h", "/h/.local/share/vazez/vazez.var"},
                                           PathCase{nullptr, nullptr, ""},
                                           PathCase{"", "", ""}));

}  // namespace
}  // namespace vazez
