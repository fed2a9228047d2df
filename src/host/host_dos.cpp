#include "host/host_dos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "host/host_files.h"
#include "host/receiver_pipe.h"
#include "host/run_program.h"

namespace vazez {

namespace {

void set_ah(Registers& r, std::uint8_t status) { r.ax = static_cast<std::uint16_t>(status << 8 | r.al()); }

std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void put_word(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t word) {
  bytes[at] = static_cast<std::uint8_t>(word & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

// DOS takes device names in any letter case and after any drive.
std::string device_name(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  std::string name;
  for (const char c : path) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// A handle's name becomes a file name in the state directory: no separator,
// and no leading dot, which would reach "." and ".." or the temporary files.
std::optional<std::string> handle_name(const char* name) {
  if (name == nullptr) return std::nullopt;
  std::string text(name, strnlen(name, 8));
  if (text.empty() || text.front() == '.' || text.find('/') != std::string::npos) return std::nullopt;
  return text;
}

bool is_device(const struct stat& st) { return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode); }

// fcitx5-remote's state: 0 no input context, 1 input off, 2 on; -1 when it
// cannot be run or fails.
int fcitx_state() {
  const char* const argv[] = {"fcitx5-remote", nullptr};
  std::string output;
  if (!run_program(argv, output, 4096)) return -1;
  while (!output.empty() && std::isspace(static_cast<unsigned char>(output.back()))) output.pop_back();
  if (output == "0" || output == "1" || output == "2") return output[0] - '0';
  return -1;
}

void switch_fcitx(const char* option) {
  const char* const argv[] = {"fcitx5-remote", option, nullptr};
  std::string output;
  run_program(argv, output, 4096);
}

// A write to a pipe whose reader has just gone must fail, not end the
// program: SIGPIPE is held back for it, and one it raised is taken away.
ssize_t write_without_sigpipe(int fd, const void* bytes, std::size_t count) {
  sigset_t pipe_signal, before, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  ssize_t n;
  do {
    n = write(fd, bytes, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EPIPE && !was_pending) {
    const struct timespec no_wait {0, 0};
    const int saved = errno;
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
    errno = saved;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return n;
}

}  // namespace

std::string ems_state_directory() {
  const std::string base = xdg_base_directory("XDG_STATE_HOME", ".local/state");
  if (base.empty()) return {};
  // Made at the first save, not here: a run that saves nothing leaves nothing.
  const std::string directory = base + "/vazez";
  return check_kept_directory(directory) ? directory : std::string();
}

HostDos::~HostDos() {
  store_mapped_page();
  for (const auto& [number, device] : open_) {
    if (device.fd >= 0) close(device.fd);
  }
}

// --- INT 21h ---------------------------------------------------------------------

bool HostDos::open(Device device, std::uint8_t access, int& fd) {
  fd = -1;
  switch (device) {
    case Device::kEms: return !ems_directory().empty();
    case Device::kKanji: return kanji_present();
    case Device::kReceiver: {
      // Only a pipe in a directory no one else can reach; a regular file of
      // that name is never written.
      if (check_private_directory(receiver_directory()) != DirectoryCheck::kPrivate) return false;
      const std::string path = receiver_pipe_path();
      struct stat st {};
      if (access == 0x00) return stat(path.c_str(), &st) == 0 && is_device(st);
      // Not blocking: with no one reading, the open fails (ENXIO) at once.
      fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return false;
      if (fstat(fd, &st) != 0 || !is_device(st)) {
        close(fd);
        fd = -1;
        return false;
      }
      return true;
    }
  }
  return false;
}

void HostDos::int21(Registers& r, const char* path, std::span<std::uint8_t> buffer) {
  const auto fail = [&r](std::uint16_t code) {
    r.carry = true;
    r.ax = code;
  };
  r.carry = false;
  if (r.ah() == kDosOpen) {
    const std::string name = path != nullptr ? device_name(path) : std::string();
    std::optional<Device> device;
    if (name == "EMMXXXX0") device = Device::kEms;
    else if (name == "$$VUD") device = Device::kReceiver;
    else if (name == "MS$KANJI") device = Device::kKanji;
    int fd = -1;
    if (!device || r.al() > 0x02 || !open(*device, r.al(), fd)) return fail(kFileNotFound);
    std::uint16_t handle = 5;  // 0 to 4 are the standard handles
    while (open_.contains(handle)) ++handle;
    open_[handle] = {*device, r.al(), fd};
    r.ax = handle;
    return;
  }
  const auto found = open_.find(r.bx);
  if (r.ah() != kDosClose && r.ah() != kDosWrite && r.ax != kDosDeviceInfo && r.ax != kDosReadControlData) {
    return fail(kInvalidFunction);
  }
  if (found == open_.end()) return fail(kInvalidHandle);
  OpenDevice& device = found->second;
  if (r.ah() == kDosClose) {
    if (device.fd >= 0) close(device.fd);
    open_.erase(found);
  } else if (r.ah() == kDosWrite) {
    if (device.access == 0x00 || device.fd < 0) return fail(kAccessDenied);
    const std::size_t count = std::min<std::size_t>(r.cx, buffer.size());
    const ssize_t n = write_without_sigpipe(device.fd, buffer.data(), count);
    if (n < 0) return fail(kAccessDenied);
    r.ax = static_cast<std::uint16_t>(n);
  } else if (r.ax == kDosDeviceInfo) {
    r.dx = kCharacterDeviceInfo;
  } else {  // the control read: only the front end gives its entry point
    if (device.device != Device::kKanji) return fail(kInvalidFunction);
    std::array<std::uint8_t, 4> entry{};
    put_word(entry, 0, static_cast<std::uint16_t>(kKanjiEntry & 0xFFFF));
    put_word(entry, 2, static_cast<std::uint16_t>(kKanjiEntry >> 16));
    const std::size_t count = std::min({std::size_t{r.cx}, buffer.size(), entry.size()});
    std::copy_n(entry.begin(), count, buffer.begin());
    r.ax = static_cast<std::uint16_t>(count);
  }
}

// --- INT 67h ---------------------------------------------------------------------

const std::string& HostDos::ems_directory() {
  if (!ems_directory_) ems_directory_ = ems_state_directory();
  return *ems_directory_;
}

// The page as its file holds it. A file that cannot be used leaves the page
// as it was, and is not replaced in this run.
KeptFile HostDos::load_page(EmsHandle& handle) {
  std::array<std::uint8_t, kEmsPageSize> bytes{};
  std::size_t got = 0;
  const KeptFile read = read_kept_file(ems_directory() + "/" + handle.name, bytes, got);
  if (read == KeptFile::kRead) {
    handle.page = bytes;  // a short file reads as zeros beyond its end
    handle.stored = bytes;
  }
  return read;
}

bool HostDos::store_mapped_page() {
  const auto mapped = ems_handles_.find(mapped_);
  // A manager gone for the run (its file refused) keeps nothing either.
  if (mapped == ems_handles_.end() || ems_directory().empty()) return true;
  EmsHandle& handle = *mapped->second;
  if (handle.name.empty() || handle.page == handle.stored) return true;
  if (!replace_file(ems_directory() + "/" + handle.name, handle.page)) return false;
  handle.stored = handle.page;
  return true;
}

void HostDos::end_program() { store_mapped_page(); }

void HostDos::int67(Registers& r, const char* name) {
  if (ems_directory().empty()) return Machine::int67(r, name);
  const auto handle = ems_handles_.find(r.dx);
  const bool known = handle != ems_handles_.end();
  std::uint8_t status = 0;
  const auto named = [this](const std::string& text) {
    return std::find_if(ems_handles_.begin(), ems_handles_.end(), [&text](const auto& h) { return h.second->name == text; });
  };
  if (r.ax == kEmsSearchHandleName) {
    // A handle of an earlier run is found by its file.
    const std::optional<std::string> text = handle_name(name);
    if (!text) {
      status = kEmsNameNotFound;
    } else if (const auto held = named(*text); held != ems_handles_.end()) {
      r.dx = held->first;
    } else {
      auto found = std::make_unique<EmsHandle>();
      found->name = *text;
      const KeptFile read = load_page(*found);
      // A file in the handle's place that cannot be used must not be replaced
      // either: the manager is gone for the rest of the run.
      if (read == KeptFile::kRefused) {
        ems_directory_ = std::string();
        return Machine::int67(r, name);
      }
      if (read == KeptFile::kMissing) {
        status = kEmsNameNotFound;
      } else {
        std::uint16_t number = 1;  // handle 0 belongs to the operating system
        while (ems_handles_.contains(number)) ++number;
        ems_handles_[number] = std::move(found);
        r.dx = number;
      }
    }
  } else if (r.ax == kEmsSetHandleName) {
    // The name gives the handle its file, written when the page is stored.
    const std::optional<std::string> text = handle_name(name);
    const auto held = text ? named(*text) : ems_handles_.end();
    if (!known) status = kEmsNoSuchHandle;
    else if (!text) status = kEmsInternalError;
    else if (held != ems_handles_.end() && held != handle) status = kEmsNameExists;
    else handle->second->name = *text;
  } else if (r.ah() == kEmsPageFrame) {
    r.bx = kEmsFrameSegment;
  } else if (r.ah() == kEmsAllocate) {
    // One page a handle: that is what a file holds.
    if (r.bx == 0) {
      status = kEmsZeroPages;
    } else if (r.bx > 1) {
      status = kEmsNotEnoughPages;
    } else {
      std::uint16_t number = 1;
      while (ems_handles_.contains(number)) ++number;
      ems_handles_[number] = std::make_unique<EmsHandle>();
      r.dx = number;
    }
  } else if (r.ah() == kEmsMap) {
    if (r.al() != 0) status = kEmsNoSuchPhysicalPage;
    else if (!known) status = kEmsNoSuchHandle;
    else if (r.bx != 0) status = kEmsNoSuchLogicalPage;
    else {
      // The page leaving the frame is kept; the one mapped is as this run
      // last saw it, read from its file once when the handle was found.
      if (mapped_ != r.dx) store_mapped_page();
      mapped_ = r.dx;
    }
  } else if (r.ah() == kEmsDeallocate) {
    if (!known) {
      status = kEmsNoSuchHandle;
    } else {
      if (!handle->second->name.empty()) unlink((ems_directory() + "/" + handle->second->name).c_str());
      if (mapped_ == r.dx) mapped_ = 0;
      ems_handles_.erase(handle);
    }
  } else {
    status = kEmsUnknownFunction;
  }
  set_ah(r, status);
}

std::span<std::uint8_t> HostDos::ems_page_frame(std::uint16_t segment) {
  const auto mapped = ems_handles_.find(mapped_);
  if (segment != kEmsFrameSegment || mapped == ems_handles_.end()) return {};
  return mapped->second->page;
}

// --- the kana-kanji front end -------------------------------------------------------

// fcitx5 counts as the front end when it knows an input context; whether it
// does is asked once a run, so that one that hangs costs its time limit once.
bool HostDos::kanji_present() {
  if (!kanji_present_) {
    kanji_state_ = fcitx_state();
    kanji_present_ = kanji_state_ == 1 || kanji_state_ == 2;
  }
  return *kanji_present_;
}

std::uint16_t HostDos::call_kanji_entry(std::uint32_t entry, std::span<std::uint8_t, kKanjiBlockSize> block,
                                        std::span<std::uint8_t> info_area) {
  if (entry != kKanjiEntry || !kanji_present_.value_or(false)) return Machine::call_kanji_entry(entry, block, info_area);
  const std::uint32_t info_address = static_cast<std::uint32_t>(word_at(block, 6) << 16 | word_at(block, 4));
  switch (word_at(block, 0)) {
    case 1:
      if (info_address == kKanjiInfoAddress && info_area.size() >= 2) put_word(info_area, 0, 1);
      return 0;
    case 5: {
      const std::uint16_t mode = word_at(block, 2);
      if ((mode & 0x8000) == 0) {
        // The mode now; an answer that fails keeps the last one.
        if (const int state = fcitx_state(); state == 1 || state == 2) kanji_state_ = state;
        put_word(block, 2, kanji_state_ == 1 ? 0x0001 : 0x0002);
      } else if ((mode & 0x0001) != 0) {
        switch_fcitx("-c");
      } else if ((mode & 0x0002) != 0) {
        switch_fcitx("-o");
      }
      return 0;
    }
    default:
      return 0xFFFF;
  }
}

}  // namespace vazez
