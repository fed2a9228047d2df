#include "vud/tmux_typing.h"

#include <sstream>

#include "host/run_program.h"

namespace vazez {

namespace {

// The pane that gets the keys, "" when no client is attached. A pop-up
// takes the keys of its client, so the client the user typed SHIFT+ESC on
// is the one most recently active; its current pane is the one beneath the
// pop-up.
bool target_pane(std::string& pane) {
  const char* const argv[] = {"tmux", "list-clients", "-F", "#{client_activity} #{pane_id}", nullptr};
  std::string listing;
  if (!run_program(argv, listing, 1 << 16)) return false;
  std::istringstream lines(listing);
  long long latest = -1;
  pane.clear();
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    long long activity = 0;
    std::string id;
    if (fields >> activity >> id && activity > latest) {
      latest = activity;
      pane = id;
    }
  }
  return true;
}

}  // namespace

std::string type_into_tmux(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
  }
  std::string pane;
  if (!target_pane(pane)) return "tmux does not answer";
  if (pane.empty()) return "no tmux client is attached";
  // tmux takes a ";" that ends an argument for the end of its command,
  // unless a backslash comes before it.
  std::string keys(text);
  if (!keys.empty() && keys.back() == ';') keys.insert(keys.size() - 1, 1, '\\');
  // "--": a negative result would otherwise be read as options.
  const char* const argv[] = {"tmux", "send-keys", "-l", "-t", pane.c_str(), "--", keys.c_str(), nullptr};
  std::string output;
  if (!run_program(argv, output, 0)) return "tmux did not take it for pane " + pane;
  return {};
}

}  // namespace vazez
