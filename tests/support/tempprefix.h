#pragma once
// A fresh prefix for one test: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and ZENTRIK_PREFIX point
// into a new temporary folder, removed again afterwards with everything written there. Drive
// letters other than C: can be mapped to host folders of it. The drive map sees no host disks
// (ZENTRIK_SYS_BLOCK names an empty folder), so a USB stick in the machine cannot shift letters.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/volumes.h"

namespace testsupport {

class TempPrefix {
public:
    TempPrefix() {
        char pattern[] = "/tmp/zentrik-test-XXXXXX";
        root_ = ::mkdtemp(pattern);
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "ZENTRIK_PREFIX", "ZENTRIK_SYS_BLOCK"}) {
            const char* value = std::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        ::setenv("HOME", (root_ + "/home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        ::setenv("ZENTRIK_PREFIX", (root_ + "/prefix").c_str(), 1);
        ::mkdir((root_ + "/no-host-disks").c_str(), 0755);
        ::setenv("ZENTRIK_SYS_BLOCK", (root_ + "/no-host-disks").c_str(), 1);
        platform::setVolumeResolver({});
    }
    ~TempPrefix() {
        platform::setVolumeResolver({});
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TempPrefix(const TempPrefix&) = delete;
    TempPrefix& operator=(const TempPrefix&) = delete;

    const std::string& root() const { return root_; }
    std::string prefix() const { return root_ + "/prefix"; }
    std::string driveC() const { return root_ + "/prefix/drive_c"; }

    // Writes a host file (parents created).
    static void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), mode);
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    void setLayerConfig(const std::string& text) { writeFile(prefix() + "/layer.conf", text); }

    // Maps a letter to a host folder of the given drive type (created).
    void mapLetter(char letter, const std::string& hostFolder, unsigned driveType) {
        std::filesystem::create_directories(hostFolder);
        letters_[letter] = {hostFolder, driveType};
        auto letters = letters_;
        platform::setVolumeResolver([letters](char asked) {
            auto it = letters.find(asked);
            if (it == letters.end())
                return platform::defaultVolume(asked);
            platform::VolumeTarget target;
            target.kind = platform::VolumeTarget::Kind::HostFolder;
            target.hostPath = it->second.first;
            target.driveType = it->second.second;
            return target;
        });
    }

    // Every file and folder below the temporary folder, as relative paths; lock files and the
    // hive files are left out (they stay once the registry was used).
    std::set<std::string> snapshot() const {
        std::set<std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
            std::string path = entry.path().string().substr(root_.size());
            if (path.find(".lock") != std::string::npos || path.ends_with(".reg") ||
                path.find("/instances") != std::string::npos)
                continue;
            entries.insert(path);
        }
        return entries;
    }

private:
    std::string root_;
    std::map<std::string, std::optional<std::string>> saved_;
    std::map<char, std::pair<std::string, unsigned>> letters_;
};

} // namespace testsupport
