// Files of this host that outlive the program: where they go by the XDG
// base directories, and how one is replaced so that a crash never leaves a
// torn one.
#pragma once

#include <span>
#include <string>

namespace vazez {

/// `$variable` when it holds an absolute path, else `$HOME/home_relative`;
/// empty when neither can be used. A relative directory is not used: it
/// would move with the current directory.
std::string xdg_base_directory(const char* variable, const char* home_relative);

/// Creates each missing directory on the way to the last '/' of `path`,
/// private to the user (mode 0700).
bool make_directories(const std::string& path);

/// Replaces the file at `path` by `bytes`: the new file takes the name only
/// once it is whole on disk, so a failure or a crash at any moment leaves
/// either the old file or the new one.
bool replace_file(const std::string& path, std::span<const unsigned char> bytes);

}  // namespace vazez
