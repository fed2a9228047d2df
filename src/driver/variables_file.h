// The variables file: the persistent part of the value store between runs.
#pragma once

#include <string>

namespace vazez {

/// Where the variables file lives: $XDG_DATA_HOME/vazez/vazez.var, or
/// $HOME/.local/share/vazez/vazez.var; empty when neither can be used.
std::string variables_file_path();

/// Loads slots 0 to 95 and the name area from the file when it carries the
/// signature; a missing file or another signature loads nothing. Gives
/// false when the file may not be replaced in this run: there is no place
/// for it, or its directory or the file cannot be used (said on standard
/// error, naming it).
bool load_variables_file(const std::string& path);

/// Saves slots 0 to 95 and the name area. The old file stays as it was when
/// anything fails; false then, after saying why on standard error.
bool save_variables_file(const std::string& path);

}  // namespace vazez
