/*
 * Runs child processes under a time bound and boots disk images in QEMU. runChild forks, joins the
 * child's stdout and stderr into one pipe, and reads it until end of output, the deadline or the
 * until callback. bootImage builds the QEMU command line, gives runChild a callback that rereads
 * the serial log, and afterwards parses that log. consoleText strips terminal sequences both for
 * that callback and for the final console text.
 */
#include "support/qemurunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace testsupport {

ChildResult runChild(const std::vector<std::string>& argv, int timeoutSeconds,
                     const std::function<bool()>& until) {
    ChildResult result;
    if (argv.empty()) {
        return result;
    }
    int pipeEnds[2];
    // O_CLOEXEC keeps these ends out of programs exec'd later; the dup2 copies in the child lack
    // the flag, so its output still reaches the pipe.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return result;
    }
    // The argument pointers are built before fork, so the child only calls dup2, open, execvp and
    // _exit.
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return result;
    }
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
        }
        execvp(args[0], args.data());
        // 127 tells the parent that exec failed; a program that itself exits with 127 is therefore
        // also reported as not started.
        _exit(127);
    }
    close(pipeEnds[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool open = true;
    while (open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (until && until()) {
            result.stopped = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd watch{pipeEnds[0], POLLIN, 0};
        // With until set, poll waits at most 200 ms, so the callback is asked about five times a
        // second; without it, poll sleeps for all the time left, e.g. 60000 ms at the start of a
        // 60-second run.
        const int wait =
            static_cast<int>(std::min<long long>(left.count(), until ? 200 : left.count()));
        if (poll(&watch, 1, wait) > 0) {
            char chunk[4096];
            const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
            if (got > 0) {
                result.output.append(chunk, static_cast<std::size_t>(got));
            } else {
                open = false; // end of output: the child is ending
            }
        }
    }
    close(pipeEnds[0]);

    int status = 0;
    // waitpid is retried while a signal interrupts it, and it also reaps a child killed at the
    // deadline or by until.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps exitCode -1 and still counts as started.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
        result.started = result.exitCode != 127;
    } else {
        result.started = true;
    }
    return result;
}

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string consoleText(const std::string& serial) {
    std::string text;
    for (std::size_t i = 0; i < serial.size(); ++i) {
        const char c = serial[i];
        // For ESC "[2J" the index skips ESC and '[', walks over "2" to 'J', and the loop's own
        // increment then drops the 'J'.
        if (c == '\x1b' && i + 1 < serial.size() && serial[i + 1] == '[') {
            i += 2; // CSI: parameters up to the final letter
            while (i < serial.size() && !std::isalpha(static_cast<unsigned char>(serial[i]))) {
                ++i;
            }
        } else if (c == '\x1b') {
            ++i; // two-character sequence such as ESC c
        } else if (c != '\r' && c != '\n') {
            text += c;
        }
    }
    return text;
}

BootRun bootImage(const std::string& image, const BootOptions& options) {
    // The log of an earlier run is removed first, so neither the stop check nor the reports see
    // old text.
    const std::string serialPath = image + ".serial";
    std::remove(serialPath.c_str());
    std::vector<std::string> argv = {"qemu-system-i386",
                                     "-m",
                                     "16",
                                     "-display",
                                     "none",
                                     "-no-reboot",
                                     "-nic",
                                     "none",
                                     "-serial",
                                     "file:" + serialPath,
                                     "-device",
                                     "isa-debug-exit,iobase=0xf4,iosize=0x04"};
    if (options.consoleOnSerial) {
        argv.insert(argv.end(), {"-machine", "pc,graphics=off"});
    }
    if (options.device == BootDevice::HardDisk) {
        argv.insert(argv.end(), {"-drive",
                                 "file=" + image + ",format=raw,if=ide,index=0" +
                                     (options.snapshot ? ",snapshot=on" : ""),
                                 "-boot", "c"});
    } else {
        // A 2.88 MB drive: 2 heads, 36 sectors a track.
        argv.insert(argv.end(), {"-global", "isa-fdc.fdtypeA=288", "-drive",
                                 "file=" + image + ",format=raw,if=floppy,index=0", "-boot", "a"});
    }

    std::function<bool()> shown;
    if (!options.stopWhenShown.empty()) {
        // The callback rereads the whole serial file on each call, so text split across two writes
        // is still found; it holds options by reference, which is only used while runChild runs.
        shown = [&] {
            return consoleText(readAll(serialPath)).find(options.stopWhenShown) !=
                   std::string::npos;
        };
    }

    BootRun run;
    run.qemu = runChild(argv, options.timeoutSeconds, shown);
    run.serial = readAll(serialPath);
    run.console = consoleText(run.serial);
    std::istringstream lines(run.serial);
    for (std::string line; std::getline(lines, line);) {
        // Lines are split at the first '='; a later line with the same key overwrites an earlier
        // one, and a carriage return sent before the new line stays at the end of the value. With
        // consoleOnSerial, BIOS text containing '=' is parsed as well.
        if (const auto equals = line.find('='); equals != std::string::npos) {
            run.reports[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return run;
}

} // namespace testsupport
