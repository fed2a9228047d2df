#include "host/host_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vazez {

bool file_problem_reported = false;

namespace {

// A run that finds the directory locked waits this long for the other run's
// save, which takes milliseconds, then gives its own save up.
constexpr int kLockTries = 600;
constexpr struct timespec kLockPause {0, 5'000'000};

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

DirectoryCheck judge_directory(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return DirectoryCheck::kNotADirectory;
  if (st.st_uid != geteuid()) return DirectoryCheck::kOtherOwner;
  if ((st.st_mode & 077) != 0) return DirectoryCheck::kOpenToOthers;
  return DirectoryCheck::kPrivate;
}

// The directory, opened without following a link so that what is judged is
// what the files are then opened in; -1 when it is not private.
int open_private_directory(const std::string& path, DirectoryCheck& check) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR also comes from a file on the way to it, which makes the
    // directory impossible rather than something else.
    const int error = errno;
    struct stat st {};
    const bool something_else = (error == ENOTDIR || error == ELOOP) && lstat(path.c_str(), &st) == 0;
    check = error == ENOENT ? DirectoryCheck::kMissing
            : something_else ? DirectoryCheck::kNotADirectory
                             : DirectoryCheck::kUnusable;
    return -1;
  }
  struct stat st {};
  check = fstat(fd, &st) == 0 ? judge_directory(st) : DirectoryCheck::kUnusable;
  if (check == DirectoryCheck::kPrivate) return fd;
  close(fd);
  return -1;
}

void report_directory(const std::string& path, DirectoryCheck check) {
  report_file_problem(path, std::string(describe(check)) + "; not used in this run");
}

const char* not_regular(mode_t mode) {
  if (S_ISLNK(mode)) return "is a symbolic link, not a regular file";
  if (S_ISDIR(mode)) return "is a directory, not a regular file";
  if (S_ISFIFO(mode)) return "is a named pipe, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  return "is not a regular file";
}

KeptFile refuse(const std::string& path, const char* why) {
  report_file_problem(path, std::string(why) + "; not read, and not replaced in this run");
  return KeptFile::kRefused;
}

// Where the file's name starts in `path`.
std::size_t name_start(const std::string& path) { return path.rfind('/') + 1; }

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

KeptFile read_in(int directory, const std::string& path, std::span<unsigned char> bytes, std::size_t& got) {
  const char* name = path.c_str() + name_start(path);
  // Looked at before it is opened, since opening a device can act by itself;
  // and again once open, since the name may have changed hands meanwhile.
  struct stat st {};
  if (fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? KeptFile::kMissing : refuse(path, std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return refuse(path, not_regular(st.st_mode));
  const int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refuse(path, errno == ELOOP ? not_regular(S_IFLNK) : std::strerror(errno));
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return refuse(path, not_regular(st.st_mode));
  }
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return refuse(path, std::strerror(error));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return KeptFile::kRead;
}

// Creates each missing directory on the way to the last '/' of `path`,
// private to the user (mode 0700).
bool make_directories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool write_all(int fd, std::span<const unsigned char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Two runs that end at the same moment take turns. Only the user can open
// the directory, so only another run of the user's holds the lock, for the
// milliseconds of its save; one stopped while saving costs this save, never
// a hang. Where the file system has no locks (some network ones) the save
// goes on without.
bool lock_directory(int directory) {
  for (int tries = 0;; ++tries) {
    if (flock(directory, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (tries == kLockTries) return false;
    nanosleep(&kLockPause, nullptr);
  }
}

bool replace_in(int directory, const std::string& path, std::span<const unsigned char> bytes) {
  const auto fail = [&path](const char* why) {
    report_file_problem(path, std::string("not saved: ") + why);
    return false;
  };
  if (!lock_directory(directory)) return fail("another run kept its directory locked");
  const char* name = path.c_str() + name_start(path);
  // Every run writes the same temporary file, so that one killed while
  // saving leaves that one behind, not a new one each time. What is there
  // goes first, and the file is then made afresh: a planted file or a link
  // never receives the data.
  const std::string temporary = std::string(name) + ".new";
  unlinkat(directory, temporary.c_str(), 0);
  const int fd = openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  bool done = write_all(fd, bytes) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && renameat(directory, temporary.c_str(), directory, name) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    unlinkat(directory, temporary.c_str(), 0);
    return fail(std::strerror(error));
  }
  // The new name is in the directory, which must reach the disk too.
  if (fsync(directory) != 0 && errno != EINVAL) {
    report_file_problem(path, std::string("saved, but it may not outlast a crash: ") + std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

std::string xdg_base_directory(const char* variable, const char* home_relative) {
  if (const std::string_view base = environment(variable); base.starts_with('/')) return std::string(base);
  if (const std::string_view home = environment("HOME"); home.starts_with('/')) return std::string(home) + "/" + home_relative;
  return {};
}

DirectoryCheck check_private_directory(const std::string& path) {
  DirectoryCheck check;
  const int fd = open_private_directory(path, check);
  if (fd >= 0) close(fd);
  return check;
}

DirectoryCheck make_private_directory(const std::string& path) {
  // A directory made here by someone else between the two calls fails the check.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return errno == ENOENT || errno == ENOTDIR ? DirectoryCheck::kMissing : DirectoryCheck::kUnusable;
  }
  return check_private_directory(path);
}

const char* describe(DirectoryCheck check) {
  switch (check) {
    case DirectoryCheck::kPrivate: return "usable";
    case DirectoryCheck::kMissing: return "does not exist and cannot be created";
    case DirectoryCheck::kNotADirectory: return "is not a directory (a symbolic link is not used either)";
    case DirectoryCheck::kOtherOwner: return "belongs to another user";
    case DirectoryCheck::kOpenToOthers: return "is open to other users (its mode must be 0700)";
    case DirectoryCheck::kUnusable: return "cannot be created or examined";
  }
  return "cannot be used";
}

void report_file_problem(std::string_view subject, std::string_view text) {
  std::fprintf(stderr, "vazez: %.*s: %.*s\n", static_cast<int>(subject.size()), subject.data(), static_cast<int>(text.size()),
               text.data());
  file_problem_reported = true;
}

bool check_kept_directory(const std::string& directory) {
  const DirectoryCheck check = check_private_directory(directory);
  if (check == DirectoryCheck::kPrivate || check == DirectoryCheck::kMissing) return true;
  report_directory(directory, check);
  return false;
}

KeptFile read_kept_file(const std::string& path, std::span<unsigned char> bytes, std::size_t& got) {
  got = 0;
  DirectoryCheck check;
  const std::string directory_path = directory_of(path);
  const int directory = open_private_directory(directory_path, check);
  if (directory < 0) {
    if (check == DirectoryCheck::kMissing) return KeptFile::kMissing;
    report_directory(directory_path, check);
    return KeptFile::kRefused;
  }
  const KeptFile result = read_in(directory, path, bytes, got);
  close(directory);
  return result;
}

bool replace_file(const std::string& path, std::span<const unsigned char> bytes) {
  if (!make_directories(path)) {
    report_file_problem(path, std::string("not saved: ") + std::strerror(errno));
    return false;
  }
  const std::string directory_path = directory_of(path);
  DirectoryCheck check;
  const int directory = open_private_directory(directory_path, check);
  if (directory < 0) {
    report_directory(directory_path, check);
    return false;
  }
  const bool replaced = replace_in(directory, path, bytes);
  close(directory);  // and with it the lock
  return replaced;
}

}  // namespace vazez
