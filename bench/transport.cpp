// The transport's own cost: one command through a worker thread, the pass-through request block
// and the device object, beside the endpoint called directly; and 64 KiB WRITE(10) throughput
// to a file-backed endpoint beside pwrite of the same data to the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

#include "device/transport.h"
#include "platform/passthroughdevice.h"
#include "platform/workerthread.h"

namespace {

// Completes every exchange at once with status 0 and the whole data length reported as
// transferred, so the round trip measures only the transport.
class NoOpEndpoint : public platform::ScsiEndpoint {
public:
    bool execute(platform::ScsiExchange& x) override {
        x.status = 0;
        x.transferred = x.dataLength;
        return true;
    }
};

// WRITE(10) to a file: block address from CDB bytes 2-5, 512-byte sectors.
class FileEndpoint : public platform::ScsiEndpoint {
public:
    // Does not own the descriptor: the benchmark that passes it in closes it.
    explicit FileEndpoint(int fd) : fd_(fd) {}
    bool execute(platform::ScsiExchange& x) override {
        // Big-endian block address. The first byte is widened to 32 bits so the 24-bit shift
        // cannot overflow int. For example, bytes 00 00 7F 80 give 32640.
        const std::uint32_t lba =
            (std::uint32_t{x.cdb[2]} << 24) | (x.cdb[3] << 16) | (x.cdb[4] << 8) | x.cdb[5];
        // The length comes from dataLength, not from the block count in CDB bytes 7-8.
        const ssize_t n = ::pwrite(fd_, x.data, x.dataLength, static_cast<off_t>(lba) * 512);
        // A failed pwrite reports 0 transferred and returns false. A short write returns true with
        // the count actually written.
        x.transferred = n < 0 ? 0 : static_cast<std::uint32_t>(n);
        return n >= 0;
    }

private:
    int fd_;
};

// 65536 bytes is 128 sectors of 512, matching the 128 placed in CDB byte 8.
constexpr std::uint32_t kChunk = 65536;

// An all-zero six-byte CDB is TEST UNIT READY, which carries no data.
const std::uint8_t kTestUnitReady[6] = {};

// Registers a pass-through device over the no-op endpoint under a handle. Each iteration sends one
// data-less command through passThroughSend, including the cost of allocating its record.
void BM_PassThroughRoundTrip(benchmark::State& state) {
    const platform::Handle handle = platform::registerObject(
        std::make_shared<platform::PassThroughDevice>(std::make_shared<NoOpEndpoint>(), "E:"));
    for (auto _ : state) {
        auto record = std::make_shared<device::PassThroughBuffer>();
        benchmark::DoNotOptimize(device::passThroughSend(record, kTestUnitReady, 6, nullptr, 0,
                                                         device::kDirNone, handle, 60000));
    }
    platform::closeHandle(handle);
}

std::string scratchFile() {
    const char* dir = std::getenv("TMPDIR");
    // mkstemp replaces the XXXXXX in place in the string's buffer, so the returned path names the
    // file it created.
    std::string path = std::string(dir ? dir : "/tmp") + "/zentrik-bench-XXXXXX";
    const int fd = ::mkstemp(path.data());
    ::close(fd);
    return path;
}

void BM_Write10ThroughTransport(benchmark::State& state) {
    const std::string path = scratchFile();
    const int fd = ::open(path.c_str(), O_RDWR);
    const platform::Handle handle = platform::registerObject(
        std::make_shared<platform::PassThroughDevice>(std::make_shared<FileEndpoint>(fd), "E:"));
    // Handed over as a shared pointer, which is how passThroughSend takes data, and reused for
    // every write.
    auto data = std::make_shared<std::vector<std::uint8_t>>(kChunk, 0x5A);
    std::uint32_t lba = 0;
    for (auto _ : state) {
        // WRITE(10): 2Ah, LBA big-endian in 2-5, 128 blocks in 7-8.
        const std::uint8_t cdb[10] = {0x2A,
                                      0,
                                      static_cast<std::uint8_t>(lba >> 24),
                                      static_cast<std::uint8_t>(lba >> 16),
                                      static_cast<std::uint8_t>(lba >> 8),
                                      static_cast<std::uint8_t>(lba),
                                      0,
                                      0,
                                      128,
                                      0};
        auto record = std::make_shared<device::PassThroughBuffer>();
        // Any result other than kOk stops the loop and marks the run as failed.
        if (device::passThroughSend(record, cdb, 10, data, kChunk, device::kDirOut, handle,
                                    60000) != device::kOk) {
            state.SkipWithError("write failed");
            break;
        }
        // Offsets run 0, 128, ..., 32640, then wrap to 0. This is the same sequence the pwrite
        // peer uses.
        lba = (lba + 128) % (128 * 256); // stay within 16 MiB
    }
    platform::closeHandle(handle);
    ::close(fd);
    ::unlink(path.c_str());
    // Counts the full chunk per iteration, as the pwrite peer does, so the two throughput figures
    // compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kChunk);
}

void BM_Write10Pwrite(benchmark::State& state) {
    const std::string path = scratchFile();
    const int fd = ::open(path.c_str(), O_RDWR);
    std::vector<std::uint8_t> data(kChunk, 0x5A);
    std::uint32_t lba = 0;
    for (auto _ : state) {
        // The result goes through DoNotOptimize so the call is not dropped. A short write is not
        // checked here.
        benchmark::DoNotOptimize(::pwrite(fd, data.data(), kChunk, static_cast<off_t>(lba) * 512));
        lba = (lba + 128) % (128 * 256);
    }
    ::close(fd);
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kChunk);
}

BENCHMARK(BM_PassThroughRoundTrip)->UseRealTime();
BENCHMARK(BM_Write10Pwrite)->UseRealTime();
BENCHMARK(BM_Write10ThroughTransport)->UseRealTime();

// Collects each run's real time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Only per-iteration runs with at least one iteration are recorded. Names carry the
    // "/real_time" suffix that main looks up.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                perIteration[run.benchmark_name()] =
                    run.GetAdjustedRealTime(); // in the run's time unit (ns by default)
            }
        }
    }
    std::map<std::string, double> perIteration;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Waits for every worker thread before the figures are printed and the program ends.
    platform::WorkerThread::waitForAll(platform::kWaitForever);
    auto& t = reporter.perIteration;
    // Returns 0 when either name is missing or the denominator is 0, instead of dividing.
    auto ratio = [&t](const char* a, const char* b) {
        auto ia = t.find(a), ib = t.find(b);
        return ia == t.end() || ib == t.end() || ib->second == 0 ? 0.0 : ia->second / ib->second;
    };
    auto at = [&t](const char* name) {
        auto it = t.find(name);
        return it == t.end() ? 0.0 : it->second;
    };
    std::printf("transport round trip: %.1f us per command (target under 15 us)\n",
                at("BM_PassThroughRoundTrip/real_time") / 1000);
    std::printf("64 KiB WRITE(10) through the transport / pwrite: %.2fx time per write\n",
                ratio("BM_Write10ThroughTransport/real_time", "BM_Write10Pwrite/real_time"));
    benchmark::Shutdown();
    return 0;
}
