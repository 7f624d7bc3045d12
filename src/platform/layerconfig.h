#pragma once
// Where the Windows-side state lives on this host and how the layer presents itself: the prefix
// folder, the Windows version it reports and whether the user counts as an administrator.
//
// The prefix is $ZENTRIK_PREFIX, else $XDG_DATA_HOME/zentrik, else ~/.local/share/zentrik. Its
// file "layer.conf" holds "key = value" lines:
//   windows-version = 95 | 98 | me | nt4 | 2000 | xp | 2003 | vista | 7 | 10 | win32s | none
//   administrator   = yes | no      (no: the machine hive is read-only)
// Unknown keys are ignored so that other services of the layer may keep their settings there.
#include <string>

#include "platform/volumes.h" // prefixFolder()

namespace platform {

struct LayerConfig {
    std::string windowsVersion = "xp";
    bool administrator = true;
};

// The host folder behind drive C: of the prefix.
std::string driveCFolder();

// Reads layer.conf of the prefix; a missing file or key keeps the defaults above.
LayerConfig loadLayerConfig();

// Sets one key of layer.conf, keeping the other lines. Returns false when it cannot be written.
bool writeLayerConfigValue(const std::string& key, const std::string& value);

// The XDG folders the desktop integration writes to.
std::string xdgDataHome();
std::string xdgConfigHome();

} // namespace platform
