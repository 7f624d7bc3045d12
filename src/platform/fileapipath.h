#pragma once
// Windows paths as the file API takes them: "E:\freeDos\KERNEL.SYS", "E:", "\\?\C:\x", with '\' or
// '/' between components. Doubled separators are accepted, "." and ".." are resolved in the text
// and trailing dots and spaces are removed from each component, as Windows does.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct WindowsPath {
    char letter = 0;                     // upper case
    std::vector<std::string> components; // below the root; empty: the root itself
};

// ERROR_SUCCESS, ERROR_PATH_NOT_FOUND (not an absolute path with a drive letter) or
// ERROR_INVALID_NAME (a component with characters Windows refuses).
std::uint32_t parseWindowsPath(const std::string& text, WindowsPath& out);

// Windows wildcard matching of a listing pattern ("*", "*.*", "KERNEL.?YS"), case-insensitive.
bool matchesPattern(const std::string& pattern, const std::string& name);

} // namespace platform
