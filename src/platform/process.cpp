/*
 * Starts host programs for Windows-style requests and interprets a small batch language.
 * createProcess and shellExecuteOpen turn Windows paths into host paths and hand an argument
 * vector to spawn, which calls posix_spawn without a shell, and failures are reported through
 * setLastError. A ".bat" file is instead parsed completely by parseBatch into BatchStep records.
 * startBatch then forks a detached grandchild that runs those steps with runBatch while watching
 * whether the starting process still lives.
 */
#include "platform/process.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/atomicwrite.h"
#include "platform/commandline.h"
#include "platform/lasterror.h"
#include "platform/winpath.h"

extern char** environ;

namespace platform {
namespace {

bool isFolder(const std::string& hostPath) {
    struct stat info {};
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool spawn(const std::vector<std::string>& arguments, const std::string& folder, pid_t* started) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    // argv[0] is used as the path itself with no PATH search, and posix_spawn returns its error
    // number instead of setting errno.
    int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // Only ENOENT is told apart; every other spawn error is reported as access denied.
        setLastError(error == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return false;
    }
    if (started)
        *started = pid;
    return true;
}

// One statement of a batch, resolved before the batch's process is started so that the
// process itself only calls what is safe after fork().
struct BatchStep {
    enum Kind { Label, Delete, GotoIfExists } kind = Label;
    // The path and label sit in fixed arrays inside the step, so runBatch reads them without
    // building strings.
    char path[PATH_MAX] = {};
    char label[64] = {};
    std::size_t target = 0; // GotoIfExists: index of the label
};

// Skips leading spaces, then takes either the text between double quotes or the run up to the next
// space, and leaves pos just past it. On ` "a b" goto x` it returns "a b"; an unclosed quote
// returns empty.
std::string quotedOrWord(const std::string& text, std::size_t& pos) {
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    std::string out;
    if (pos < text.size() && text[pos] == '"') {
        std::size_t close = text.find('"', pos + 1);
        if (close == std::string::npos)
            return {};
        out = text.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        return out;
    }
    while (pos < text.size() && text[pos] != ' ')
        out += text[pos++];
    return out;
}

// Copies the text with its terminator only when both fit, so a 64-character label is refused by
// the 64-byte array.
bool copyInto(char* out, std::size_t size, const std::string& text) {
    if (text.size() >= size)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// Splitting at '\n' and dropping '\r' handles LF and CRLF files alike. Blank lines are skipped,
// and any statement outside the three forms fails the whole batch.
bool parseBatch(const std::string& text, std::vector<BatchStep>& steps) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    std::vector<std::string> gotoLabels;
    for (const std::string& raw : lines) {
        std::size_t start = raw.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        std::string statement = raw.substr(start);
        BatchStep step;
        if (statement[0] == ':') {
            step.kind = BatchStep::Label;
            if (!copyInto(step.label, sizeof step.label, statement.substr(1)))
                return false;
            // One gotoLabels entry per step, so that gotoLabels[i] lines up with steps[i] in the
            // resolving pass below.
            gotoLabels.emplace_back();
        } else if (::strncasecmp(statement.c_str(), "del ", 4) == 0) {
            std::size_t pos = 4;
            std::string host = hostPathOf(quotedOrWord(statement, pos));
            if (host.empty() || !copyInto(step.path, sizeof step.path, host))
                return false;
            step.kind = BatchStep::Delete;
            gotoLabels.emplace_back();
        } else if (::strncasecmp(statement.c_str(), "if exist ", 9) == 0) {
            std::size_t pos = 9;
            std::string host = hostPathOf(quotedOrWord(statement, pos));
            std::string keyword = quotedOrWord(statement, pos);
            std::string label = quotedOrWord(statement, pos);
            if (host.empty() || ::strcasecmp(keyword.c_str(), "goto") != 0 || label.empty() ||
                !copyInto(step.path, sizeof step.path, host))
                return false;
            step.kind = BatchStep::GotoIfExists;
            gotoLabels.push_back(label);
        } else {
            return false;
        }
        steps.push_back(step);
    }
    // Labels are resolved after all steps are known, so a goto may jump backward or forward; names
    // compare case-insensitively and an unknown label fails the parse. For example, ":again", "del
    // \"a.exe\"" and "if exist \"a.exe\" goto again" become steps 0 to 2, with step 2 targeting 0.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind != BatchStep::GotoIfExists)
            continue;
        bool found = false;
        for (std::size_t j = 0; j < steps.size(); ++j) {
            if (steps[j].kind == BatchStep::Label &&
                ::strcasecmp(steps[j].label, gotoLabels[i].c_str()) == 0) {
                steps[i].target = j;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// Runs in the batch's own process. A repeat loop waits while the process that started the
// batch lives (its program file may be held until then); once that process has ended, a few
// more passes are made and the loop stops, since a file that cannot be removed then never will.
[[noreturn]] void runBatch(const std::vector<BatchStep>& steps, pid_t owner) {
    // 100 ms between passes, so the 20 extra passes after the owner ends take about two seconds.
    const timespec pause{0, 100 * 1000 * 1000};
    int passesAfterOwner = 0;
    std::size_t pc = 0;
    while (pc < steps.size()) {
        const BatchStep& step = steps[pc];
        if (step.kind == BatchStep::Delete) {
            ::unlink(step.path);
        } else if (step.kind == BatchStep::GotoIfExists && ::access(step.path, F_OK) == 0) {
            // Signal 0 only tests whether the owner can still be signalled. After that fails,
            // passes are counted, and the 21st ends the process with status 1.
            if (::kill(owner, 0) != 0 && ++passesAfterOwner > 20)
                ::_exit(1);
            ::nanosleep(&pause, nullptr);
            pc = step.target;
            continue;
        }
        ++pc;
    }
    ::_exit(0);
}

bool startBatch(const std::string& hostPath) {
    std::string text;
    std::vector<BatchStep> steps;
    if (!readHostFile(hostPath, text)) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    if (!parseBatch(text, steps)) {
        setLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    // Taken before forking, so the grandchild watches this process and not its own parent.
    pid_t owner = ::getpid();
    pid_t child = ::fork();
    if (child < 0) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (child == 0) {
        // Detach: a new session, and a grandchild that init adopts, so the batch outlives us.
        ::setsid();
        pid_t grandchild = ::fork();
        // The first child exits at once, so the wait below returns quickly. startBatch returns
        // true even when the second fork failed.
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        runBatch(steps, owner);
    }
    int status = 0;
    // Reaps the short-lived child so it leaves no zombie, waiting again when a signal interrupts.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace

bool createProcess(const std::string& commandLine, const std::string& currentFolderWindows,
                   pid_t* started) {
    std::vector<std::string> arguments = splitCommandLine(commandLine);
    if (arguments.empty()) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string program = hostPathOf(arguments[0]);
    // F_OK tests existence only; a file that cannot be run fails later in spawn as
    // ERROR_ACCESS_DENIED.
    if (program.empty() || ::access(program.c_str(), F_OK) != 0) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::string folder;
    // With no folder given, the child keeps the caller's working folder.
    if (!currentFolderWindows.empty()) {
        folder = hostPathOf(currentFolderWindows);
        if (folder.empty() || !isFolder(folder)) {
            setLastError(ERROR_DIRECTORY);
            return false;
        }
    }
    // The child gets the host path as argv[0], which is also the path spawn runs.
    arguments[0] = program;
    return spawn(arguments, folder, started);
}

int waitForProcess(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A process ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool shellExecuteOpen(const std::string& fileWindowsPath) {
    std::string host = hostPathOf(fileWindowsPath);
    if (host.empty() || ::access(host.c_str(), F_OK) != 0) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::string lower = host;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Compares the lowercased host path, so ".BAT" matches too; a name that is only ".bat" goes to
    // xdg-open.
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".bat") == 0)
        return startBatch(host);
    // Not waited for, so success means only that xdg-open was started.
    return spawn({"/usr/bin/xdg-open", host}, "", nullptr);
}

} // namespace platform
