#include "driver/variables_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/value_store.h"

namespace vazez {

namespace {

constexpr std::string_view variables_signature{"VAZEZ variables' file (type C)\n\x1A", 32};
constexpr std::size_t kValuesOffset = 32;
constexpr std::size_t kNamesOffset = kValuesOffset + 8 * kPersistentSlots;  // 800
constexpr std::size_t kFileSize = kNamesOffset + kNameAreaSize;            // 1824

using FileImage = std::array<unsigned char, kFileSize>;

// Doubles are little-endian in the file whatever the host.
double read_double(const unsigned char* bytes) {
  std::uint64_t bits = 0;
  for (int b = 7; b >= 0; --b) bits = bits << 8 | bytes[b];
  return std::bit_cast<double>(bits);
}

void write_double(unsigned char* bytes, double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  for (int b = 0; b < 8; ++b, bits >>= 8) bytes[b] = static_cast<unsigned char>(bits & 0xFF);
}

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Each missing directory of the file's path, created private to the user.
bool make_directories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool write_all(int fd, const FileImage& image) {
  std::size_t done = 0;
  while (done < image.size()) {
    const ssize_t n = write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string variables_file_path() {
  // Relative directories are not used: the file would move with the current directory.
  if (const std::string_view data = environment("XDG_DATA_HOME"); data.starts_with('/')) {
    return std::string(data) + "/vazez/vazez.var";
  }
  if (const std::string_view home = environment("HOME"); !home.empty()) {
    return std::string(home) + "/.local/share/vazez/vazez.var";
  }
  return {};
}

void load_variables_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  FileImage image;
  const std::size_t got = std::fread(image.data(), 1, image.size(), file);
  std::fclose(file);
  if (got < variables_signature.size() || std::memcmp(image.data(), variables_signature.data(), variables_signature.size()) != 0) {
    return;
  }
  // What a short file does not supply keeps its earlier contents.
  for (std::size_t slot = 0; slot < kPersistentSlots && kValuesOffset + 8 * (slot + 1) <= got; ++slot) {
    value_table[slot] = read_double(&image[kValuesOffset + 8 * slot]);
  }
  if (got > kNamesOffset) std::memcpy(name_area.data(), &image[kNamesOffset], got - kNamesOffset);
  rebuild_name_table();
}

void save_variables_file(const std::string& path) {
  if (path.empty() || !make_directories(path)) return;
  FileImage image;
  std::memcpy(image.data(), variables_signature.data(), variables_signature.size());
  for (std::size_t slot = 0; slot < kPersistentSlots; ++slot) write_double(&image[kValuesOffset + 8 * slot], value_table[slot]);
  std::memcpy(&image[kNamesOffset], name_area.data(), kNameAreaSize);

  // The new file takes the old one's name only once it is whole on disk, so
  // a failure or a crash at any moment leaves the last good file.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return;
  const bool written = write_all(fd, image) && fsync(fd) == 0;
  if (close(fd) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0) return;
  unlink(temporary.c_str());
}

}  // namespace vazez
