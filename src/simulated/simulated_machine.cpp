/*
 * Plays a PC-98 with DOS, expanded memory and a kana-kanji front end in memory, so that a program
 * can run against scripted keys. Time is virtual: it moves when the display status port is read,
 * when a key is read, or when many polls go by without a look at that port. int18() and in_port()
 * share the script, the clock and the retrace phase, so the order of their calls decides what each
 * one sees. int21() opens the devices that the install functions register, and int67() maps the
 * pages that ems_page_frame() hands out. DOS, EMS and front-end calls are logged before they are
 * answered, so refused ones show up in the logs too.
 */
#include "simulated/simulated_machine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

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

// Even indices are character planes and odd ones the attribute planes beside them; the constructor
// fills the planes by that pairing.
int plane_index(std::uint16_t segment) {
  switch (segment) {
    case kNormalCharSegment: return 0;
    case kNormalAttrSegment: return 1;
    case kHighResCharSegment: return 2;
    case kHighResAttrSegment: return 3;
    default: throw std::logic_error("no text plane at this segment");
  }
}

// Bit 7 is clear, which tells a disk file from a character device; the low bits count drives from
// A = 0, so 2 is C.
constexpr std::uint16_t kDiskFileInfo = 0x0002;         // a file on drive C:

// DOS takes device names in any letter case and after any drive.
std::string device_key(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  std::string key;
  // The cast keeps bytes from 80h up from reaching toupper as negative values, for which it is
  // undefined.
  for (const char c : path) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// Low byte first, as the x86 stores words: 1234h becomes 34h, 12h. Both at and at + 1 must lie
// inside the span.
void put_word(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t word) {
  bytes[at] = static_cast<std::uint8_t>(word & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Replaces AH and keeps AL: status 80h over AX = 4403h gives 8003h.
void set_ah(Registers& r, std::uint8_t status) { r.ax = static_cast<std::uint16_t>(status << 8 | r.al()); }

}  // namespace

// Returns a pointer to the stored handle, not its number; int67() finds the number again by
// comparing addresses.
SimulatedEms::Handle* SimulatedEms::find(std::string_view name) {
  for (auto& [number, handle] : handles) {
    if (handle.name == name) return &handle;
  }
  return nullptr;
}

SimulatedMachine::SimulatedMachine(Display display) : display_(display) {
  // p takes the values 0 and 2, so the normal and the high-resolution pair both start as spaces
  // with attribute E1h.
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
    // at() throws for a character outside 20h to 7Eh; a line feed, for one, gives a negative index
    // that wraps to a huge one. 'A' has index 33 and is queued as 1D41h with SHIFT.
    const KeyPlace place = key_places.at(static_cast<std::size_t>(c - 0x20));
    type(key_code_of(c), place.shifted ? kShiftBit : 0, delay_frames);
  }
}

void SimulatedMachine::hold_grph(int frames, int delay_frames) { script_.push_back({Kind::kGrph, 0, 0, delay_frames, frames}); }

void SimulatedMachine::idle(int frames) { script_.push_back({Kind::kIdle, 0, 0, 0, frames}); }

// Follows the display's current resolution, so changing that setting switches planes. The index is
// y * 80 + x with no check of x against 80; fill() and snapshot() use this to walk a whole plane
// with y = 0.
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
  // JIS 3021h gives 2110h on the left and 2190h on the right: the second byte goes high, the first
  // less 20h goes low.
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
      // The high byte has to be tested first: bit 7 marks a right half only in a double-width
      // word, while single-byte codes such as 95h have it set as well.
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
      // Two digits and the terminator fit because the mask below keeps the value to FFh at most.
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
  // The anchor moves to the end of the stretch, not to the current frame, so time already past
  // counts toward the next event. With anchor 10, a hold of delay 1 and 5 frames ends at 16; if
  // that is noticed at frame 20, a key with delay 1 was due at 17 and is already waiting.
  while (!script_.empty() && script_.front().kind != Kind::kKey && frame_ >= due(script_.front()) + script_.front().frames) {
    anchor_ = due(script_.front()) + script_.front().frames;
    script_.pop_front();
  }
  // Counted from the anchor: if the last key was taken at frame 100, frame 700 still passes and
  // 701 throws.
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

// The first 63 polls leave the clock alone and the 64th jumps. The target is the due frame of a
// key or of a stretch not yet begun, but the end of a stretch already running, since its due frame
// is past and would move nothing. advance_to() then resets the count.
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
      // A copy, because the event is popped before its shift state and code are used.
      const Event key = script_.front();
      advance_to(due(key));
      script_.pop_front();
      // The next delay counts from the frame the key was taken, which is later than its due frame
      // if the program was slow.
      anchor_ = frame_;
      reported_shift_ = key.shift;
      r.ax = key.code;
      break;
    }
    case 0x01: {  // is a key waiting?
      wait_poll();
      settle();
      // Asking for a waiting key forgets the shift state of the last one read, so function 02h
      // reports 0 afterwards until another key is read or GRPH is held.
      reported_shift_ = 0;
      const bool waiting = !script_.empty() && script_.front().kind == Kind::kKey && frame_ >= due(script_.front());
      // BH = 1 says that a key waits. The key stays in the script; only function 00h takes it.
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
      // Only AL changes: 20 rows with the extension's mode on gives 11h, 25 rows in a standard
      // mode 00h.
      r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | mode);
      break;
    }
    case 0x11:
    case 0x12:
      cursor_log_.push_back(r.ah());
      break;
    case 0xFF:  // the 30-line extension's AX = FF03h: the last row
      // The same number goes into both bytes: 30 rows give 1D1Dh.
      if (r.al() == 0x03) r.ax = static_cast<std::uint16_t>((display_.rows - 1) << 8 | (display_.rows - 1));
      break;
    default:
      break;
  }
}

