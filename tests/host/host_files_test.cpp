// The variables file and the stored state against what a file system can
// put in their place, through the built program: it must never hang, never
// read or write through anything but the user's own regular file, name every
// failure on standard error with status 1, and leave the previous file whole.
#include "host/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace vazez {
namespace {

namespace fs = std::filesystem;
using process::Strings;

constexpr uid_t kNobody = 65534;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_regular(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Little-endian, as both files hold their numbers.
std::uint64_t number_at(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint64_t n = 0;
  for (std::size_t b = size; b-- > 0;) n = n << 8 | static_cast<unsigned char>(bytes[at + b]);
  return n;
}

// The run's own saves: A = 7, and the degree mode.
bool saved_a_7(const std::string& bytes) {
  return bytes.size() == 1824 && std::bit_cast<double>(number_at(bytes, 40, 8)) == 7.0;
}
bool saved_degree_mode(const std::string& bytes) { return bytes.size() == 16384 && number_at(bytes, 0x824, 2) == 1; }

// What a file is after the run: as before it, the run's own save, or the
// thing put in its place, still there and not a regular file.
enum class After { kOld, kNew, kPlanted };

// The tree of one case: the data and state directories, the program's two
// files in them, and a file elsewhere that links may point at.
struct Tree {
  fs::path root;
  fs::path data() const { return root / "data/vazez"; }
  fs::path state() const { return root / "state/vazez"; }
  fs::path variables() const { return data() / "vazez.var"; }
  fs::path stored() const { return state() / "vadEVIZO"; }
  fs::path elsewhere() const { return root / "elsewhere"; }
};

// Who the program runs as: as root it would pass over every file mode, so a
// root test runs it as nobody when it can.
struct Runner {
  uid_t uid;
  Strings prefix;
};

Runner find_runner(const std::string& probe_dir) {
  if (geteuid() != 0) return {geteuid(), {}};
  const Strings as_nobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  Strings probe = as_nobody;
  probe.insert(probe.end(), {"env", "-i", "HOME=" + probe_dir, VAZEZ_BINARY, "/NE", "/P", "1+1"});
  if (const process::Output r = process::run(probe); r.status == 0 && r.out == "2\n") return {kNobody, as_nobody};
  return {0, {}};
}

void give_tree_to(const fs::path& root, uid_t uid) {
  if (geteuid() != 0) return;
  lchown(root.c_str(), uid, uid);
  for (const auto& entry : fs::recursive_directory_iterator(root)) lchown(entry.path().c_str(), uid, uid);
}

enum class Needs { kNothing, kModes, kAnotherOwner };

struct FileCase {
  const char* name;
  void (*plant)(const Tree&);
  Needs needs;
  bool size_limit;  // the run under a file-size limit of a few hundred bytes
  int status;
  std::vector<std::string> named;  // what standard error names, relative to the tree; nothing said when empty
  After variables;
  After stored;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

void fifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

void symlink_to(const fs::path& target, const fs::path& path) {
  fs::remove(path);
  fs::create_symlink(target, path);
}

const FileCase kFileCases[] = {
    {"AllWell", [](const Tree&) {}, Needs::kNothing, false, 0, {}, After::kNew, After::kNew},
    {"FifoForTheVariablesFile", [](const Tree& t) { fifo(t.variables()); }, Needs::kNothing, false, 1,
     {"data/vazez/vazez.var"}, After::kPlanted, After::kNew},
    {"FifoForItsTemporaryFile", [](const Tree& t) { fifo(t.data() / "vazez.var.new"); }, Needs::kNothing, false, 0, {},
     After::kNew, After::kNew},
    {"FifoForTheStoredState", [](const Tree& t) { fifo(t.stored()); }, Needs::kNothing, false, 1, {"state/vazez/vadEVIZO"},
     After::kNew, After::kPlanted},
    {"FifoForTheStateTemporaryFile", [](const Tree& t) { fifo(t.state() / "vadEVIZO.new"); }, Needs::kNothing, false, 0, {},
     After::kNew, After::kNew},
    {"DirectoryForTheVariablesFile", [](const Tree& t) { fs::remove(t.variables()), fs::create_directory(t.variables()); },
     Needs::kNothing, false, 1, {"data/vazez/vazez.var"}, After::kPlanted, After::kNew},
    {"FullDirectoryForItsTemporaryFile", [](const Tree& t) { fs::create_directories(t.data() / "vazez.var.new/x"); },
     Needs::kNothing, false, 1, {"data/vazez/vazez.var"}, After::kOld, After::kNew},
    {"SymbolicLinkForTheVariablesFile", [](const Tree& t) { symlink_to(t.elsewhere(), t.variables()); }, Needs::kNothing,
     false, 1, {"data/vazez/vazez.var"}, After::kPlanted, After::kNew},
    {"SymbolicLinkForItsTemporaryFile", [](const Tree& t) { symlink_to(t.elsewhere(), t.data() / "vazez.var.new"); },
     Needs::kNothing, false, 0, {}, After::kNew, After::kNew},
    {"LinkToDevFullForTheStateTemporaryFile", [](const Tree& t) { symlink_to("/dev/full", t.state() / "vadEVIZO.new"); },
     Needs::kNothing, false, 0, {}, After::kNew, After::kNew},
    {"HardLinkForItsTemporaryFile", [](const Tree& t) { fs::create_hard_link(t.elsewhere(), t.data() / "vazez.var.new"); },
     Needs::kNothing, false, 0, {}, After::kNew, After::kNew},
    {"VariablesFileHardLinkedElsewhere",
     [](const Tree& t) { fs::remove(t.elsewhere()), fs::create_hard_link(t.variables(), t.elsewhere()); }, Needs::kNothing,
     false, 0, {}, After::kNew, After::kNew},
    {"DataDirectoryOpenToAll", [](const Tree& t) { fs::permissions(t.data(), fs::perms::all); }, Needs::kNothing, false, 1,
     {"data/vazez"}, After::kOld, After::kNew},
    {"StateDirectoryOpenToGroup", [](const Tree& t) { fs::permissions(t.state(), fs::perms::owner_all | fs::perms::group_all); },
     Needs::kNothing, false, 1, {"state/vazez"}, After::kNew, After::kOld},
    {"DataDirectoryOfAnotherUser", [](const Tree&) {}, Needs::kAnotherOwner, false, 1, {"data/vazez"}, After::kOld,
     After::kNew},
    {"VariablesFileOfMode000", [](const Tree& t) { fs::permissions(t.variables(), fs::perms::none); }, Needs::kModes, false, 1,
     {"data/vazez/vazez.var"}, After::kOld, After::kNew},
    {"ReadOnlyStateDirectory", [](const Tree& t) { fs::permissions(t.state(), fs::perms::owner_read | fs::perms::owner_exec); },
     Needs::kModes, false, 1, {"state/vazez/vadEVIZO"}, After::kNew, After::kOld},
    {"FileSizeLimit", [](const Tree&) {}, Needs::kNothing, true, 1, {"data/vazez/vazez.var", "state/vazez/vadEVIZO"},
     After::kOld, After::kOld},
};

class StoredFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vazez-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    tree_.root = pattern;
    runner_ = find_runner(tree_.root.string());
    fs::create_directory(tree_.root / "home");
    std::ofstream(tree_.elsewhere()) << "elsewhere";
    give_tree_to(tree_.root, runner_.uid);
    // A run that leaves both files, A = 5 in radian mode.
    ASSERT_EQ(run({"/V", "/P", "A=5"}).status, 0);
    old_variables_ = read_bytes(tree_.variables());
    old_stored_ = read_bytes(tree_.stored());
    ASSERT_EQ(old_variables_.size(), 1824U);
    ASSERT_EQ(old_stored_.size(), 16384U);
  }
  void TearDown() override {
    for (const fs::path& d : {tree_.data(), tree_.state()}) {
      if (fs::is_directory(fs::symlink_status(d))) fs::permissions(d, fs::perms::owner_all);
    }
    fs::remove_all(tree_.root);
  }

  // The program, as the runner, with only its own environment; killed after
  // the patience of process::run, so a hang fails the case.
  process::Output run(const Strings& args, bool size_limit = false) const {
    Strings command = runner_.prefix;
    if (size_limit) command.insert(command.end(), {"sh", "-c", "ulimit -f 1 && exec \"$@\"", "sh"});
    const std::string root = tree_.root.string();
    command.insert(command.end(), {"env", "-i", "LANG=C", "HOME=" + root + "/home", "XDG_DATA_HOME=" + root + "/data",
                                   "XDG_STATE_HOME=" + root + "/state", VAZEZ_BINARY});
    command.insert(command.end(), args.begin(), args.end());
    return process::run(command, {.separate_errors = true, .started = {}});
  }

  // The file at `path` after the run; `is_new` knows the run's own save.
  static void expect_file(const fs::path& path, After after, const std::string& old, bool (*is_new)(const std::string&)) {
    switch (after) {
      case After::kPlanted: EXPECT_FALSE(is_regular(path)) << path; break;
      case After::kOld: EXPECT_EQ(read_bytes(path), old) << path; break;
      case After::kNew: EXPECT_TRUE(is_new(read_bytes(path))) << path; break;
    }
  }

  Tree tree_;
  Runner runner_{};
  std::string old_variables_, old_stored_;
};

class StoredFiles : public StoredFilesTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(StoredFiles, StaysWithTheUsersOwnFilesAndSaysWhatIsWrong) {
  const FileCase& c = GetParam();
  if (c.needs == Needs::kModes && runner_.uid == 0) {
    GTEST_SKIP() << "root passes over file modes, and no unprivileged user (nobody, through setpriv) can run the program";
  }
  if (c.needs == Needs::kAnotherOwner && geteuid() != 0) GTEST_SKIP() << "only root can give a directory to another user";
  c.plant(tree_);
  const std::string elsewhere = read_bytes(tree_.elsewhere());
  give_tree_to(tree_.root, runner_.uid);
  if (c.needs == Needs::kAnotherOwner) {
    const uid_t other = runner_.uid == 0 ? kNobody : 0;
    ASSERT_EQ(lchown(tree_.data().c_str(), other, other), 0);
  }

