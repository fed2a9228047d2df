#include "machine/simulated_machine.h"

#include <algorithm>
#include <cstdio>

#include "machine/pc98_keys.h"

namespace vazez {

namespace {

// A program that polls the keyboard or the shift state this many times
// without looking at the clock is waiting for nothing but input: the
// simulation lets time jump to the next scripted event.
constexpr int kUnobservedPollLimit = 64;

// Frames the clock may run on after the script has ended before the test is
// stopped: enough for any blinking or beep to be seen.
constexpr long kQuietFramesAfterScript = 600;

constexpr int kReadsPerFrame = 4;

int plane_index(std::uint16_t segment) {
  switch (segment) {
    case kNormalCharSegment: return 0;
    case kNormalAttrSegment: return 1;
    case kHighResCharSegment: return 2;
    case kHighResAttrSegment: return 3;
    default: throw std::logic_error("no text plane at this segment");
  }
}

}  // namespace

SimulatedMachine::SimulatedMachine(Display display) : display_(display) {
  for (int p = 0; p < 4; p += 2) {
    planes_[static_cast<std::size_t>(p)].fill(0x0020);
    planes_[static_cast<std::size_t>(p) + 1].fill(0x00E1);
  }
}

void SimulatedMachine::type(std::uint16_t code, std::uint8_t shift, int delay_frames) {
  script_.push_back({Kind::kKey, code, shift, delay_frames, 0});
}

void SimulatedMachine::type_text(std::string_view text, int delay_frames) {
  for (const char c : text) {
    const KeyPlace place = key_places.at(static_cast<std::size_t>(c - 0x20));
    type(key_code_of(c), place.shifted ? kShiftBit : 0, delay_frames);
  }
}

void SimulatedMachine::hold_grph(int frames, int delay_frames) { script_.push_back({Kind::kGrph, 0, 0, delay_frames, frames}); }

void SimulatedMachine::idle(int frames) { script_.push_back({Kind::kIdle, 0, 0, 0, frames}); }

std::uint16_t& SimulatedMachine::char_at(int x, int y) {
  const std::uint16_t segment = display_.high_resolution ? kHighResCharSegment : kNormalCharSegment;
  return text_plane(segment)[y * 80 + x];
}

std::uint16_t& SimulatedMachine::attr_at(int x, int y) {
  const std::uint16_t segment = display_.high_resolution ? kHighResAttrSegment : kNormalAttrSegment;
  return text_plane(segment)[y * 80 + x];
}

void SimulatedMachine::put_text(int x, int y, std::string_view text, std::uint16_t attribute) {
  for (const char c : text) {
    char_at(x, y) = static_cast<unsigned char>(c);
    attr_at(x++, y) = attribute;
  }
}

void SimulatedMachine::put_wide(int x, int y, std::uint16_t jis, std::uint16_t attribute) {
  const auto left = static_cast<std::uint16_t>((jis & 0xFF) << 8 | ((jis >> 8) - 0x20));
  char_at(x, y) = left;
  char_at(x + 1, y) = static_cast<std::uint16_t>(left | 0x80);
  attr_at(x, y) = attribute;
  attr_at(x + 1, y) = attribute;
}

void SimulatedMachine::fill(std::uint16_t character, std::uint16_t attribute) {
  for (int i = 0; i < kPlaneWords; ++i) {
    char_at(i, 0) = character;
    attr_at(i, 0) = attribute;
  }
}

std::string SimulatedMachine::text(int x, int y, int width, int height) {
  std::string out;
  for (int row = y; row < y + height; ++row) {
    if (row > y) out += '\n';
    for (int column = x; column < x + width; ++column) {
      const std::uint16_t c = char_at(column, row);
      char shown = '?';
      if (c >> 8 != 0) shown = (c & 0x80) != 0 ? '}' : '{';
      else if (c >= 0x20 && c <= 0x7E) shown = static_cast<char>(c);
      else if (c == 0x00) shown = '.';
      else if (c == 0x95) shown = '-';
      else if (c == 0x96) shown = '|';
      else if (c >= 0x9C && c <= 0x9F) shown = '+';
      else if (c >= 0x1C && c <= 0x1F) shown = "><^v"[c - 0x1C];
      out += shown;
    }
  }
  return out;
}

std::string SimulatedMachine::attrs(int x, int y, int width, int height) {
  std::string out;
  for (int row = y; row < y + height; ++row) {
    if (row > y) out += '\n';
    for (int column = x; column < x + width; ++column) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", attr_at(column, row) & 0xFF);
      if (column > x) out += ' ';
      out += hex;
    }
  }
  return out;
}

