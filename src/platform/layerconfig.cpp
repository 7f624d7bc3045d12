/*
 * Locates the XDG data and config folders and the prefix's drive_c, and reads and updates
 * layer.conf, a text file of "key = value" lines in the prefix folder. Reading knows two keys and
 * ignores the rest. Writing rewrites the whole file through writeFileAtomically, keeping comments
 * and unknown lines.
 */
#include "platform/layerconfig.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/atomicwrite.h"

namespace platform {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string home() {
    std::string value = environment("HOME");
    // An unset or empty HOME falls back to /tmp.
    return value.empty() ? std::string("/tmp") : value;
}

std::string trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string stripTrailingSlashes(std::string path) {
    // A lone "/" is kept, so the root is not reduced to an empty string.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string configPath() {
    return prefixFolder() + "/layer.conf";
}

} // namespace

std::string xdgDataHome() {
    std::string value = environment("XDG_DATA_HOME");
    return stripTrailingSlashes(value.empty() ? home() + "/.local/share" : value);
}

std::string xdgConfigHome() {
    std::string value = environment("XDG_CONFIG_HOME");
    return stripTrailingSlashes(value.empty() ? home() + "/.config" : value);
}

std::string driveCFolder() {
    return prefixFolder() + "/drive_c";
}

LayerConfig loadLayerConfig() {
    LayerConfig config;
    std::ifstream in(configPath());
    std::string line;
    while (std::getline(in, line)) {
        std::size_t equals = line.find('=');
        // Blank lines, '#' comments and lines without '=' are skipped; the split is at the first
        // '=', so a value may contain more.
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        std::string key = trim(line.substr(0, equals));
        std::string value = trim(line.substr(equals + 1));
        if (key == "windows-version")
            config.windowsVersion = value;
        else if (key == "administrator")
            config.administrator = !(value == "no" || value == "false" || value == "0");
    }
    return config;
}

bool writeLayerConfigValue(const std::string& key, const std::string& value) {
    std::vector<std::string> lines;
    {
        // A missing file reads as no lines, so the first write creates it holding just this key.
        std::ifstream in(configPath());
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
    }
    bool replaced = false;
    for (std::string& line : lines) {
        std::size_t equals = line.find('=');
        // Every line with this key is replaced, not only the first, and each is rewritten in the
        // form "key = value".
        if (equals != std::string::npos && line[0] != '#' && trim(line.substr(0, equals)) == key) {
            line = key + " = " + value;
            replaced = true;
        }
    }
    if (!replaced)
        lines.push_back(key + " = " + value);
    std::ostringstream out;
    for (const std::string& line : lines)
        out << line << '\n';
    return writeFileAtomically(configPath(), out.str());
}

} // namespace platform
