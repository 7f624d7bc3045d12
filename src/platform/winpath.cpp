/*
 * Converts between Windows paths and host paths. hostPathOf drops a "\\?\" prefix and takes the
 * letter's root from resolveVolume, with Z: as the host root. It then appends each component,
 * resolving "." and ".." as text and matching case against the disk. windowsPathOf maps back,
 * recognising drive_c both as configured and through realpath. canonicalWindowsPath runs one after
 * the other, with realpath between them.
 */
#include "platform/winpath.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "platform/layerconfig.h"
#include "platform/volumes.h"

namespace platform {
namespace {

bool exists(const std::string& path) {
    struct stat info {};
    // lstat is used, so a dangling symbolic link still counts as existing and keeps its case as
    // given.
    return ::lstat(path.c_str(), &info) == 0;
}

// Splits "a\b\\c" into its components, dropping empty ones.
std::vector<std::string> components(const std::string& rest) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : rest) {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// An exact name that exists is kept. Otherwise the first entry in readdir order that matches
// without regard to case is used. With no match, or an unreadable folder, the name is returned as
// given, so paths to files not yet created still convert.
std::string matchCase(const std::string& folder, const std::string& name) {
    if (exists(folder + "/" + name))
        return name;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return name;
    std::string found = name;
    while (dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool isUnder(const std::string& path, const std::string& root) {
    // The check after the prefix keeps "/p/drive_cx" from counting as under "/p/drive_c".
    return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

std::string realHostPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

} // namespace

std::string hostPathOf(const std::string& windowsPath) {
    std::string path = windowsPath;
    if (path.rfind("\\\\?\\", 0) == 0)
        path = path.substr(4);
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
        return {};
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::string root;
    if (letter == 'Z') {
        root = "";
    } else {
        VolumeTarget target = resolveVolume(letter);
        if (target.kind != VolumeTarget::Kind::HostFolder || target.hostPath.empty())
            return {};
        root = target.hostPath;
        // Trailing slashes are trimmed, but a root of just "/" is kept.
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
    }
    std::string host = root;
    for (const std::string& part : components(path.substr(2))) {
        if (part == ".")
            continue;
        if (part == "..") {
            std::size_t slash = host.find_last_of('/');
            // ".." never climbs above the letter's root. With root "/p/drive_c", "C:\..\x" gives
            // "/p/drive_c/x".
            if (slash != std::string::npos && host.size() > root.size())
                host.erase(slash);
            continue;
        }
        // Components on Z: are kept as written. On other letters each component's case is matched
        // in the folder built so far, so later components are looked up inside already matched
        // folders.
        host += "/" + (letter != 'Z' ? matchCase(host.empty() ? "/" : host, part) : part);
    }
    // An empty result, as for "Z:\" or "Z:\a\..", stands for the host root.
    return host.empty() ? std::string("/") : host;
}

std::string windowsPathOf(const std::string& hostPath) {
    if (hostPath.empty() || hostPath[0] != '/')
        return {};
    std::string driveC = driveCFolder();
    std::string realDriveC = realHostPath(driveC);
    std::string letter = "Z:";
    std::string rest = hostPath;
    // drive_c is tried as configured, then as realpath resolves it. A path already resolved by
    // realpath, as canonicalWindowsPath passes, therefore still maps to C:.
    if (isUnder(hostPath, driveC)) {
        letter = "C:";
        rest = hostPath.substr(driveC.size());
    } else if (!realDriveC.empty() && isUnder(hostPath, realDriveC)) {
        letter = "C:";
        rest = hostPath.substr(realDriveC.size());
    }
    std::string out = letter;
    for (char c : rest)
        out += (c == '/') ? '\\' : c;
    // Trailing backslashes are cut, but a bare drive keeps one: "/p/drive_c/" and "/p/drive_c"
    // both become "C:\", and "/" becomes "Z:\".
    while (out.size() > 3 && out.back() == '\\')
        out.pop_back();
    if (out.size() == 2)
        out += '\\';
    return out;
}

std::string canonicalWindowsPath(const std::string& windowsPath) {
    std::string host = hostPathOf(windowsPath);
    if (host.empty())
        return {};
    std::string real = realHostPath(host);
    // realpath fails on a missing file, so the result is empty unless the path exists. It also
    // follows links and fixes case before mapping back.
    return real.empty() ? std::string() : windowsPathOf(real);
}

} // namespace platform