std::uint8_t SimulatedMachine::in_port(std::uint16_t port) {
  if (port != kDisplayStatusPort) return 0xFF;
  // Retrace is a short part of each frame, the last reads of four.
  read_phase_ = (read_phase_ + 1) % kReadsPerFrame;
  const bool was_in_retrace = in_retrace_;
  // With retrace_reads at 1 only phase 3 is in retrace, with 2 phases 2 and 3. The clamp leaves at
  // least one read on each side; without a change from clear to set in every frame, the count
  // below would stop.
  in_retrace_ = read_phase_ >= kReadsPerFrame - std::clamp(display_.retrace_reads, 1, kReadsPerFrame - 1);
  if (in_retrace_ && !was_in_retrace) ++frame_;
  polls_unobserved_ = 0;
  settle();
  return in_retrace_ ? 0x20 : 0x00;
}

void SimulatedMachine::out_port(std::uint16_t port, std::uint8_t value) {
  if (port == kSystemPortC) buzzer_log_.push_back({frame_, value});
}

// --- DOS, its devices, EMS and the kana-kanji front end --------------------

SimulatedMachine::Device& SimulatedMachine::add_device(const std::string& name, DeviceKind kind) {
  // Adding a name again reuses its entry: the kind is replaced, while written data and control
  // data stay.
  Device& d = devices_[device_key(name)];
  d.kind = kind;
  return d;
}

// Throws if no device of that name was added; the lookup never creates one.
SimulatedMachine::Device& SimulatedMachine::device(const std::string& name) { return devices_.at(device_key(name)); }

void SimulatedMachine::install_ems(SimulatedEms memory) {
  ems_installed_ = true;
  ems_ = std::move(memory);
  // Makes an open of this name succeed, which is how a program can detect the memory manager
  // through DOS.
  add_device("EMMXXXX0");
}

void SimulatedMachine::install_kanji(SimulatedKanji front_end) {
  kanji_installed_ = true;
  kanji_ = front_end;
  // The control data is a far pointer, offset word first and segment word second. A control_bytes
  // below 4 cuts it short, and 0 leaves it empty, so that int21() refuses the read; larger values
  // still give 4 bytes.
  std::vector<std::uint8_t> entry(4);
  put_word(entry, 0, static_cast<std::uint16_t>(kKanjiEntry & 0xFFFF));
  put_word(entry, 2, static_cast<std::uint16_t>(kKanjiEntry >> 16));
  entry.resize(std::min(entry.size(), kanji_.control_bytes));
  add_device("MS$KANJI").control_data = entry;
}

