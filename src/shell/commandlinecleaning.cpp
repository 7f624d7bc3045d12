/*
 * Reads the program's own command lines by taking the known switches off the end, in the reverse
 * of the order they are written. What remains becomes the canonical program path. Two further
 * checks look for registration and embedding switches.
 */
#include "shell/commandlinecleaning.h"

#include <strings.h>

#include "install/pathtext.h"
#include "platform/winpath.h"

namespace shell {
namespace {

// Takes `suffix` off the end of `text` when the text ends in it; then blanks.
bool takeSuffix(std::string& text, const std::string& suffix) {
    // A text shorter than the suffix, or not ending in it, is left untouched.
    if (text.size() < suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    text.erase(text.size() - suffix.size());
    text = install::trimRight(text, " ");
    return true;
}

} // namespace

StartupValues CleanCommandLine(const std::string& commandLine) {
    StartupValues values;
    std::string text = install::trimRight(commandLine, " ");
    // The switches are removed as whole texts from the end (not as sets of characters, which
    // would also eat the end of a program name such as "...\silent").
    if (text.find(" /silent") != std::string::npos) {
        // For example, "C:\App\x.exe /silent" becomes "C:\App\x.exe" once the trailing space is
        // trimmed.
        takeSuffix(text, "/silent");
        values.silent = true;
        values.quietUpdate = true;
    }
    if (std::size_t remove = text.find(" /remove"); remove != std::string::npos) {
        // Eight is the length of " /remove", so `at` is the character right after it. "x.exe
        // /removeE" gives drive 'E', while a line ending in "/remove" gives 0 and only "/remove"
        // is cut.
        std::size_t at = remove + 8;
        values.sourceDrive = at < text.size() ? text[at] : 0;
        takeSuffix(text, std::string("/remove") +
                             (values.sourceDrive ? std::string(1, values.sourceDrive) : ""));
        values.relaunched = true;
    }
    if (text.find(" /install") != std::string::npos) {
        takeSuffix(text, "/install");
        values.relaunched = true;
        values.quietUpdate = true;
    }
    if (text.find(" -L -S") != std::string::npos)
        takeSuffix(text, " -L -S");
    text = install::trimRight(text, " ");
    // Quotes are stripped only after the switches are gone, so a quoted path reaches
    // canonicalization without its quotes.
    text = install::trimRight(text, "\"");
    text = install::trimLeft(text, "\"");
    values.exePath = platform::canonicalWindowsPath(text);
    return values;
}

bool hasRegistrationSwitch(const std::string& commandLine) {
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] != '-' && commandLine[i] != '/')
            continue;
        std::string rest = commandLine.substr(i + 1);
        if (::strcasecmp(rest.c_str(), "RegServer") == 0 ||
            ::strcasecmp(rest.c_str(), "UnregServer") == 0)
            return true;
    }
    return false;
}

bool asksForEmbedding(const std::string& commandLine) {
    for (const char* word : {"Embedding", "Automation"}) {
        for (const char* lead : {"-", "/"}) {
            std::string token = std::string(" ") + lead + word;
            // This is npos when the line is shorter than the token. The match must run to the very
            // end, so "x -Embedding" counts and "x -Embedding " does not.
            std::size_t at = commandLine.size() >= token.size() ? commandLine.size() - token.size()
                                                                : std::string::npos;
            if (at != std::string::npos &&
                ::strcasecmp(commandLine.c_str() + at, token.c_str()) == 0)
                return true;
        }
    }
    return false;
}

} // namespace shell
