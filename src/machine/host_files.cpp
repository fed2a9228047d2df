/*
 * Finds a base directory in the environment, makes the directories above a file and swaps in new
 * content by rename, which needs those directories to exist already.
 */
#include "machine/host_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vazez {

namespace {

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool write_all(int fd, std::span<const unsigned char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string xdg_base_directory(const char* variable, const char* home_relative) {
  // A relative value counts as unset, as the XDG rules demand.
  if (const std::string_view base = environment(variable); base.starts_with('/')) return std::string(base);
  if (const std::string_view home = environment("HOME"); !home.empty()) return std::string(home) + "/" + home_relative;
  return {};
}

bool make_directories(const std::string& path) {
  // /a/b/c makes /a and /a/b; what follows the last slash is left as the file's name.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool replace_file(const std::string& path, std::span<const unsigned char> bytes) {
  // In the target's directory, so that rename stays on one file system and replaces the target
  // atomically.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  const bool written = write_all(fd, bytes) && fsync(fd) == 0;
  // close comes first so that the descriptor is released even after a failed write.
  if (close(fd) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

}  // namespace vazez