// Reads the blocks as the caller passed them, so queries of the mode are listed along with
// settings.
std::vector<std::uint16_t> SimulatedMachine::kanji_mode_words() const {
  std::vector<std::uint16_t> words;
  for (const KanjiCall& call : kanji_log_) {
    if (word_at(call.block, 0) == 5) words.push_back(word_at(call.block, 2));
  }
  return words;
}

void SimulatedMachine::int21(Registers& r, const char* path, std::span<std::uint8_t> buffer) {
  // Logged before any register changes; the path is kept for an open only.
  dos_log_.push_back({r.ax, r.bx, r.cx, r.ah() == kDosOpen && path != nullptr ? path : ""});
  const auto fail = [&r](std::uint16_t code) {
    r.carry = true;
    r.ax = code;
  };
  r.carry = false;
  const auto open = handles_.find(r.bx);
  // For an open, BX carries no handle, so whatever it happens to match is ignored.
  const bool handle_open = r.ah() != kDosOpen && open != handles_.end();
  if (r.ah() == kDosOpen) {
    const auto found = path != nullptr ? devices_.find(device_key(path)) : devices_.end();
    if (found == devices_.end()) return fail(kFileNotFound);
    // The lowest free number is given out: with 5 and 6 open, closing 5 makes the next open return
    // 5 again.
    std::uint16_t handle = 5;  // 0 to 4 are the standard handles
    while (handles_.contains(handle)) ++handle;
    handles_[handle] = {found->first, r.al()};
    r.ax = handle;
  } else if (r.ah() == kDosClose) {
    if (!handle_open) return fail(kInvalidHandle);
    handles_.erase(open);
  } else if (r.ah() == kDosWrite) {
    if (!handle_open) return fail(kInvalidHandle);
    if (open->second.access == 0x00) return fail(kAccessDenied);
    // Never reads past the buffer, even if CX asks for more; AX then reports the shorter count.
    const std::size_t count = std::min<std::size_t>(r.cx, buffer.size());
    devices_[open->second.device].written.append(reinterpret_cast<const char*>(buffer.data()), count);
    r.ax = static_cast<std::uint16_t>(count);
  } else if (r.ax == kDosDeviceInfo) {
    if (!handle_open) return fail(kInvalidHandle);
    r.dx = devices_[open->second.device].kind == DeviceKind::kCharacterDevice ? kCharacterDeviceInfo : kDiskFileInfo;
  } else if (r.ax == kDosReadControlData) {
    if (!handle_open) return fail(kInvalidHandle);
    const Device& d = devices_[open->second.device];
    if (d.kind != DeviceKind::kCharacterDevice || d.control_data.empty()) return fail(kInvalidFunction);
    const std::size_t count = std::min({std::size_t{r.cx}, buffer.size(), d.control_data.size()});
    std::copy_n(d.control_data.begin(), count, buffer.begin());
    r.ax = static_cast<std::uint16_t>(count);
  } else {
    fail(kInvalidFunction);
  }
}