  const process::Output r = run({"/V", "/D", "/P", "A=7"}, c.size_limit);

  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, "7\n");
  for (const std::string& named : c.named) {
    EXPECT_NE(r.err.find("vazez: " + (tree_.root / named).string() + ": "), std::string::npos) << named << " in " << r.err;
  }
  if (c.named.empty()) {
    EXPECT_EQ(r.err, "");
  }
  if (c.needs == Needs::kModes) {
    for (const fs::path& p : {tree_.variables(), tree_.state()}) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
  }
  expect_file(tree_.variables(), c.variables, old_variables_, saved_a_7);
  expect_file(tree_.stored(), c.stored, old_stored_, saved_degree_mode);
  EXPECT_EQ(read_bytes(tree_.elsewhere()), elsewhere);  // nothing written through a link
  // No temporary file is left, whatever stood in its place before.
  if (c.status == 0) {
    for (const fs::path& d : {tree_.data(), tree_.state()}) {
      EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 1) << d;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredFiles, ::testing::ValuesIn(kFileCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The saves of a run on a file system with no room left, in a mount
// namespace of its own so that nothing stays mounted whatever happens.
TEST_F(StoredFilesTest, AFullFileSystemKeepsThePreviousFiles) {
  const Strings unshare = geteuid() == 0 ? Strings{"unshare", "--mount", "--propagation", "private"}
                                         : Strings{"unshare", "--map-root-user", "--mount"};
  fs::create_directory(tree_.root / "full");
  Strings probe = unshare;
  probe.insert(probe.end(), {"sh", "-c", "mount -t tmpfs tmpfs \"$1\"", "sh", (tree_.root / "full").string()});
  if (process::run(probe).status != 0) GTEST_SKIP() << "no tmpfs can be mounted here (unshare and mount need privileges)";

  const char* script = R"(root=$1; shift
full=$root/full
mount -t tmpfs -o size=64k,mode=0700 tmpfs "$full" || exit 99
mkdir -m 700 "$full/data" "$full/data/vazez" "$full/state" "$full/state/vazez"
cp "$root/data/vazez/vazez.var" "$full/data/vazez/" && cp "$root/state/vazez/vadEVIZO" "$full/state/vazez/" || exit 99
cat /dev/zero > "$full/filler" 2>/dev/null
env -i LANG=C HOME="$root/home" XDG_DATA_HOME="$full/data" XDG_STATE_HOME="$full/state" "$@"
status=$?
cmp -s "$root/data/vazez/vazez.var" "$full/data/vazez/vazez.var" && echo "variables kept"
cmp -s "$root/state/vazez/vadEVIZO" "$full/state/vazez/vadEVIZO" && echo "state kept"
ls -A "$full/data/vazez" "$full/state/vazez"
exit $status)";
  Strings command = unshare;
  command.insert(command.end(), {"sh", "-c", script, "sh", tree_.root.string(), VAZEZ_BINARY, "/V", "/D", "/P", "A=7"});
  const process::Output r = process::run(command, {.separate_errors = true, .started = {}});

  EXPECT_EQ(r.status, 1) << r.err;
  const fs::path full = tree_.root / "full";
  EXPECT_EQ(r.out, "7\nvariables kept\nstate kept\n" + (full / "data/vazez").string() + ":\nvazez.var\n\n" +
                       (full / "state/vazez").string() + ":\nvadEVIZO\n");
  for (const char* file : {"data/vazez/vazez.var", "state/vazez/vadEVIZO"}) {
    EXPECT_NE(r.err.find("vazez: " + (full / file).string() + ": not saved: No space left on device\n"), std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace vazez
