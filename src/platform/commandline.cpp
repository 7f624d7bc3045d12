/*
 * Converts between a Windows-style command line and its argument list. splitCommandLine parses
 * with the run-time's rules, and quoteArgument and joinCommandLine produce text that parses back
 * the same. getCommandLine rebuilds this process's line from the path read through /proc/self/exe
 * plus the arguments stored by setProcessArguments; without that call only the quoted path
 * appears.
 */
#include "platform/commandline.h"

#include <climits>
#include <unistd.h>

#include "platform/winpath.h"

namespace platform {
namespace {

std::vector<std::string>& processArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

std::string quoteArgument(const std::string& argument) {
    // Empty arguments and those with blanks or quotes get quoted; others pass unchanged,
    // backslashes included.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character: before a quote, n become 2n+1 so the
        // quote is literal, so one backslash and a quote become three backslashes and a quote;
        // elsewhere they are written as they came.
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes are doubled so they do not escape the closing quote.
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

} // namespace

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    while (true) {
        while (i < n && (commandLine[i] == ' ' || commandLine[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        std::string argument;
        bool quoted = false;
        while (i < n && (quoted || (commandLine[i] != ' ' && commandLine[i] != '\t'))) {
            if (commandLine[i] == '\\') {
                std::size_t count = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++count;
                    ++i;
                }
                // Before a quote, 2n backslashes give n and the quote then toggles quoting; 2n+1
                // give n and a literal quote. For example, three backslashes and a quote yield one
                // backslash and a quote.
                if (i < n && commandLine[i] == '"') {
                    argument.append(count / 2, '\\');
                    if (count % 2) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(count, '\\');
                }
            } else if (commandLine[i] == '"') {
                // Inside quotes a doubled quote yields one literal quote and quoting stays on.
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
            } else {
                argument += commandLine[i++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

std::string joinCommandLine(const std::vector<std::string>& arguments) {
    std::string out;
    for (const std::string& argument : arguments) {
        if (!out.empty())
            out += ' ';
        out += quoteArgument(argument);
    }
    return out;
}

void setProcessArguments(int argc, const char* const* argv) {
    processArguments().clear();
    for (int i = 1; i < argc; ++i)
        processArguments().emplace_back(argv[i]);
}

std::string getModuleFileName() {
    char buffer[PATH_MAX];
    // One byte is held back, and readlink adds no terminator, so the returned length bounds the
    // string.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    return windowsPathOf(std::string(buffer, static_cast<std::size_t>(length)));
}

std::string getCommandLine() {
    // The program's own path always in quotes, as the shell starts programs; arguments as given.
    std::string out = "\"" + getModuleFileName() + "\"";
    for (const std::string& argument : processArguments())
        out += " " + quoteArgument(argument);
    return out;
}

} // namespace platform
