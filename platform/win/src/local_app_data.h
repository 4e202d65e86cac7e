#pragma once

#include <string>

namespace platform {

// Environment variable that replaces the local application data folder (tests point it at a
// temporary folder; an empty value makes the folder unavailable, as when the shell fails).
inline constexpr const char* kLocalAppDataEnv = "TOVRA_LOCAL_APPDATA";

// The per-user folder that stands in for CSIDL_LOCAL_APPDATA: the override above when it is set,
// else $XDG_DATA_HOME, else $HOME/.local/share. Empty when none can be determined. The folder is
// not created here.
std::string localAppDataFolder();

// Environment variable that replaces the roaming application data folder (CSIDL_APPDATA).
inline constexpr const char* kRoamingAppDataEnv = "TOVRA_ROAMING_APPDATA";

// The per-user folder that stands in for CSIDL_APPDATA: the override above when it is set, else
// $XDG_CONFIG_HOME, else $HOME/.config. Empty when none can be determined. Not created here.
std::string roamingAppDataFolder();

// Folder under the local application data folder where the recording stand-ins and lock files
// keep their state; empty when the local application data folder is unavailable. Created on use.
std::string platformStateFolder();

}  // namespace platform
