// A drive letter backed by an emulated drive: the layer's own FAT view over the drive's sectors.
// The volume is found again for a call whenever the drive may have changed since the last one
// (its change stamp differs or is unknown), so a drive that changed zone, went off line, was
// formatted or written by another program meanwhile is seen as it is now; while nothing changed,
// the volume read before serves the call, with what it knows of the FAT and the free count.
#include <cctype>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/blockdevicescsi.h"
#include "platform/fatvolume.h"
#include "platform/fileapibackend.h"
#include "platform/lasterror.h"
#include "platform/volumes.h"

namespace platform {

namespace {

DosDateTime toDos(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    DosDateTime d;
    int year = local.tm_year + 1900;
    if (year < 1980) // DOS dates begin with 1980
        return d;
    if (year > 2107)
        year = 2107;
    d.date =
        static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    // std::min keeps a leap second (tm_sec 60) from spilling into the minute field.
    d.time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 |
                                        std::min(local.tm_sec, 59) / 2);
    d.tenths = static_cast<std::uint8_t>((local.tm_sec % 2) * 100);
    return d;
}

std::time_t fromDos(const DosDateTime& d) {
    std::tm local{};
    local.tm_year = 80 + (d.date >> 9);
    local.tm_mon = ((d.date >> 5) & 0x0F) - 1;
    local.tm_mday = d.date & 0x1F;
    local.tm_hour = d.time >> 11;
    local.tm_min = (d.time >> 5) & 0x3F;
    local.tm_sec = (d.time & 0x1F) * 2;
    local.tm_isdst = -1;
    // A zero month or day field is not a valid date, so such a stamp reads as time 0 instead of
    // going through mktime.
    if (local.tm_mon < 0 || local.tm_mday == 0)
        return 0;
    return std::mktime(&local);
}

EntryInfo toEntry(const FatFileInfo& f) {
    EntryInfo e;
    e.name = f.name;
    e.shortName = f.shortName;
    // The mask keeps bits 0x01, 0x02, 0x04, 0x10 and 0x20. It drops 0x08 (the FAT volume-label
    // bit) and the bits above 0x20.
    e.attributes = f.attributes & 0x37; // read-only, hidden, system, folder, archive
    e.size = f.size;
    e.lastWrite = fromDos(f.written);
    return e;
}

// Holds the volume by shared_ptr, so the volume outlives its replacement in the mount cache while
// this file is open.
class FatFile : public BackendFile {
public:
    // The identity is built from letter, folder cluster and slot, for example "fat:E:5:3", so two
    // opens of the same directory entry compare equal.
    FatFile(std::shared_ptr<FatVolume> volume, FatOpenFile file, std::uint32_t access, char letter)
        : BackendFile(access), volume_(std::move(volume)), file_(std::move(file)),
          identity_("fat:" + std::string(1, letter) + ":" + std::to_string(file_.folderCluster) +
                    ":" + std::to_string(file_.slot)) {}
    std::string identity() const override { return identity_; }

protected:
    std::uint32_t readAt(std::uint64_t offset, void* buffer, std::uint32_t length,
                         std::uint32_t& got) override {
        return volume_->read(file_, offset, buffer, length, got);
    }
    std::uint32_t writeAt(std::uint64_t offset, const void* buffer, std::uint32_t length) override {
        return volume_->write(file_, offset, buffer, length);
    }
    std::uint32_t resize(std::uint64_t size) override {
        // FAT keeps sizes in 32 bits, so any larger size is reported as a full disk.
        if (size > 0xFFFFFFFFull)
            return ERROR_DISK_FULL;
        return volume_->truncate(file_, static_cast<std::uint32_t>(size));
    }
    std::uint64_t currentSize() override { return file_.size; }

private:
    std::shared_ptr<FatVolume> volume_;
    FatOpenFile file_;
    std::string identity_;
};

// Forwards each VolumeBackend call to the FatVolume and converts FatFileInfo results with toEntry.
class FatBackend : public VolumeBackend {
public:
    FatBackend(char letter, std::shared_ptr<FatVolume> volume)
        : letter_(letter), volume_(std::move(volume)) {}

