/*
 * Mirrors Run values and Start-menu links into XDG desktop entries. A Windows command line is
 * split, its program is mapped to a host path, and each argument is quoted for the Exec key. The
 * entry text is written atomically at a path built from a fixed prefix and a sanitised name. An
 * empty or unmappable command line removes the Run value's entry instead, and a file that is
 * already missing counts as removed.
 */
#include "platform/autostart.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

#include "platform/atomicwrite.h"
#include "platform/commandline.h"
#include "platform/layerconfig.h"
#include "platform/winpath.h"

namespace platform {
namespace {

// Names become file names: keep letters, digits, '.', '-', '_'.
std::string fileSafe(const std::string& name) {
    // Every other byte becomes '_', so "My App!" gives "My_App_"; different names can therefore
    // map to the same file.
    std::string out;
    for (char c : name) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '_';
        out += keep ? c : '_';
    }
    return out;
}

// Quoting of one Exec argument (desktop entry specification): in double quotes, with '"', '`',
// '$' and '\' escaped by a backslash; then every '\' once more for the string value level,
// and '%' doubled as the field-code escape.
std::string execArgument(const std::string& argument) {
    // An empty argument is never plain, so it comes out as a quoted empty string rather than
    // vanishing; plain arguments pass through unchanged.
    bool plain = !argument.empty();
    for (char c : argument) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '/' || c == '.' || c == '-' || c == '_'))
            plain = false;
    }
    if (plain)
        return argument;
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    // This is the string-level pass: a\b becomes "a\\b" in the first pass, then each backslash is
    // doubled again, giving four; likewise 50% becomes 50%%.
    for (char c : quoted) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

// Line breaks are dropped so a name cannot end its key line and start another key.
std::string entryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r')
            continue;
        out += c;
    }
    return out;
}

// A missing file counts as success, so removing twice is harmless.
bool removeIfPresent(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace

std::string autostartEntryPath(bool machineHive, const std::string& valueName) {
    return xdgConfigHome() + "/autostart/zentrik-" + (machineHive ? "hklm-" : "hkcu-") +
           fileSafe(valueName) + ".desktop";
}

std::string menuEntryPath(const std::string& linkName) {
    std::string name = linkName;
    // The extension is cut only after the first character, so "Drive.lnk" gives
    // zentrik-Drive.desktop while ".lnk" stays whole.
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return xdgDataHome() + "/applications/zentrik-" + fileSafe(name) + ".desktop";
}

std::string desktopExecOf(const std::string& commandLine) {
    std::vector<std::string> arguments = splitCommandLine(commandLine);
    if (arguments.empty())
        return {};
    // Only the program is mapped to a host path; the remaining arguments are quoted as they stand.
    std::string program = hostPathOf(arguments[0]);
    if (program.empty())
        return {};
    std::string exec = execArgument(program);
    for (std::size_t i = 1; i < arguments.size(); ++i)
        exec += " " + execArgument(arguments[i]);
    return exec;
}

bool mirrorRunValue(bool machineHive, const std::string& valueName,
                    const std::string& commandLine) {
    std::string path = autostartEntryPath(machineHive, valueName);
    // An empty command line skips the split and leads straight to removal.
    std::string exec = commandLine.empty() ? std::string() : desktopExecOf(commandLine);
    if (exec.empty())
        return removeIfPresent(path);
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" +
                        entryValue(valueName) +
                        "\n"
                        "Comment=Started at log-on (Run value " +
                        entryValue(valueName) +
                        ")\n"
                        "Exec=" +
                        exec +
                        "\n"
                        "X-GNOME-Autostart-enabled=true\n"
                        "NoDisplay=true\n";
    return writeFileAtomically(path, entry);
}

bool writeMenuEntry(const std::string& linkName, const std::string& targetWindowsPath) {
    std::string program = hostPathOf(targetWindowsPath);
    if (program.empty())
        return false;
    std::string name = linkName;
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    // The Name key shows the link name without its extension.
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" +
                        entryValue(name) +
                        "\n"
                        "Comment=Velmo Drive companion\n"
                        "Exec=" +
                        execArgument(program) +
                        "\n"
                        "Categories=Utility;System;\n"
                        "Terminal=false\n";
    // The path comes from menuEntryPath, so removeMenuEntry given the same link name finds this
    // file.
    return writeFileAtomically(menuEntryPath(linkName), entry);
}

bool removeMenuEntry(const std::string& linkName) {
    return removeIfPresent(menuEntryPath(linkName));
}

} // namespace platform
