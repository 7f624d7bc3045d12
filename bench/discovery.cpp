// Discovery of ten emulated drives through the drive map, handles, pass-through transport and
// emulator, beside the same probe commands handed to the ten emulated drives directly.
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

#include "benchprefix.h"
#include "device/discovery.h"
#include "emulator/emulateddrive.h"
#include "platform/drivemap.h"

namespace {

struct TenDrives {
    TenDrives() {
        platform::installDriveMap();
        for (int i = 0; i < 10; ++i) {
            std::string path = prefix.path + "/drive" + std::to_string(i) + ".img";
            emulator::CreateOptions o;
            o.sectors = 1u << 20;
            o.driveId = "BENCH" + std::to_string(i);
            std::string error;
            emulator::EmulatedDrive::create(path, o, error);
            platform::DriveMap::plugEmulated(path, 0, error);
            images.push_back(path);
        }
    }
    BenchPrefix prefix;
    std::vector<std::string> images;
};

TenDrives& drives() {
    static TenDrives instance;
    return instance;
}

void BM_DiscoverTenDrives(benchmark::State& state) {
    drives();
    device::DriveContext drive;
    device::DeviceList list;
    for (auto _ : state) {
        device::DiscoverDevices(drive, list);
        benchmark::DoNotOptimize(list.count);
    }
    if (list.count != 10) {
        state.SkipWithError("not all ten drives were found");
    }
}
BENCHMARK(BM_DiscoverTenDrives)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: TEST UNIT READY, INQUIRY and the bridge identity sent to each emulated drive
// without transport, handles or drive map.
void BM_ProbeCommandsDirect(benchmark::State& state) {
    std::vector<std::unique_ptr<emulator::EmulatedDrive>> direct;
    for (const auto& image : drives().images) {
        direct.push_back(std::make_unique<emulator::EmulatedDrive>(image));
    }
    const std::uint8_t tur[6] = {0x00, 0, 0, 0, 0, 0};
    const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
    const std::uint8_t identity[16] = {0xF0, 0x41, 0xC1, 0xE0, 0,    0,    0,    0,
                                       0,    0,    0,    0,    0x08, 0x01, 0x10, 0x01};
    std::uint8_t data[512];
    for (auto _ : state) {
        for (auto& d : direct) {
            d->execute({tur, 6, emulator::Direction::None, nullptr, 0});
            d->execute({inquiry, 6, emulator::Direction::In, data, 36});
            d->execute({identity, 16, emulator::Direction::In, data, 512});
        }
        benchmark::DoNotOptimize(data[0]);
    }
}
BENCHMARK(BM_ProbeCommandsDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