    std::uint32_t stat(const PathComponents& path, EntryInfo& out) override {
        FatFileInfo f;
        if (auto e = volume_->stat(path, f))
            return e;
        out = toEntry(f);
        return ERROR_SUCCESS;
    }
    std::uint32_t list(const PathComponents& folder, std::vector<EntryInfo>& out) override {
        std::vector<FatFileInfo> entries;
        if (auto e = volume_->list(folder, entries))
            return e == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : e;
        out.clear();
        for (const auto& f : entries)
            out.push_back(toEntry(f));
        return ERROR_SUCCESS;
    }
    std::uint32_t createDirectory(const PathComponents& path) override {
        // An empty path is the root, which is always there.
        return path.empty() ? ERROR_ALREADY_EXISTS : volume_->createDirectory(path);
    }
    std::uint32_t removeDirectory(const PathComponents& path) override {
        return volume_->removeDirectory(path);
    }
    std::uint32_t deleteFile(const PathComponents& path) override {
        return volume_->deleteFile(path);
    }
    std::uint32_t setAttributes(const PathComponents& path, std::uint32_t attributes) override {
        // Mask 0x27 passes read-only, hidden, system and archive. The folder bit can never be set
        // or cleared this way.
        return volume_->setAttributes(path, static_cast<std::uint8_t>(attributes & 0x27));
    }
    std::uint32_t openExisting(const PathComponents& path, std::uint32_t access,
                               std::unique_ptr<File>& out) override {
        FatOpenFile file;
        if (auto e = volume_->openFile(path, file))
            return e;
        out = std::make_unique<FatFile>(volume_, std::move(file), access, letter_);
        return ERROR_SUCCESS;
    }
    std::uint32_t createNew(const PathComponents& path, std::uint32_t access,
                            std::uint32_t attributes, std::unique_ptr<File>& out) override {
        FatOpenFile file;
        if (auto e = volume_->createFile(path, static_cast<std::uint8_t>(attributes & 0x27), file))
            return e;
        out = std::make_unique<FatFile>(volume_, std::move(file), access, letter_);
        return ERROR_SUCCESS;
    }
    std::uint32_t space(SpaceInfo& out) override {
        std::uint32_t freeClusters = 0;
        std::uint32_t total = 0;
        if (auto e = volume_->space(freeClusters, total))
            return e;
        // Sector size is fixed at 512. Only the cluster size comes from the volume's geometry.
        out.bytesPerSector = 512;
        out.sectorsPerCluster = volume_->geometry().sectorsPerCluster;
        out.freeClusters = freeClusters;
        out.totalClusters = total;
        return ERROR_SUCCESS;
    }

private:
    char letter_;
    std::shared_ptr<FatVolume> volume_;
};

std::uint32_t mountVolume(std::shared_ptr<ScsiEndpoint> endpoint,
                          std::shared_ptr<FatVolume>& volume) {
    if (!endpoint)
        return ERROR_NOT_READY;
    // The volume stamps what it writes with fileClockNow, converted to a DOS stamp at each call.
    auto clock = [] { return toDos(fileClockNow()); };
    return FatVolume::mount(std::make_shared<ScsiBlockDevice>(std::move(endpoint)), clock, volume);
}

// The volume each letter showed at its last call, and the stamp it was read under.
struct MountedVolume {
    std::string stamp;
    std::shared_ptr<FatVolume> volume;
};
// Guards mounted(). Each lookup and each store in openFatBackend takes it.
std::mutex mountedMutex;
std::map<char, MountedVolume>& mounted() {
    // Never destroyed: a volume may still be in use by a file closed at exit.
    static auto* instance = new std::map<char, MountedVolume>;
    return *instance;
}

} // namespace

// Mounts afresh on every call and never reads or fills the per-letter cache.
std::uint32_t makeFatBackend(char letter, std::shared_ptr<ScsiEndpoint> endpoint,
                             std::unique_ptr<VolumeBackend>& out) {
    std::shared_ptr<FatVolume> volume;
    if (auto e = mountVolume(std::move(endpoint), volume))
        return e;
    out = std::make_unique<FatBackend>(letter, std::move(volume));
    return ERROR_SUCCESS;
}

std::uint32_t openFatBackend(char letter, const VolumeTarget& target,
                             std::unique_ptr<VolumeBackend>& out) {
    // Upper-casing the key lets 'e' and 'E' share one cache entry.
    const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const std::string stamp = target.changeStamp ? target.changeStamp() : std::string();
    // An empty stamp, whether there is no changeStamp function or it returned nothing, means the
    // drive's state is unknown, so the cache is skipped.
    if (!stamp.empty()) {
        std::lock_guard lock(mountedMutex);
        auto it = mounted().find(key);
        if (it != mounted().end() && it->second.stamp == stamp) {
            out = std::make_unique<FatBackend>(letter, it->second.volume);
            return ERROR_SUCCESS;
        }
    }
    std::shared_ptr<FatVolume> volume;
    // The mount runs outside the lock. Two callers on one letter may each mount, and the last one
    // to store wins. A missing openEndpoint gives nullptr, which mountVolume turns into
    // ERROR_NOT_READY.
    const std::uint32_t e =
        mountVolume(target.openEndpoint ? target.openEndpoint() : nullptr, volume);
    if (e == ERROR_SUCCESS)
        volume->setChangeStamp(target.changeStamp);
    std::lock_guard lock(mountedMutex);
    // A failed mount or an unknown stamp drops the letter's entry, so the next call cannot reuse a
    // volume that no longer matches the drive. A volume being replaced stays alive for the files
    // still holding it.
    if (e != ERROR_SUCCESS || stamp.empty()) {
        mounted().erase(key);
    } else {
        mounted()[key] = MountedVolume{stamp, volume};
    }
    if (e != ERROR_SUCCESS)
        return e;
    out = std::make_unique<FatBackend>(letter, std::move(volume));
    return ERROR_SUCCESS;
}

} // namespace platform
