#include "driver/hand_off.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "dos/device_probe.h"
#include "machine/machine.h"

namespace vazez {

namespace {
constexpr const char* kReceiverDevice = "$$VUD";
}  // namespace

// The receiver gets the characters of the result and nothing else: no line
// feed, no NUL. A write that fails is not reported.
void hand_off_result(const char* text) {
  if (!is_character_device(kReceiverDevice)) return;
  const std::int16_t handle = open_device(kReceiverDevice, kWriteAccess);
  if (handle < 0) return;
  const std::size_t length = std::strlen(text);
  std::uint8_t bytes[64];
  const std::size_t count = std::min(length, sizeof bytes);
  std::memcpy(bytes, text, count);
  Registers r{.ax = kDosWrite << 8, .bx = static_cast<std::uint16_t>(handle), .cx = static_cast<std::uint16_t>(count)};
  machine().int21(r, nullptr, std::span(bytes, count));
  close_handle(handle);
}

}  // namespace vazez
