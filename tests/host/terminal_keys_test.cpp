#include "host/terminal_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "machine/pc98_keys.h"

namespace vazez {
namespace {

// Events as text: a key as its code, with "/shift" when the shift state is
// not 0; GRPH+ and GRPH- for GRPH going down and up.
std::string describe(const KeyEvent& e) {
  char text[24];
  switch (e.kind) {
    case KeyEvent::kKey:
      if (e.shift == 0) {
        std::snprintf(text, sizeof text, "%04X", e.code);
      } else {
        std::snprintf(text, sizeof text, "%04X/%02X", e.code, e.shift);
      }
      return text;
    case KeyEvent::kGrphPress: return "GRPH+";
    case KeyEvent::kGrphRelease: return "GRPH-";
    case KeyEvent::kKeyboardFlags: std::snprintf(text, sizeof text, "flags %u", e.code); return text;
    case KeyEvent::kAttributes: return "attributes";
  }
  return "?";
}

void add(std::string& all, const KeyEvents& events) {
  for (const KeyEvent& e : events) {
    if (!all.empty()) all += ' ';
    all += describe(e);
  }
}

// All events of the bytes, and of a time-out after them when `then_timeout`.
std::string decode(TerminalKeys& keys, std::string_view bytes, bool then_timeout = false) {
  std::string all;
  for (char b : bytes) add(all, keys.feed(static_cast<std::uint8_t>(b)));
  if (then_timeout) add(all, keys.timeout());
  return all;
}

std::string decode(std::string_view bytes, bool then_timeout = false) {
  TerminalKeys keys;
  return decode(keys, bytes, then_timeout);
}

struct Case {
  std::string_view bytes;
  const char* events;
};

void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(testing::PrintToString(std::string(c->bytes)));
    EXPECT_EQ(decode(c->bytes), c->events);
  }
}

