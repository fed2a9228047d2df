#include "host/host_files.h"

#include <fcntl.h>
#include <sys/file.h>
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
  if (const std::string_view base = environment(variable); base.starts_with('/')) return std::string(base);
  if (const std::string_view home = environment("HOME"); !home.empty()) return std::string(home) + "/" + home_relative;
  return {};
}

bool make_directories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool replace_file(const std::string& path, std::span<const unsigned char> bytes) {
  // Every run writes the same temporary file, so one killed while saving
  // leaves that one behind for the next to reuse, not a new one each time.
  // The lock keeps two runs from writing it at once; a run that waited for
  // it checks that the name still leads to the file it locked, which the
  // other run may have renamed or removed meanwhile.
  const std::string temporary = path + ".new";
  int fd = -1;
  for (;;) {
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat locked {};
    struct stat named {};
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) {
      close(fd);
      return false;
    }
    if (stat(temporary.c_str(), &named) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) break;
    close(fd);
  }
  const bool written = ftruncate(fd, 0) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
  const bool replaced = written && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!replaced) unlink(temporary.c_str());
  close(fd);  // after the rename: the lock is held until the name is free again
  return replaced;
}

}  // namespace vazez