std::vector<std::uint16_t> SimulatedMachine::snapshot() {
  std::vector<std::uint16_t> words;
  for (int i = 0; i < kPlaneWords; ++i) words.push_back(char_at(i, 0));
  for (int i = 0; i < kPlaneWords; ++i) words.push_back(attr_at(i, 0));
  return words;
}

std::uint16_t* SimulatedMachine::text_plane(std::uint16_t segment) {
  return planes_[static_cast<std::size_t>(plane_index(segment))].data();
}

std::uint8_t SimulatedMachine::bios_work_byte(std::uint16_t offset) {
  return offset == 0x0501 && display_.high_resolution ? 0x08 : 0x00;
}

// GRPH holds and idle stretches whose time is over leave the script.
void SimulatedMachine::settle() {
  while (!script_.empty() && script_.front().kind != Kind::kKey && frame_ >= due(script_.front()) + script_.front().frames) {
    anchor_ = due(script_.front()) + script_.front().frames;
    script_.pop_front();
  }
  if (script_.empty() && frame_ > anchor_ + kQuietFramesAfterScript) throw ScriptEnded();
}

void SimulatedMachine::advance_to(long frame) {
  // A jump of time ends between two retraces. Taking a key that is already
  // there takes no time and leaves the display where it was: a program that
  // waits for the next retrace right after it first sees the current one end.
  if (frame > frame_) {
    frame_ = frame;
    in_retrace_ = false;
    read_phase_ = 0;
  }
  polls_unobserved_ = 0;
  settle();
}

void SimulatedMachine::wait_poll() {
  if (++polls_unobserved_ < kUnobservedPollLimit) return;
  if (script_.empty()) throw ScriptEnded();
  const Event& next = script_.front();
  advance_to(next.kind == Kind::kKey || frame_ < due(next) ? due(next) : due(next) + next.frames);
}

void SimulatedMachine::int18(Registers& r, std::span<char> es_di) {
  switch (r.ah()) {
    case 0x00: {  // read a key, waiting for it
      settle();
      while (!script_.empty() && script_.front().kind != Kind::kKey) advance_to(due(script_.front()) + script_.front().frames);
      if (script_.empty()) throw ScriptEnded();
      const Event key = script_.front();
      advance_to(due(key));
      script_.pop_front();
      anchor_ = frame_;
      reported_shift_ = key.shift;
      r.ax = key.code;
      break;
    }
    case 0x01: {  // is a key waiting?
      wait_poll();
      settle();
      reported_shift_ = 0;
      const bool waiting = !script_.empty() && script_.front().kind == Kind::kKey && frame_ >= due(script_.front());
      r.bx = waiting ? 0x0100 : 0x0000;
      r.ax = waiting ? script_.front().code : 0;
      break;
    }
    case 0x02: {  // shift state
      wait_poll();
      settle();
      const bool grph = !script_.empty() && script_.front().kind == Kind::kGrph && frame_ >= due(script_.front());
      r.ax = grph ? kGrphBit : reported_shift_;
      break;
    }
    case 0x0B: {  // sense the CRT mode; the 30-line extension marks the buffer
      if (display_.extension_installed && es_di.size() > 13) es_di[13] = '1';
      const auto mode = static_cast<std::uint16_t>((display_.rows == 20 ? 0x01 : 0x00) | (display_.extension_mode ? 0x10 : 0x00));
      r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | mode);
      break;
    }
    case 0x11:
    case 0x12:
      cursor_log_.push_back(r.ah());
      break;
    case 0xFF:  // the 30-line extension's AX = FF03h: the last row
      if (r.al() == 0x03) r.ax = static_cast<std::uint16_t>((display_.rows - 1) << 8 | (display_.rows - 1));
      break;
    default:
      break;
  }
}

std::uint8_t SimulatedMachine::in_port(std::uint16_t port) {
  if (port != kDisplayStatusPort) return 0xFF;
  // Retrace is a short part of each frame: one read in four finds it set.
  read_phase_ = (read_phase_ + 1) % kReadsPerFrame;
  const bool was_in_retrace = in_retrace_;
  in_retrace_ = read_phase_ == kReadsPerFrame - 1;
  if (in_retrace_ && !was_in_retrace) ++frame_;
  polls_unobserved_ = 0;
  settle();
  return in_retrace_ ? 0x20 : 0x00;
}

void SimulatedMachine::out_port(std::uint16_t port, std::uint8_t value) {
  if (port == kSystemPortC) buzzer_log_.push_back({frame_, value});
}

}  // namespace vazez
