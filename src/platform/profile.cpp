/*
 * Reads and writes INI-style profile files by loading the whole file as lines, finding a
 * "[section]" header and then "key=value" lines up to the next header. getPrivateProfileInt
 * returns the digits of the first matching entry. writePrivateProfileString edits the line list in
 * memory and rewrites the whole file atomically with CRLF endings. A bare file name is placed
 * under getWindowsDirectory() before it is mapped to a host path.
 */
#include "platform/profile.h"

#include <cctype>
#include <sstream>
#include <strings.h>
#include <vector>

#include "platform/atomicwrite.h"
#include "platform/lasterror.h"
#include "platform/specialfolders.h"
#include "platform/winpath.h"

namespace platform {
namespace {

// Strips spaces, tabs and carriage returns from both ends; an all-blank string gives "". Example:
// " a b \r" gives "a b".
std::string trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

std::string hostProfilePath(const std::string& fileName) {
    std::string windowsPath = fileName;
    // Only a name with neither a backslash nor a colon goes to the Windows folder: "app.ini"
    // becomes "C:\Windows\app.ini", while "sub\app.ini" or "D:app.ini" pass through unchanged.
    if (fileName.find('\\') == std::string::npos && fileName.find(':') == std::string::npos)
        windowsPath = getWindowsDirectory() + "\\" + fileName;
    return hostPathOf(windowsPath);
}

std::vector<std::string> readLines(const std::string& hostPath) {
    std::vector<std::string> lines;
    std::string text;
    // A missing or unreadable file gives no lines, so a read falls back and a write starts a new
    // file.
    if (!readHostFile(hostPath, text))
        return lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline splits only on '\n', so the '\r' of a CRLF line is dropped here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool isSection(const std::string& line, std::string* name = nullptr) {
    std::string text = trim(line);
    // After trimming, the line must be at least "[]" and end in ']'; "[a] ; note" is no section,
    // and "[]" names the empty section.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return false;
    if (name)
        *name = trim(text.substr(1, text.size() - 2));
    return true;
}

bool entryOf(const std::string& line, std::string& key, std::string& value) {
    // Splits at the first '=', so a value may itself hold '=': "k = a=b" gives key "k" and value
    // "a=b".
    std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = trim(line.substr(0, equals));
    value = trim(line.substr(equals + 1));
    return true;
}

} // namespace

std::string getWindowsDirectory() {
    prepareDriveC();
    return "C:\\Windows";
}

unsigned getPrivateProfileInt(const std::string& section, const std::string& key, int fallback,
                              const std::string& fileName) {
    bool inSection = false;
    for (const std::string& line : readLines(hostProfilePath(fileName))) {
        std::string name, entryKey, value;
        if (isSection(line, &name)) {
            // Every header resets inSection, so the next header ends the match, and a later header
            // with the same name is searched again.
            inSection = ::strcasecmp(name.c_str(), section.c_str()) == 0;
            continue;
        }
        if (!inSection || !entryOf(line, entryKey, value) ||
            ::strcasecmp(entryKey.c_str(), key.c_str()) != 0)
            continue;
        std::size_t pos = 0;
        bool negative = false;
        if (pos < value.size() && (value[pos] == '-' || value[pos] == '+'))
            negative = value[pos++] == '-';
        unsigned result = 0;
        while (pos < value.size() && std::isdigit(static_cast<unsigned char>(value[pos])))
            result = result * 10 + static_cast<unsigned>(value[pos++] - '0');
        return negative ? 0u - result : result;
    }
    // A negative fallback wraps as well: -1 becomes the largest unsigned value.
    return static_cast<unsigned>(fallback);
}

bool writePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& fileName) {
    std::string hostPath = hostProfilePath(fileName);
    // An empty host path means the name maps to no host file.
    if (hostPath.empty()) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::vector<std::string> lines = readLines(hostPath);
    // Find the section, then the entry within it, or the end of the section to append at.
    std::size_t sectionLine = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (isSection(lines[i], &name) && ::strcasecmp(name.c_str(), section.c_str()) == 0) {
            sectionLine = i;
            break;
        }
    }
    if (sectionLine == lines.size()) {
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + value);
    } else {
        std::size_t insertAt = sectionLine + 1;
        bool replaced = false;
        // Scans up to the next header or the end of the file. insertAt follows the last entry
        // line, so a new key lands after the existing entries rather than after trailing blank or
        // comment lines, and lands right after the header when the section has none.
        for (std::size_t i = sectionLine + 1; i < lines.size() && !isSection(lines[i]); ++i) {
            std::string entryKey, entryValue;
            if (entryOf(lines[i], entryKey, entryValue)) {
                insertAt = i + 1;
                if (::strcasecmp(entryKey.c_str(), key.c_str()) == 0) {
                    // The first match is rewritten with its stored key spelling and the new value,
                    // so any spacing around '=' is lost.
                    lines[i] = entryKey + "=" + value;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), key + "=" + value);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    if (!writeFileAtomically(hostPath, text)) {
        // Every write failure is reported as ERROR_ACCESS_DENIED, whatever its cause.
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

} // namespace platform
