// A drive of the size the drive is sold in: 1 TiB. Each figure beside its peer, in the same run:
//   - zentrikctl formatting the emulated drive's zone through the drive channel (format and the
//     program's own files copied) against mkfs.fat -F 32 -s 8 on a sparse file of the same size;
//   - the free-space query on the fresh zone, first and second call, and again once the drive
//     has been left alone for a moment;
//   - copying a 10 MB file onto the zone;
// with wall time and peak memory (the largest resident set of the process doing the work). Every
// step runs in a process of its own, so that each peak is that step's alone.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "benchprefix.h"
#include "emulator/emulateddrive.h"
#include "platform/drivemap.h"
#include "platform/fileapi.h"
#include "platform/filestamp.h"

extern char** environ;

namespace {

constexpr std::uint64_t kDiskSectors = 1ull << 31; // 1 TiB
constexpr std::size_t kCopyBytes = 10 * 1000 * 1000;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

struct Outcome {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

double peakOf(const struct rusage& use) {
    return static_cast<double>(use.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Runs a program, its output dropped; its wall time and peak memory.
Outcome runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Outcome out;
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return out;
    int status = 0;
    struct rusage use {};
    ::wait4(pid, &status, 0, &use);
    out.seconds = seconds(start);
    out.peakMiB = peakOf(use);
    out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

// Runs steps in a child process of their own; each step reports its seconds through the pipe.
struct ChildRun {
    bool ok = false;
    std::vector<double> seconds;
    double peakMiB = 0;
};

ChildRun inChild(const std::function<bool(std::vector<double>&)>& steps) {
    int fds[2];
    ChildRun run;
    if (::pipe(fds) != 0)
        return run;
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::vector<double> times;
        const bool ok = steps(times);
        for (double t : times)
            (void)!::write(fds[1], &t, sizeof t);
        ::close(fds[1]);
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    double t = 0;
    while (::read(fds[0], &t, sizeof t) == static_cast<ssize_t>(sizeof t))
        run.seconds.push_back(t);
    ::close(fds[0]);
    int status = 0;
    struct rusage use {};
    ::wait4(pid, &status, 0, &use);
    run.peakMiB = peakOf(use);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::uint64_t freeBytes = 0;
std::uint64_t totalBytes = 0;

bool freeSpace(const std::string& root) {
    return platform::getDiskFreeSpaceEx(root, &freeBytes, &totalBytes, nullptr) && totalBytes > 0;
}

void line(const char* what, double oursSeconds, double oursMiB, const char* peer,
          double peerSeconds, double peerMiB) {
    std::printf("%-44s %10.3f s %8.1f MiB", what, oursSeconds, oursMiB);
    if (peer)
        std::printf("   | %-22s %8.3f s %8.1f MiB   ratio %.2fx", peer, peerSeconds, peerMiB,
                    peerSeconds > 0 ? oursSeconds / peerSeconds : 0.0);
    std::printf("\n");
}

} // namespace

int main() {
    BenchPrefix prefix;
    platform::installDriveMap();
    const std::string image = prefix.path + "/terabyte.img";
    std::string error;
    emulator::CreateOptions options;
    options.sectors = kDiskSectors;
    options.driveId = "TERA";
    if (!emulator::EmulatedDrive::create(image, options, error)) {
        std::fprintf(stderr, "cannot create the drive: %s\n", error.c_str());
        return 1;
    }
    const char letter = platform::DriveMap::plugEmulated(image, 0, error);
    if (letter == 0) {
        std::fprintf(stderr, "cannot plug the drive: %s\n", error.c_str());
        return 1;
    }
    const std::string drive = std::string(1, letter) + ":";
    const std::string root = drive + "\\";

    const Outcome ours = runProgram({ZENTRIKCTL_PATH, "--yes", "format", drive});
    if (!ours.ok) {
        std::fprintf(stderr, "zentrikctl --yes format %s failed\n", drive.c_str());
        return 1;
    }
    // Free space on the fresh zone, the way a window asks for it at each refresh.
    const ChildRun queries = inChild([&](std::vector<double>& t) {
        for (int i = 0; i < 2; ++i) {
            const Clock::time_point start = Clock::now();
            if (!freeSpace(root))
                return false;
            t.push_back(seconds(start));
        }
        // Left alone long enough for the drive's files to give a trustworthy stamp.
        std::this_thread::sleep_for(std::chrono::milliseconds(platform::kQuietMilliseconds + 200));
        for (int i = 0; i < 2; ++i) {
            const Clock::time_point start = Clock::now();
            if (!freeSpace(root))
                return false;
            t.push_back(seconds(start));
        }
        // The figures themselves, as the last number the pipe carries.
        t.push_back(static_cast<double>(freeBytes));
        t.push_back(static_cast<double>(totalBytes));
        return true;
    });

    const std::string theirs = prefix.path + "/mkfs.img";
    std::ofstream(theirs).close();
    std::filesystem::resize_file(theirs, kDiskSectors * 512);
    const Outcome mkfs = runProgram({"mkfs.fat", "-F", "32", "-s", "8", theirs});
    std::filesystem::remove(theirs);
    if (!mkfs.ok) {
        std::fprintf(stderr, "mkfs.fat failed (is dosfstools installed?)\n");
        return 1;
    }

    const std::string source = prefix.path + "/ten.bin";
    {
        std::vector<char> data(kCopyBytes);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 131 + (i >> 12));
        std::ofstream(source, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    }
    const ChildRun copy = inChild([&](std::vector<double>& t) {
        const Clock::time_point start = Clock::now();
        if (!platform::copyFile("Z:" + source, root + "TEN.BIN", false))
            return false;
        t.push_back(seconds(start));
        return true;
    });
    const Outcome cp = runProgram({"cp", source, prefix.path + "/ten-copy.bin"});

    std::printf("1 TiB emulated drive (one run; wall time, peak resident memory)\n");
    line("zentrikctl --yes format (format + files)", ours.seconds, ours.peakMiB,
         "mkfs.fat -F 32 -s 8", mkfs.seconds, mkfs.peakMiB);
    if (queries.ok && queries.seconds.size() == 6) {
        std::printf("free-space query, first call                 %10.3f ms\n",
                    queries.seconds[0] * 1000);
        std::printf("free-space query, second call                %10.3f ms\n",
                    queries.seconds[1] * 1000);
        std::printf("free-space query, drive idle, first call     %10.3f ms\n",
                    queries.seconds[2] * 1000);
        std::printf("free-space query, drive idle, second call    %10.3f ms\n",
                    queries.seconds[3] * 1000);
        std::printf("free-space queries, peak memory              %10.1f MiB  (%.1f GiB free of "
                    "%.1f GiB)\n",
                    queries.peakMiB, queries.seconds[4] / (1 << 30),
                    queries.seconds[5] / (1 << 30));
    } else {
        std::printf("free-space query failed\n");
    }
    if (copy.ok && copy.seconds.size() == 1) {
        line("copy of a 10 MB file onto the zone", copy.seconds[0], copy.peakMiB,
             cp.ok ? "cp on the host" : nullptr, cp.seconds, cp.peakMiB);
    } else {
        std::printf("copy of a 10 MB file failed\n");
    }
    std::printf("targets: format within 1.3x of mkfs.fat, peak memory under 64 MiB, second "
                "free-space query under 10 ms\n");
    return 0;
}