void SimulatedMachine::int67(Registers& r, const char* name) {
  const bool named = r.ax == kEmsSetHandleName || r.ax == kEmsSearchHandleName;
  // A handle name is at most 8 bytes and may lack a terminator, hence strnlen. Calls made with no
  // EMS installed are logged too, before the base class answers them.
  ems_log_.push_back({r.ax, r.bx, r.dx, named && name != nullptr ? std::string(name, strnlen(name, 8)) : ""});
  if (!ems_installed_) return Machine::int67(r, name);
  SimulatedEms& e = ems_;
  const auto handle = e.handles.find(r.dx);
  const bool known = handle != e.handles.end();
  std::uint8_t status = 0;
  if (r.ax == kEmsSearchHandleName) {
    SimulatedEms::Handle* found = name != nullptr ? e.find(std::string(name, strnlen(name, 8))) : nullptr;
    if (found == nullptr) {
      status = kEmsNameNotFound;
    } else {
      // find() gives only the handle's address, so the number for DX comes from matching it.
      for (const auto& [number, h] : e.handles) {
        if (&h == found) r.dx = number;
      }
    }
  } else if (r.ax == kEmsSetHandleName) {
    if (!known) status = kEmsNoSuchHandle;
    else handle->second.name = std::string(name, strnlen(name, 8));
  } else if (r.ah() == kEmsPageFrame) {
    r.bx = kEmsFrameSegment;
  } else if (r.ah() == kEmsAllocate) {
    // A request for exactly the free pages succeeds and leaves 0.
    if (r.bx > e.free_pages) {
      status = kEmsNotEnoughPages;
    } else {
      std::uint16_t number = 1;  // handle 0 belongs to the operating system
      while (e.handles.contains(number)) ++number;
      e.handles[number].pages.assign(r.bx, {});
      e.free_pages -= r.bx;
      r.dx = number;
    }
  } else if (r.ah() == kEmsMap) {
    // The first check that fails sets the status, and a forced failure outranks them all. Only
    // physical page 0 exists; a handle with 4 pages accepts logical pages 0 to 3.
    if (e.mapping_fails) status = kEmsInternalError;
    else if (r.al() != 0) status = kEmsNoSuchPhysicalPage;
    else if (!known) status = kEmsNoSuchHandle;
    else if (r.bx >= handle->second.pages.size()) status = kEmsNoSuchLogicalPage;
    // A refused call leaves the earlier mapping in force.
    if (status == 0) {
      mapped_handle_ = r.dx;
      mapped_page_ = r.bx;
    }
  } else if (r.ah() == kEmsDeallocate) {
    if (!known) {
      status = kEmsNoSuchHandle;
    } else {
      // The pages are counted before the erase, which invalidates the iterator.
      e.free_pages += static_cast<int>(handle->second.pages.size());
      e.handles.erase(handle);
      // Handle 0 is never allocated here, so it stands for nothing mapped. Without this reset, a
      // later allocation that reuses the number would appear mapped without a call.
      if (mapped_handle_ == r.dx) mapped_handle_ = 0;
    }
  } else {
    status = kEmsUnknownFunction;
  }
  set_ah(r, status);
}

// The span looks into the handle's own page, so what is written there is still found when the page
// is mapped again. It does not follow a later mapping: ask again after each one. It is empty for
// another segment or with nothing mapped.
std::span<std::uint8_t> SimulatedMachine::ems_page_frame(std::uint16_t segment) {
  if (!ems_installed_ || segment != kEmsFrameSegment || mapped_handle_ == 0) return {};
  const auto handle = ems_.handles.find(mapped_handle_);
  if (handle == ems_.handles.end() || mapped_page_ >= handle->second.pages.size()) return {};
  return handle->second.pages[mapped_page_];
}

std::uint16_t SimulatedMachine::call_kanji_entry(std::uint32_t entry, std::span<std::uint8_t, kKanjiBlockSize> block,
                                                 std::span<std::uint8_t> info_area) {
  KanjiCall call{entry, {}};
  // Copied before the switch, since a mode query overwrites the word at offset 2.
  std::copy(block.begin(), block.end(), call.block.begin());
  kanji_log_.push_back(call);
  if (!kanji_installed_ || entry != kKanjiEntry) throw std::logic_error("a far call to where no front end is");
  // Offset word at 4, segment word at 6: 0010h and 2000h make 20000010h.
  const std::uint32_t info_address = static_cast<std::uint32_t>(word_at(block, 6) << 16 | word_at(block, 4));
  switch (word_at(block, 0)) {
    case 1:
      if (info_address == kKanjiInfoAddress && info_area.size() >= 2) put_word(info_area, 0, kanji_.info_word);
      return kanji_.function1_result;
    case 5: {
      const std::uint16_t mode = word_at(block, 2);
      // Bit 15 chooses the direction: 8003h sets mode 3, while a word with the bit clear has the
      // current mode written over it.
      if ((mode & 0x8000) != 0) kanji_.mode = static_cast<std::uint16_t>(mode & 0x7FFF);
      else put_word(block, 2, kanji_.mode);
      return 0;
    }
    default:
      return 0xFFFF;
  }
}

}  // namespace vazez
