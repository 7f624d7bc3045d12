/*
 * Turns a drive-letter path into an upper-case letter plus a list of resolved components, and
 * matches listing names against wildcard patterns. parseWindowsPath strips a "\\?\" or "//?/"
 * prefix and checks for "X:". It then splits the rest at each '\' or '/' and hands every component
 * to one closure, which trims trailing dots and spaces, drops empty and "." parts, pops on "..",
 * and validates the rest with fatnames::validLongName. matchesPattern accepts "*" and "*.*" at
 * once and otherwise runs a case-folding matcher.
 */
#include "platform/fileapipath.h"

#include "platform/fatnames.h"
#include "platform/lasterror.h"

namespace platform {

std::uint32_t parseWindowsPath(const std::string& text, WindowsPath& out) {
    std::string s = text;
    // "\\?\C:\..." names the same file without the length limit.
    if (s.rfind("\\\\?\\", 0) == 0 || s.rfind("//?/", 0) == 0)
        s.erase(0, 4);
    if (s.size() < 2 || s[1] != ':')
        return ERROR_PATH_NOT_FOUND;
    char letter = s[0];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return ERROR_PATH_NOT_FOUND;
    // out is reset only once the drive letter is valid, so a prefix failure leaves it untouched,
    // while ERROR_INVALID_NAME leaves the components accepted before the bad one.
    out = WindowsPath{};
    out.letter = letter;
    std::string component;
    auto finish = [&]() -> std::uint32_t {
        // Trailing dots and spaces are not part of a name; "." stays the current folder.
        if (component != "." && component != "..")
            while (!component.empty() && (component.back() == '.' || component.back() == ' '))
                component.pop_back();
        // The trim also empties names made only of dots or spaces: "..." and "a. " become "" and
        // "a", so "..." is dropped like a doubled separator.
        if (component.empty() || component == ".") {
            component.clear();
            return ERROR_SUCCESS;
        }
        if (component == "..") {
            // ".." at the root stays at the root: "C:\..\x" yields just {"x"}.
            if (!out.components.empty())
                out.components.pop_back();
            component.clear();
            return ERROR_SUCCESS;
        }
        if (!fatnames::validLongName(component))
            return ERROR_INVALID_NAME;
        out.components.push_back(component);
        component.clear();
        return ERROR_SUCCESS;
    };
    // Scanning starts right after "X:", so "C:foo" gives the same components as "C:\foo".
    for (std::size_t i = 2; i < s.size(); ++i) {
        if (s[i] == '\\' || s[i] == '/') {
            if (auto e = finish())
                return e;
        } else {
            component += s[i];
        }
    }
    // The last component has no separator after it and is finished here; after a trailing
    // separator it is empty and dropped.
    return finish();
}

namespace {

char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only the latest '*' is remembered; on a mismatch it takes one more name character. "*.S" on
// "A.B.S": the star first takes "A", '.' then meets 'B' and fails, so the star retries with "A.",
// "A.B", and with "A.B" the pattern finishes on ".S".
bool match(const char* p, const char* n) {
    // Iterative '*' matching with one back-track point.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || (*p && fold(*p) == fold(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Leftover stars match nothing, so "KERNEL*" matches "KERNEL".
    while (*p == '*')
        ++p;
    return *p == 0;
}

} // namespace

bool matchesPattern(const std::string& pattern, const std::string& name) {
    // "*.*" matches every name, with or without a dot, as on Windows.
    if (pattern == "*" || pattern == "*.*")
        return true;
    // Outside the two shortcuts a dot must be matched literally: "K*.*" does not match "KERNEL".
    return match(pattern.c_str(), name.c_str());
}

} // namespace platform
