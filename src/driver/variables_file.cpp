/*
 * Keeps the persistent variables between runs as one fixed image: a 32-byte signature, the values
 * as 8-byte doubles, then the name area. Loading copies what the file supplies into value_table
 * and name_area and then rebuilds the name table; saving fills a whole image and hands it to
 * replace_file. An empty path from variables_file_path makes loading report the problem and give
 * false.
 */
#include "driver/variables_file.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/value_store.h"
#include "host/host_files.h"

namespace vazez {

namespace {

// The explicit length leaves out the literal's closing NUL; it must equal kValuesOffset.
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

}  // namespace

std::string variables_file_path() {
  const std::string data = xdg_base_directory("XDG_DATA_HOME", ".local/share");
  return data.empty() ? std::string() : data + "/vazez/vazez.var";
}

bool load_variables_file(const std::string& path) {
  if (path.empty()) {
    report_file_problem("variables file", "neither XDG_DATA_HOME nor HOME is an absolute directory; not used in this run");
    return false;
  }
  FileImage image;
  std::size_t got = 0;
  const KeptFile read = read_kept_file(path, image, got);
  // A missing file still gives true, so that a save may create it; any other failed read gives
  // false.
  if (read != KeptFile::kRead) return read == KeptFile::kMissing;
  if (got < variables_signature.size() || std::memcmp(image.data(), variables_signature.data(), variables_signature.size()) != 0) {
    return true;
  }
  // What a short file does not supply keeps its earlier contents.
  for (std::size_t slot = 0; slot < kPersistentSlots && kValuesOffset + 8 * (slot + 1) <= got; ++slot) {
    // With 50 bytes read, slots 0 and 1 load, ending at byte 48; slot 2 would need 56.
    value_table[slot] = read_double(&image[kValuesOffset + 8 * slot]);
  }
  // A file of 810 bytes replaces just the first ten bytes of the name area.
  if (got > kNamesOffset) std::memcpy(name_area.data(), &image[kNamesOffset], got - kNamesOffset);
  rebuild_name_table();
  return true;
}

bool save_variables_file(const std::string& path) {
  FileImage image;
  std::memcpy(image.data(), variables_signature.data(), variables_signature.size());
  for (std::size_t slot = 0; slot < kPersistentSlots; ++slot) write_double(&image[kValuesOffset + 8 * slot], value_table[slot]);
  std::memcpy(&image[kNamesOffset], name_area.data(), kNameAreaSize);
  return replace_file(path, image);
}

}  // namespace vazez
