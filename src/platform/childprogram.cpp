/*
 * Starts a program found on PATH with its argument vector, standard input from /dev/null and both
 * output streams into one pipe. It then polls for the program's end until a steady-clock deadline,
 * and sends SIGKILL when time runs out. Output is read in slices of at most 50 ms while the child
 * runs and drained without blocking afterwards. The exit code is set only for a normal exit within
 * the limit.
 */
#include "platform/childprogram.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

ChildResult runChildProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    ChildResult result;
    if (argv.empty()) {
        return result;
    }
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child except where dup2 places the write end on
    // descriptors 1 and 2.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end is closed on every path, because the read end cannot report
    // end-of-file while the parent still holds it.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool open = true;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result.finished = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        if (open) {
            pollfd p{pipeFds[0], POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50))) > 0) {
                char buffer[512];
                const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
                // Reads past 4096 bytes are still consumed and dropped so the child never blocks
                // on a full pipe; a read that starts under the limit is kept whole.
                if (n > 0 && result.output.size() < 4096) {
                    result.output.append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0) {
                    open = false;
                }
            }
        } else {
            ::usleep(20000);
        }
    }
    if (open) {
        // What it wrote just before it ended.
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        char buffer[512];
        ssize_t n;
        // With O_NONBLOCK the drain stops when the pipe is momentarily empty, even if another
        // process still holds the write end.
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            if (result.output.size() < 4096) {
                result.output.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(pipeFds[0]);
    if (result.finished && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    // Trailing newlines are stripped, so a one-line message comes back without its line end.
    while (!result.output.empty() && result.output.back() == '\n') {
        result.output.pop_back();
    }
    return result;
}

} // namespace platform