TEST(TerminalKeys, CharacterKeysComeWithThePc98KeysScanCodeAndShift) {
  const Case cases[] = {
      {"a", "1D61"},
      {"A", "1D41/01"},
      {"z", "297A"},
      {" ", "3420"},
      {"1", "0131"},
      {"!", "0121/01"},
      {"\"", "0222/01"},
      {"@", "1A40"},  // unshifted on the PC-98
      {"~", "1A7E/01"},
      {"_", "335F/01"},
      {"\\", "0D5C"},
      {"|", "0D7C/01"},
      {"=", "0B3D/01"},
      {"+", "262B/01"},
      {"*", "272A/01"},
      {":", "273A"},
      // The keys of the NUM key mode.
      {"7", "0737"},
      {"0", "0A30"},
      {"-", "0B2D"},
      {"u", "1675"},
      {"p", "1970"},
      {"j", "236A"},
      {";", "263B"},
      {"m", "2F6D"},
      {",", "302C"},
      {".", "312E"},
      {"/", "322F"},
      {"12", "0131 0232"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(TerminalKeys, ControlBytes) {
  const Case cases[] = {
      {"\r", "1C0D"},                   // Enter
      {"\n", "1C0D"},                   // Enter as a line feed, and Ctrl+J
      {"\x7f", "0E08"},                 // Backspace
      {"\b", "0E08"},                   // Backspace as some terminals send it, and Ctrl+H
      {"\t", "0F09"},                   // Tab, and Ctrl+I
      {"\x01", "1D01/10"},              // Ctrl+A
      {"\x02", "2D02/10"},              // Ctrl+B
      {"\x03", "2B03/10"},              // Ctrl+C
      {"\x04", "1F04/10"},              // Ctrl+D
      {"\x06", "2006/10"},              // Ctrl+F
      {"\x0e", "2E0E/10"},              // Ctrl+N
      {"\x12", "1312/10"},              // Ctrl+R
      {"\x18", "2A18/10"},              // Ctrl+X
      {"\x1a", "291A/10"},              // Ctrl+Z
      {std::string_view("\0", 1), ""},  // Ctrl+Space
      {"\x1c\x1d\x1e\x1f", ""},         // Ctrl+\ ] ^ _
  };
  check(std::begin(cases), std::end(cases));
}

TEST(TerminalKeys, CursorAndEditingKeys) {
  const Case cases[] = {
      {"\x1b[A", "3A00"},
      {"\x1b[B", "3D00"},
      {"\x1b[C", "3C00"},
      {"\x1b[D", "3B00"},
      // application cursor keys
      {"\x1bOA", "3A00"},
      {"\x1bOD", "3B00"},
      {"\x1b[1;2A", "3A00/01"},
      {"\x1b[1;5A", "3A00/10"},
      {"\x1b[1;5D", "3B00/10"},
      {"\x1b[1;3C", "3C00/08"},
      {"\x1b[1;6B", "3D00/11"},
      {"\x1b[1;2D", "3B00/01"},
      // Home: HOME/CLR
      {"\x1b[H", "3E00"},
      {"\x1bOH", "3E00"},
      {"\x1b[1~", "3E00"},
      {"\x1b[7~", "3E00"},
      // End: HELP
      {"\x1b[F", "3F00"},
      {"\x1bOF", "3F00"},
      {"\x1b[4~", "3F00"},
      {"\x1b[8~", "3F00"},
      // Insert: INS, Delete: DEL
      {"\x1b[2~", "3800"},
      {"\x1b[3~", "3900"},
      {"\x1b[3;2~", "3900/01"},
      {"\x1b[3;5~", "3900/10"},
      // Page Up: ROLL DOWN, Down: ROLL UP
      {"\x1b[5~", "3700"},
      {"\x1b[6~", "3600"},
      {"\x1b[6;5~", "3600/10"},
      {"\x1b[Z", "0F09/01"},  // Shift+Tab
      // rxvt's modified keys.
      {"\x1b[a", "3A00/01"},
      {"\x1bOd", "3B00/10"},
      {"\x1b[3$", "3900/01"},
      {"\x1b[5^", "3700/10"},
      // The keypad in application mode has keys of its own on the PC-98 too.
      {"\x1bOp", "4E30"},
      {"\x1bOx", "4338"},
      {"\x1bOk", "492B"},
      {"\x1bOM", "1C0D"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(TerminalKeys, FunctionKeys) {
  const Case cases[] = {
      {"\x1bOP", "6200"},
      {"\x1bOS", "6500"},
      {"\x1b[11~", "6200"},
      {"\x1b[14~", "6500"},
      {"\x1b[15~", "6600"},
      {"\x1b[17~", "6700"},
      {"\x1b[21~", "6B00"},
      // SHIFT: codes of their own
      {"\x1b[1;2P", "8200/01"},
      {"\x1b[1;2S", "8500/01"},
      {"\x1bO2Q", "8300/01"},
      {"\x1b[15;2~", "8600/01"},
      {"\x1b[21;2~", "8B00/01"},
      // CTRL: codes of their own
      {"\x1b[1;5P", "9200/10"},
      {"\x1b[21;5~", "9B00/10"},
      // the Linux console
      {"\x1b[[A", "6200"},
      {"\x1b[[E", "6600"},
      // F11: HELP
      {"\x1b[23~", "3F00"},
      {"\x1b[23;2~", "3F00/01"},
      {"\x1b[24;2~", "001B/01"},  // Shift+F12: SHIFT+ESC
  };
  check(std::begin(cases), std::end(cases));
}

// F12 holds GRPH down; the next key only lets it go.
TEST(TerminalKeys, F12HoldsGrphUntilTheNextKey) {
  const Case cases[] = {
      {"\x1b[24~", "GRPH+"},
      {"\x1b[24~a", "GRPH+ GRPH-"},
      {"\x1b[24~ab", "GRPH+ GRPH- 2D62"},
      {"\x1b[24~\x1b[24~", "GRPH+ GRPH-"},
      {"\x1b[24~\x1b[A\x1b[A", "GRPH+ GRPH- 3A00"},
      {"\x1b[24~\x1b[24;2~", "GRPH+ GRPH-"},
  };
  check(std::begin(cases), std::end(cases));

  TerminalKeys keys;
  EXPECT_EQ(decode(keys, "\x1b[24~\x1b", true), "GRPH+ GRPH-");
  EXPECT_EQ(decode(keys, "\x1b[24;2~"), "001B/01");
}

TEST(TerminalKeys, LoneEscIsTheKeyOnlyAfterTheTimeOut) {
  TerminalKeys keys;
  EXPECT_EQ(decode(keys, "\x1b"), "");
  EXPECT_TRUE(keys.pending());
  EXPECT_EQ(decode(keys, "", true), "001B");
  EXPECT_FALSE(keys.pending());
  // What comes after the time-out is new keys, not the rest of a sequence.
  EXPECT_EQ(decode(keys, "\x1b", true), "001B");
  EXPECT_EQ(decode(keys, "[A"), "1B5B 1D41/01");
  // A time-out with nothing pending gives nothing.
  EXPECT_EQ(decode(keys, "", true), "");
}

// Alt with a key comes as Esc and the key: the key with GRPH, as the PC-98
// gives it with GRPH held; a character key gives no character then.
TEST(TerminalKeys, EscWithAKeyIsAltThatIsGrph) {
  const Case cases[] = {
      {"\x1bq", "1000/08"},         // Alt+Q
      {"\x1bj", "2300/08"},         // the scan code stays for the NUM key mode
      {"\x1b-", "0B00/08"},         // Alt+-
      {"\x1b\r", "1C0D/08"},        // Alt+Enter
      {"\x1b\x7f", "0E08/08"},      // Alt+Backspace
      {"\x1b\x18", "2A18/18"},      // Alt+Ctrl+X
      {"\x1b\x1b", "001B"},         // Esc twice: the first is the key, the second waits
      {"\x1b\x1b[A", "001B 3A00"},  // Esc, then an arrow
      {"\x1b\xc3\xa9x", "2A78"},    // Alt with a character beyond ASCII: dropped with it
  };
  check(std::begin(cases), std::end(cases));
  EXPECT_EQ(decode("\x1b\x1b", true), "001B 001B");
  EXPECT_EQ(decode("\x1b[", true), "1B00/08");  // Alt+[
  EXPECT_EQ(decode("\x1bO", true), "1800/09");  // Alt+Shift+O
}

TEST(TerminalKeys, KittyKeyboardProtocol) {
  const Case cases[] = {
      {"\x1b[27u", "001B"},
      {"\x1b[27;2u", "001B/01"},  // Shift+Esc
      {"\x1b[13u", "1C0D"},
      {"\x1b[13;2u", "1C0D/01"},
      {"\x1b[9u", "0F09"},
      {"\x1b[127u", "0E08"},
      {"\x1b[127;2u", "0E08/01"},
      {"\x1b[97u", "1D61"},
      {"\x1b[97;2u", "1D41/01"},     // Shift+a without the shifted key: a capital
      {"\x1b[49:33;2u", "0121/01"},  // Shift+1 with the shifted key !
      {"\x1b[50:64;2u", "1A40"},     // Shift+2 giving @, which needs no SHIFT on the PC-98
      {"\x1b[97;;65u", "1D41/01"},   // with the text the key gives
      {"\x1b[97;5u", "1D01/10"},     // Ctrl+A
      {"\x1b[104;5u", "2208/10"},    // Ctrl+H, told apart from Backspace
      {"\x1b[109;5u", "2F0D/10"},    // Ctrl+M, told apart from Enter
      {"\x1b[49;5u", "0100/10"},     // Ctrl+1: no character
      {"\x1b[97;65u", "1D61/02"},    // Caps Lock
      {"\x1b[97;1:2u", "1D61"},      // held down: repeats
      {"\x1b[97;1:3u", ""},          // let go
      {"\x1b[1;1:3A", ""},
      {"\x1b[3;1:3~", ""},
      {"\x1b[1;1:2A", "3A00"},
      {"\x1b[233u", ""},  // é: never typed
      // keypad
      {"\x1b[57399u", "4E30"},
      {"\x1b[57414u", "1C0D"},
      {"\x1b[57419u", "3A00"},
      {"\x1b[57441;2u", ""},  // Shift alone
      // Alt held is GRPH held.
      {"\x1b[57443;3u", "GRPH+"},
      {"\x1b[57443;3u\x1b[97;3u\x1b[57443;1:3u", "GRPH+ 1D00/08 GRPH-"},
      {"\x1b[57443;3u\x1b[57449;3u\x1b[57443;3:3u\x1b[57449;1:3u", "GRPH+ GRPH-"},
      {"\x1b[57443;3u\x1b[57443;3:2u", "GRPH+"},
      {"\x1b[57443;1:3u", ""},
      // xterm's modifyOtherKeys.
      {"\x1b[27;5;13~", "1C0D/10"},
      {"\x1b[27;2;27~", "001B/01"},
      {"\x1b[27;5;97~", "1D01/10"},
      // Answers to the queries that tell whether the terminal has the protocol.
      {"\x1b[?15u", "flags 15"},
      {"\x1b[?62;22c", "attributes"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(TerminalKeys, UnknownAndMalformedSequencesAreDroppedWhole) {
  const Case cases[] = {
      {"\x1b[99~a", "1D61"},
      {"\x1b[1;5Xa", "1D61"},
      {"\x1b[2Ja", "1D61"},          // not a key
      {"\x1b[24;80Ra", "1D61"},      // a cursor position report
      {"\x1b[1 qa", "1D61"},         // an intermediate byte
      {"\x1b[>1ua", "1D61"},         // a private marker
      {"\x1b[1;2;3;4;5Aa", "1D61"},  // too many fields
      {"\x1b[1:2:3:4:5Aa", "1D61"},  // too many parts
      {"\x1b[123456789~a", "1D61"},  // too large a number
      {"\x1b[1?Aa", "1D61"},         // a marker out of place
      {"\x1b[[Za", "1D61"},
      {"\x1bO5za", "1D61"},   // SS3 with an unknown final byte
      {"\x1bO5a", ""},        // rxvt's Ctrl+arrows take no parameters
      {"\x1b[1;\r", "1C0D"},  // broken off by a key: only the key
      {"\x1b[1;\x1b[A", "3A00"},
      {"\x1b[200~12\x1b[201~", "0131 0232"},  // pasting brackets, not keys
      {"\x1b[I\x1b[O", ""},                   // focus in, out
  };
  check(std::begin(cases), std::end(cases));

  // Far longer than any key's sequence: passed over up to its final byte.
  EXPECT_EQ(decode("\x1b[" + std::string(300, '1') + "Ab"), "2D62");
  EXPECT_EQ(decode("\x1b[" + std::string(300, ';') + "\rb"), "1C0D 2D62");
  // Unfinished at the time-out: dropped.
  EXPECT_EQ(decode("\x1b[1;5", true), "");
  EXPECT_EQ(decode("\x1b[[", true), "");
}

TEST(TerminalKeys, CharactersBeyondAsciiAreNeverTyped) {
  const Case cases[] = {
      {"\xc3\xa9", ""},          // é
      {"\xe3\x81\x82", ""},      // あ
      {"\xf0\x9f\x98\x80", ""},  // an emoji
      {"x\xe3\x81\x82y", "2A78 1579"},
      {"\xc3x", "2A78"},  // broken off: the rest is keys again
      {"\xe3\x81\x1b[A", "3A00"},
      {"\x80\xbf\xc0\xffx", "2A78"},  // bytes that start no character
  };
  check(std::begin(cases), std::end(cases));
  EXPECT_EQ(decode("\xe3\x81", true), "");
}

// Events come with the last byte of a sequence, never before: the caller may
// get a key's bytes in several reads.
TEST(TerminalKeys, EventsComeOnlyWithTheLastByte) {
  const std::string_view sequences[] = {"\x1b[A",  "\x1b[1;5A",     "\x1bOP",     "\x1b[24;2~",
                                        "\x1b[[A", "\x1b[57443;3u", "\x1b[27;2u", "\xe3\x81\x82"};
  for (std::string_view s : sequences) {
    SCOPED_TRACE(testing::PrintToString(std::string(s)));
    TerminalKeys keys;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      EXPECT_TRUE(keys.feed(static_cast<std::uint8_t>(s[i])).empty());
      EXPECT_TRUE(keys.pending());
    }
    keys.feed(static_cast<std::uint8_t>(s.back()));
    EXPECT_FALSE(keys.pending());
  }
}

TEST(TerminalKeys, CtrlWithEveryLetterGivesTheLettersScanCode) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const char control = static_cast<char>(letter - 'a' + 1);
    if (control == '\b' || control == '\t' || control == '\n' || control == '\r') continue;
    SCOPED_TRACE(letter);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02X%02X/10", key_places[static_cast<std::size_t>(letter - 0x20)].scan,
                  control);
    EXPECT_EQ(decode(std::string_view(&control, 1)), expected);
  }
}

// Any bytes at all: no crash, no event beyond the kinds, and afterwards the
// decoder reads keys as before.
TEST(TerminalKeys, RandomBurstsAreSafe) {
  std::mt19937 random(12345);
  // Mostly the bytes sequences are made of, so that long sequences occur.
  const std::string_view alphabet = "\x1b\x1b\x1b[[[OOO0123456789;;;:::~u$^@ABCDPQRSZ?a\r\x7f\xc3\xe3\xf0\x80\xbf\xff";
  TerminalKeys keys;
  for (int burst = 0; burst < 2000; ++burst) {
    const int length = static_cast<int>(random() % 64);
    for (int i = 0; i < length; ++i) {
      const std::uint8_t byte = random() % 4 == 0 ? static_cast<std::uint8_t>(random())
                                                  : static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]);
      for (const KeyEvent& e : keys.feed(byte)) EXPECT_LE(e.kind, KeyEvent::kAttributes);
    }
    if (random() % 2 == 0) keys.timeout();
  }
  keys.timeout();
  // A GRPH held by F12 may still wait for its next key.
  std::string after = decode(keys, "x");
  if (after == "GRPH-") after = decode(keys, "x");
  EXPECT_EQ(after, "2A78");
}

}  // namespace
}  // namespace vazez
