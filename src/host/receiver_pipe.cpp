#include "host/receiver_pipe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vazez {

std::string receiver_directory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative directory would move with the current directory, so the
  // calculator and the receiver could miss each other.
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/vazez";
  return "/tmp/vazez-" + std::to_string(geteuid());
}

std::string receiver_pipe_path() { return receiver_directory() + "/$$VUD"; }

DirectoryCheck check_private_directory(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? DirectoryCheck::kMissing : DirectoryCheck::kUnusable;
  if (!S_ISDIR(st.st_mode)) return DirectoryCheck::kNotADirectory;
  if (st.st_uid != geteuid()) return DirectoryCheck::kOtherOwner;
  if ((st.st_mode & 077) != 0) return DirectoryCheck::kOpenToOthers;
  return DirectoryCheck::kPrivate;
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

}  // namespace vazez
