#include "driver/local_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "engine/tokens.h"

namespace vazez {

namespace {

// The locale the C library takes for characters from the environment.
std::string_view character_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// The C locale, or a name whose codeset is UTF-8 ("C.UTF-8", "en_US.utf8"),
// can only be read as "not Shift JIS"; loading the locale to be told so
// would cost filter mode, which writes the title at every start, a tenth
// of its start-up.
bool plainly_not_shift_jis(std::string_view name) {
  if (name == "C" || name == "POSIX") return true;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || name.find('/') != std::string_view::npos) return false;
  const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  std::array<char, 4> letters{};
  std::size_t count = 0;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    if (count == letters.size()) return false;
    letters[count++] = c;
  }
  return same_word(std::string_view(letters.data(), count), "UTF8");
}

// Asked of the environment without touching the program's own locale, which
// stays "C" so that numbers always read and print the same.
bool user_locale_is_shift_jis() {
  if (plainly_not_shift_jis(character_locale_name())) return false;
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

void put_local_text(std::string_view text, const std::function<void(const char* bytes, std::size_t size)>& put) {
  static const bool shift_jis = user_locale_is_shift_jis();
  iconv_t converter = shift_jis ? iconv_open("CP932", "UTF-8") : reinterpret_cast<iconv_t>(-1);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    put(text.data(), text.size());
    return;
  }
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  std::array<char, 256> buffer;
  while (in_left > 0) {
    char* out = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t converted = iconv(converter, &in, &in_left, &out, &out_left);
    put(buffer.data(), buffer.size() - out_left);
    if (converted == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // Every text of the program has a Shift JIS form; should the conversion
      // still refuse, the rest goes out as it is rather than not at all.
      put(in, in_left);
      break;
    }
  }
  iconv_close(converter);
}

void write_local_text(std::FILE* stream, std::string_view text) {
  put_local_text(text, [stream](const char* bytes, std::size_t size) { std::fwrite(bytes, 1, size, stream); });
}

}  // namespace vazez
