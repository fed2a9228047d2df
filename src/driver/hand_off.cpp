#include "driver/hand_off.h"

#include "dos/device_probe.h"

namespace vazez {

void hand_off_result(const char*) {
  if (!is_character_device("$$VUD")) return;
}

}  // namespace vazez
