#include "dos/ems_store.h"

#include <cstdio>
#include <string_view>

#include "dos/device_probe.h"
#include "driver/local_text.h"

namespace vazez {

std::int16_t ems_handle = 0;

namespace {
constexpr const char* kManagerDevice = "EMMXXXX0";
constexpr std::string_view kNoManagerMessage = "EMM が見つかりません\n";
}  // namespace

void ems_load() {
  if (!is_character_device(kManagerDevice)) return;
}

void ems_save() {
  if (ems_handle == 0) return;
}

void ems_release() {
  if (!is_character_device(kManagerDevice)) {
    write_local_text(stderr, kNoManagerMessage);
    return;
  }
}

}  // namespace vazez
