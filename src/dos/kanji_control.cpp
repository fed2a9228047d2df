#include "dos/kanji_control.h"

#include "dos/device_probe.h"

namespace vazez {

namespace {
constexpr const char* kKanjiDevice = "MS$KANJI";
}  // namespace

void suspend_kanji() {
  if (!is_character_device(kKanjiDevice)) return;
}

void resume_kanji() {
  if (!is_character_device(kKanjiDevice)) return;
}

}  // namespace vazez
