#include "host/receiver_pipe.h"

#include <unistd.h>

#include <cstdlib>

namespace vazez {

std::string receiver_directory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative directory would move with the current directory, so the
  // calculator and the receiver could miss each other.
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/vazez";
  return "/tmp/vazez-" + std::to_string(geteuid());
}

std::string receiver_pipe_path() { return receiver_directory() + "/$$VUD"; }

}  // namespace vazez
