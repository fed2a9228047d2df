// Files of this host that outlive the program: where they go by the XDG
// base directories, the private directories they live in, how one is read
// and replaced so that a crash never leaves a torn one, and how a problem
// with one is told.
//
// Only the user's own regular files in the user's own private directories
// are ever read or written: a link, a pipe, a device or a directory in a
// file's place is never opened for its contents and never waited on.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vazez {

/// `$variable` when it holds an absolute path, else `$HOME/home_relative`
/// when HOME is absolute; empty when neither can be used. A relative
/// directory is not used: it would move with the current directory.
std::string xdg_base_directory(const char* variable, const char* home_relative);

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

/// Set once anything was reported by report_file_problem: the run then ends
/// with status 1.
extern bool file_problem_reported;

/// Writes "vazez: `subject`: `text`" on standard error.
void report_file_problem(std::string_view subject, std::string_view text);

/// True when the directory a kept file lives in is missing (the first save
/// makes it) or is the user's own private directory; anything else is
/// reported, naming it, and gives false.
bool check_kept_directory(const std::string& directory);

enum class KeptFile {
  kRead,     // read, as far as the buffer reaches
  kMissing,  // no file, or no directory yet: nothing was said
  kRefused,  // something else is there, or it cannot be read: said on standard error
};

/// Reads the file at `path` into `bytes`, as much as it holds up to their
/// size; `got` gives the count. Its directory must pass check_kept_directory
/// and the file must be a regular file that can be read; a file that is
/// refused must not be replaced in this run either.
KeptFile read_kept_file(const std::string& path, std::span<unsigned char> bytes, std::size_t& got);

/// Replaces the file at `path` by `bytes`, creating its missing directories
/// private to the user: the new file takes the name only once it is whole
/// on disk, so a failure or a crash at any moment leaves either the old file
/// or the new one. False, after reporting why, when that could not be done.
bool replace_file(const std::string& path, std::span<const unsigned char> bytes);

}  // namespace vazez
