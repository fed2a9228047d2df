#include "driver/local_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "engine/tokens.h"

namespace vazez {

namespace {

// Asked of the environment without touching the program's own locale, which
// stays "C" so that numbers always read and print the same.
bool user_locale_is_shift_jis() {
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return false;
  const std::string_view codeset = nl_langinfo_l(CODESET, user);
  bool shift_jis = false;
  for (const std::string_view name : {"SJIS", "SHIFT_JIS", "CP932", "WINDOWS-31J"}) {
    shift_jis = shift_jis || same_word(codeset, name);
  }
  freelocale(user);
  return shift_jis;
}

}  // namespace

void write_local_text(std::FILE* stream, std::string_view text) {
  static const bool shift_jis = user_locale_is_shift_jis();
  iconv_t converter = shift_jis ? iconv_open("CP932", "UTF-8") : reinterpret_cast<iconv_t>(-1);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  std::array<char, 256> buffer;
  while (in_left > 0) {
    char* out = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t converted = iconv(converter, &in, &in_left, &out, &out_left);
    std::fwrite(buffer.data(), 1, buffer.size() - out_left, stream);
    if (converted == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // Every text of the program has a Shift JIS form; should the conversion
      // still refuse, the rest goes out as it is rather than not at all.
      std::fwrite(in, 1, in_left, stream);
      break;
    }
  }
  iconv_close(converter);
}

}  // namespace vazez
