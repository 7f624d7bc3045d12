// Formatting a 32 GiB FAT32 zone: the program's own format, sent as WRITE(10) commands through the
// transport to an image file, beside mkfs.fat formatting an image file of the same size, in the
// same run. The ratio is our time over mkfs.fat's.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/commands.h"
#include "device/discovery.h"
#include "device/drivecontext.h"
#include "disk/fatvolume.h"
#include "disk/zonetables.h"
#include "platform/devicebindings.h"
#include "platform/workerthread.h"
#include "support/diskimageendpoint.h"

extern char** environ;

namespace {

constexpr std::uint64_t kDiskSectors = 32ull * 1024 * 1024 * 1024 / 512;
constexpr std::uint32_t kZoneSize = static_cast<std::uint32_t>(kDiskSectors - 63);

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Runs a program with an argument vector; true when it exits with 0.
bool run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Format32GiBZone(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zentrik-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string ours = (dir / "drive.img").string();
    const std::string theirs = (dir / "mkfs.img").string();
    double mkfsTotal = 0;
    double oursTotal = 0;

    for (auto _ : state) {
        std::filesystem::remove(ours);
        std::filesystem::remove(theirs);
        auto image = std::make_shared<testsupport::DiskImageEndpoint>(ours, kDiskSectors);
        testsupport::bindImageEndpoint('E', image);
        device::DriveContext drive;
        drive.driveLetter = 'E';
        drive.selected = 1;
        device::OpenDevice(drive);

        device::ZoneLayout layout{};
        layout.zones[0].firstSector = 63;
        layout.zones[0].lastSector = static_cast<std::uint32_t>(kDiskSectors - 1);
        layout.sizes[0] = kZoneSize;
        layout.zoneCount = 1;
        const Clock::time_point start = Clock::now();
        const bool formatted = disk::ClearZoneStarts(layout, drive) == 0 &&
                               disk::WriteZoneTables(layout, drive) == 0 &&
                               disk::FormatVolume(drive, 63, kZoneSize, disk::kPublicLabel) == 0;
        const double oursSeconds = seconds(start);
        device::CloseDevice(drive);
        platform::unbindDeviceLetter('E');
        if (!formatted) {
            state.SkipWithError("format through the drive channel failed");
            break;
        }

        // mkfs.fat on a sparse image file of the zone's size, 4 KB clusters like ours.
        std::ofstream(theirs).close();
        std::filesystem::resize_file(theirs, std::uint64_t{kZoneSize} * 512);
        const Clock::time_point mkfsStart = Clock::now();
        const bool made = run({"mkfs.fat", "-F", "32", "-s", "8", "-h", "63", "-n", "CV PUBLIC",
                               "-i", "0000FFFF", theirs});
        const double mkfsSeconds = seconds(mkfsStart);
        if (!made) {
            state.SkipWithError("mkfs.fat failed (is dosfstools installed?)");
            break;
        }
        state.SetIterationTime(oursSeconds);
        oursTotal += oursSeconds;
        mkfsTotal += mkfsSeconds;
    }
    // A command that timed out on a starved machine may still be writing the image: let it end
    // before the image goes.
    platform::WorkerThread::waitForAll(platform::kWaitForever);
    std::filesystem::remove_all(dir);
    if (mkfsTotal > 0) {
        const double n = static_cast<double>(state.iterations());
        state.counters["mkfs_fat_ms"] = mkfsTotal / n * 1000;
        state.counters["ours_ms"] = oursTotal / n * 1000;
        state.counters["ratio_ours_to_mkfs"] = oursTotal / mkfsTotal;
    }
}

BENCHMARK(BM_Format32GiBZone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
