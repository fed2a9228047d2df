// Where the program that receives the last result listens: a named pipe
// "$$VUD" in a directory only the user can enter. The calculator writes to
// it and vazez-vud creates it, so both find it here.
#pragma once

#include <string>

namespace vazez {

/// `$XDG_RUNTIME_DIR/vazez`, or `/tmp/vazez-UID` when XDG_RUNTIME_DIR is
/// unset or empty.
std::string receiver_directory();

/// The named pipe in `receiver_directory()`.
std::string receiver_pipe_path();

enum class DirectoryCheck {
  kPrivate,        // a directory (not a link to one) of this user, closed to others
  kMissing,
  kNotADirectory,  // anything else by that name, a symbolic link too
  kOtherOwner,
  kOpenToOthers,   // any permission for group or others
  kUnusable,       // it cannot be created or examined (permissions, I/O)
};

/// What `path` is, judged without following a symbolic link.
DirectoryCheck check_private_directory(const std::string& path);

/// Creates `path` with mode 0700 when it is missing (its parent must exist),
/// then checks it.
DirectoryCheck make_private_directory(const std::string& path);

/// Why a directory with that check is not used, in a few words.
const char* describe(DirectoryCheck check);

}  // namespace vazez
