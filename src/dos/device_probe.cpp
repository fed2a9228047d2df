#include "dos/device_probe.h"

#include <cstring>

#include "machine/machine.h"

namespace vazez {

namespace {

// Every request copies the device name, with its NUL, behind "@:".
constexpr std::size_t kNameLimit = 8;
char device_path[2 + kNameLimit + 1] = "@:";

}  // namespace

std::int16_t open_device(const char* name, std::uint8_t access) {
  if (!has_machine()) return -1;
  const std::size_t length = strnlen(name, kNameLimit);
  std::memcpy(device_path + 2, name, length);
  device_path[2 + length] = '\0';
  Registers r{.ax = static_cast<std::uint16_t>(kDosOpen << 8 | access)};
  machine().int21(r, device_path);
  return r.carry ? std::int16_t{-1} : static_cast<std::int16_t>(r.ax);
}

void close_handle(std::int16_t handle) {
  Registers r{.ax = kDosClose << 8, .bx = static_cast<std::uint16_t>(handle)};
  machine().int21(r);
}

bool is_character_device(const char* name) {
  const std::int16_t handle = open_device(name);
  if (handle < 0) return false;
  Registers r{.ax = kDosDeviceInfo, .bx = static_cast<std::uint16_t>(handle)};
  machine().int21(r);
  close_handle(handle);
  // Only a device sets bit 7; a failed request counts as no device.
  return !r.carry && (r.dx & kDeviceInfoIsDevice) != 0;
}

}  // namespace vazez
