// The variables file: the persistent part of the value store between runs.
#pragma once

#include <string>

namespace vazez {

/// Where the variables file lives: $XDG_DATA_HOME/vazez/vazez.var, or
/// $HOME/.local/share/vazez/vazez.var; empty when neither can be used.
std::string variables_file_path();

/// Loads slots 0 to 95 and the name area from the file when it carries the
/// signature; nothing happens otherwise. Reports nothing.
void load_variables_file(const std::string& path);

/// Saves slots 0 to 95 and the name area. The old file stays as it was when
/// anything fails. Reports nothing.
void save_variables_file(const std::string& path);

}  // namespace vazez
