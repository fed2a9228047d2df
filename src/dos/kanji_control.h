// Control of the kana-kanji conversion front end while the window is open.
#pragma once

namespace vazez {

/// Switches the kana-kanji front end off, noting its mode.
void suspend_kanji();

/// Puts the noted mode back.
void resume_kanji();

}  // namespace vazez
