// Fuzzes the FAT view with arbitrary zones: the input is the start of the zone (partition sector
// or boot sector, FATs, folders); the rest of a 16 MiB zone reads as zeros. Whatever the bytes
// say, mounting, listing, reading and writing must end with a result, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "platform/blockdevice.h"
#include "platform/fatvolume.h"
#include "platform/lasterror.h"

namespace {

using namespace platform;

// 32768 sectors of 512 bytes is 16 MiB. Any access past this bound fails.
constexpr std::uint32_t ZoneSectors = 32768; // 16 MiB

// The input as the zone's first bytes; sectors written are kept aside.
class SparseZone : public BlockDevice {
public:
    // Keeps a pointer to the fuzzer's input without copying it. The input must outlive the zone,
    // which ends with the call.
    SparseZone(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t read(std::uint32_t lba, std::uint32_t count, std::uint8_t* out) override {
        // The sum is taken in 64 bits, so a large lba plus count cannot wrap past the bound. For
        // example, lba 0xFFFFFFFF with count 2 is rejected.
        if (std::uint64_t{lba} + count > ZoneSectors)
            return ERROR_SECTOR_NOT_FOUND;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t* to = out + std::size_t{i} * 512;
            std::uint64_t at = std::uint64_t{lba + i} * 512;
            // A sector that has been written takes precedence over the input bytes.
            auto written = written_.find(lba + i);
            if (written != written_.end()) {
                std::memcpy(to, written->second.data(), 512);
                continue;
            }
            std::memset(to, 0, 512);
            // A partial tail stays zero-padded. For example, with a 700-byte input, sector 1 gets
            // 188 input bytes and 324 zeros.
            if (at < size_)
                std::memcpy(to, data_ + at, std::min<std::uint64_t>(512, size_ - at));
        }
        return ERROR_SUCCESS;
    }
    std::uint32_t write(std::uint32_t lba, std::uint32_t count, const std::uint8_t* in) override {
        if (std::uint64_t{lba} + count > ZoneSectors)
            return ERROR_SECTOR_NOT_FOUND;
        for (std::uint32_t i = 0; i < count; ++i)
            written_[lba + i].assign(in + std::size_t{i} * 512, in + std::size_t{i + 1} * 512);
        return ERROR_SUCCESS;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> written_;
};

// Depth is checked after listing, so folders at depth 4 are listed but not descended into. Each
// folder stops after 32 entries, which bounds the work on looping or huge folders.
void walk(FatVolume& volume, const FatPath& folder, int depth) {
    std::vector<FatFileInfo> entries;
    if (volume.list(folder, entries) != ERROR_SUCCESS || depth > 3)
        return;
    int visited = 0;
    for (const auto& entry : entries) {
        if (++visited > 32)
            break;
        // Skipping "." and ".." keeps the walk from recursing into the same folder or its parent.
        if (entry.name == "." || entry.name == ".." || entry.name.empty())
            continue;
        FatPath path = folder;
        path.push_back(entry.name);
        FatFileInfo info;
        volume.stat(path, info);
        if (entry.attributes & FatDirectoryBit) {
            walk(volume, path, depth + 1);
            continue;
        }
        FatOpenFile file;
        if (volume.openFile(path, file) == ERROR_SUCCESS) {
            std::vector<std::uint8_t> buffer(4096);
            std::uint32_t got = 0;
            volume.read(file, 0, buffer.data(), static_cast<std::uint32_t>(buffer.size()), got);
            // Appends 8 bytes at the current end, then halves the size. Results are ignored
            // because only crashes and hangs matter.
            volume.write(file, file.size, "appended", 8);
            volume.truncate(file, file.size / 2);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::shared_ptr<FatVolume> volume;
    auto zone = std::make_shared<SparseZone>(data, size);
    // Refusing to mount is a valid outcome for arbitrary bytes.
    if (FatVolume::mount(zone, {}, volume) != ERROR_SUCCESS)
        return 0;
    std::uint32_t freeClusters = 0;
    std::uint32_t total = 0;
    volume->space(freeClusters, total);
    walk(*volume, {}, 0);
    // Changes on whatever the volume holds.
    volume->createDirectory({"freeDos"});
    FatOpenFile file;
    if (volume->createFile({"freeDos", "A long file name.txt"}, 0, file) == ERROR_SUCCESS) {
        std::vector<std::uint8_t> bytes(5000, 'x');
        volume->write(file, 0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    volume->setAttributes({"freeDos", "A long file name.txt"}, FatReadOnly);
    volume->deleteFile({"KERNEL.SYS"});
    volume->removeDirectory({"freeDos"});
    std::uint64_t hash = 0;
    volume->fingerprint(hash);
    return 0;
}
