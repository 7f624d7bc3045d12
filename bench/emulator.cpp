// 64 KiB WRITE(10) commands through the command set, transport and emulator, beside pwrite of
// the same data to a plain file in the same folder, in the same run.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "benchprefix.h"
#include "device/commands.h"
#include "device/discovery.h"
#include "emulator/emulateddrive.h"
#include "platform/drivemap.h"

namespace {

// Both benchmarks size their buffer as this count times 512 bytes, so each iteration of either one
// writes the same 65536 bytes.
constexpr std::uint32_t kSectorsPerWrite = 128; // 64 KiB
// The next sector is taken modulo this span. Because 131072 is a multiple of 128, the last write
// starts at 130944 and ends exactly at sector 131071 before wrapping to 0.
constexpr std::uint32_t kSpan = 1u << 17;       // writes cycle over the first 64 MiB

// Creates a 1 GiB emulated drive image in the temporary prefix and plugs it into the drive map.
// The prefix is a member, so it is removed when the static instance is destroyed at exit.
struct Setup {
    Setup() {
        platform::installDriveMap();
        image = prefix.path + "/throughput.img";
        emulator::CreateOptions o;
        o.sectors = 1u << 21; // 1 GiB
        o.driveId = "THRU";
        std::string error;
        emulator::EmulatedDrive::create(image, o, error);
        letter = platform::DriveMap::plugEmulated(image, 0, error);
    }
    BenchPrefix prefix;
    std::string image;
    char letter = 0;
};

// The function-local static is built on the first call only. Register calls this before any
// benchmark runs, so the drive is plugged before discovery looks for it.
Setup& setup() {
    static Setup instance;
    return instance;
}

// Relies on the drive plugged by setup() being entry 0 of the discovered list. The order discover,
// select, open, write, close must hold.
void BM_Write10ThroughTransportAndEmulator(benchmark::State& state) {
    device::DriveContext drive;
    device::DeviceList list;
    device::DiscoverDevices(drive, list);
    device::SelectDevice(drive, list, 0);
    device::OpenDevice(drive);
    std::vector<std::uint8_t> data(kSectorsPerWrite * 512, 0x5A);
    std::uint32_t sector = 0;
    for (auto _ : state) {
        if (device::Write10(drive, sector, kSectorsPerWrite, data.data()) != 0) {
            state.SkipWithError("a write failed");
            break;
        }
        // Advances 0, 128, 256, ..., 130944, then (130944 + 128) % 131072 = 0, the same offsets
        // the pwrite peer uses.
        sector = (sector + kSectorsPerWrite) % kSpan;
    }
    device::CloseDevice(drive);
    // Counting 65536 bytes per iteration lets the reported throughput sit beside the pwrite peer's
    // on equal terms.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

void BM_PwriteToAFile(benchmark::State& state) {
    std::string path = setup().prefix.path + "/plain.bin";
    // O_TRUNC makes each run start from an empty file, which grows as the first pass of writes
    // extends it.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::vector<std::uint8_t> data(kSectorsPerWrite * 512, 0x5A);
    std::uint32_t sector = 0;
    for (auto _ : state) {
        // A short write counts as a failure, the same as -1.
        if (::pwrite(fd, data.data(), data.size(), off_t(sector) * 512) !=
            static_cast<ssize_t>(data.size())) {
            state.SkipWithError("a write failed");
            break;
        }
        sector = (sector + kSectorsPerWrite) % kSpan;
    }
    ::close(fd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

// Registers the benchmarks at run time rather than through BENCHMARK macros, after building the
// shared drive.
struct Register {
    Register() {
        setup();
        benchmark::RegisterBenchmark("BM_Write10ThroughTransportAndEmulator",
                                     BM_Write10ThroughTransportAndEmulator)
            ->UseRealTime(); // the work runs on the transport's worker threads

        benchmark::RegisterBenchmark("BM_PwriteToAFile", BM_PwriteToAFile)->UseRealTime();
    }
};

// Collects each run's real time per iteration, for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Output goes to the console first. Only per-iteration runs are recorded, not aggregates, and
    // a later repetition of the same name overwrites an earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                perIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    // Keyed by benchmark_name(), which carries the "/real_time" suffix that UseRealTime adds.
    // Values are in the run's time unit.
    std::map<std::string, double> perIteration;
};

} // namespace

int main(int argc, char** argv) {
    // Must be constructed before Initialize so the registered names exist when command-line
    // filters are applied.
    Register registered;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.perIteration;
    auto ours = t.find("BM_Write10ThroughTransportAndEmulator/real_time");
    auto peer = t.find("BM_PwriteToAFile/real_time");
    // Divides by 1000 to turn the default nanoseconds into microseconds. For example, 20000 ns and
    // 10000 ns print 20.0 us, 10.0 us and 2.00x.
    if (ours != t.end() && peer != t.end() && peer->second > 0)
        std::printf("64 KiB WRITE(10) through transport and emulator: %.1f us, pwrite %.1f us: "
                    "%.2fx\n",
                    ours->second / 1000, peer->second / 1000, ours->second / peer->second);
    benchmark::Shutdown();
    return 0;
}
