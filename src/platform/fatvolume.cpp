/*
 * Mounts a FAT volume found on a block device and carries out folder and file operations by path,
 * each under one mutex. Most operations call begin() to drop cached clean FAT sectors, then
 * resolve the path with lookup(), which loads each FatDirectory in turn from the root. An open
 * file is a FatOpenFile snapshot (parent folder cluster, entry slot, cluster chain, size,
 * attributes). read, write and truncate work on that snapshot and write it back with
 * updateEntry(). Growth writes the data, then flushes the FAT and FSInfo, then updates the entry;
 * shrinking updates the entry before any cluster is freed.
 */
#include "platform/fatvolume.h"

#include <algorithm>
#include <cstring>

#include "platform/lasterror.h"

namespace platform {

namespace {

// Zeros written per step when a file grows over a gap.
constexpr std::uint32_t ZeroChunk = 64 * 1024;
// Bytes moved in one transfer at most when the clusters lie one after the other.
constexpr std::uint64_t MaxRun = 1024 * 1024;
// The only attribute bits a caller can set; setAttributes, createFile and setOpenAttributes mask
// with it, so the directory bit and any others are never taken from the caller.
constexpr std::uint8_t SettableAttributes = FatReadOnly | FatHidden | FatSystem | FatArchive;

} // namespace

// fat_ is built from *device_ and g_, so those members must be declared before fat_ in the class
// to be set when it is made.
FatVolume::FatVolume(std::shared_ptr<BlockDevice> device, const FatGeometry& geometry,
                     FatClock clock)
    : device_(std::move(device)), g_(geometry), fat_(*device_, g_), clock_(std::move(clock)) {}

// Sector 0 is either a FAT boot sector (a volume without a partition table, start and length 0) or
// a partition table whose FAT partition's first sector is read and parsed with its start and
// length. A null device gives ERROR_NOT_READY; anything else gives ERROR_UNRECOGNIZED_VOLUME.
std::uint32_t FatVolume::mount(std::shared_ptr<BlockDevice> device, FatClock clock,
                               std::shared_ptr<FatVolume>& out) {
    if (!device)
        return ERROR_NOT_READY;
    std::uint8_t sector[512];
    if (auto e = device->read(0, 1, sector))
        return e;
    FatGeometry geometry;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    if (looksLikeBootSector(sector)) {
        if (auto e = parseBootSector(sector, 0, 0, geometry))
            return e;
    } else if (findFatPartition(sector, start, length)) {
        if (auto e = device->read(start, 1, sector))
            return e;
        if (auto e = parseBootSector(sector, start, length, geometry))
            return e;
    } else {
        return ERROR_UNRECOGNIZED_VOLUME;
    }
    out.reset(new FatVolume(std::move(device), geometry, std::move(clock)));
    return ERROR_SUCCESS;
}

// Clearing lastStamp_ makes the next begin() drop the clean cache, since a new non-empty stamp
// differs from the empty one kept.
void FatVolume::setChangeStamp(FatChangeStamp stamp) {
    std::lock_guard lock(mutex_);
    stamp_ = std::move(stamp);
    lastStamp_.clear();
}

std::size_t FatVolume::cachedFatSectors() {
    std::lock_guard lock(mutex_);
    return fat_.cachedSectors();
}

// Called with mutex_ held. With no stamp function, or an empty stamp, the clean FAT sectors and
// the free count are always dropped; a non-empty stamp equal to the last one keeps them. Stamps
// "a" then "a" keep the cache; "a" then "b" drop it. Changed sectors are not dropped.
void FatVolume::begin() {
    std::string stamp = stamp_ ? stamp_() : std::string();
    if (stamp.empty() || stamp != lastStamp_)
        fat_.dropClean();
    lastStamp_ = std::move(stamp);
}

// Without a clock every time written is a value-initialised DosDateTime.
DosDateTime FatVolume::now() const {
    return clock_ ? clock_() : DosDateTime{};
}

// On FAT16 the root folder is not a cluster chain, and 0 stands for it wherever a folder cluster
// is passed.
std::uint32_t FatVolume::rootCluster() const {
    return g_.type == FatType::Fat32 ? g_.rootCluster : 0;
}

// Each component loads its folder anew from the disk through fat_. For {"a","b"}: load the root,
// find "a", require a folder with a valid first cluster, load it, find "b". A missing last
// component gives ERROR_FILE_NOT_FOUND and reports its folder in parentCluster, which create
// operations use; a missing earlier one gives ERROR_PATH_NOT_FOUND. An empty path gives a made-up
// root entry.
std::uint32_t FatVolume::lookup(const FatPath& path, Found& out, std::uint32_t* parentCluster) {
    std::uint32_t cluster = rootCluster();
    if (path.empty()) {
        out = Found{};
        out.isRoot = true;
        out.entry.attributes = FatDirectoryBit;
        out.entry.firstCluster = cluster;
        return ERROR_SUCCESS;
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        bool last = i + 1 == path.size();
        FatDirectory folder(*device_, g_, fat_);
        if (auto e = folder.load(cluster))
            return e;
        const FatDirEntry* found = folder.find(path[i]);
        if (!found) {
            if (last && parentCluster)
                *parentCluster = cluster;
            return last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        }
        if (last) {
            out = Found{};
            out.folderCluster = cluster;
            out.entry = *found;
            return ERROR_SUCCESS;
        }
        if (!found->isDirectory())
            return ERROR_PATH_NOT_FOUND;
        if (!g_.validCluster(found->firstCluster))
            return ERROR_FILE_CORRUPT;
        cluster = found->firstCluster;
    }
    // Not reached: for a non-empty path the loop returns at the last component.
    return ERROR_PATH_NOT_FOUND;
}

std::uint32_t FatVolume::stat(const FatPath& path, FatFileInfo& out) {
    std::lock_guard lock(mutex_);
    begin();
    Found f;
    if (auto e = lookup(path, f))
        return e;
    // The root has no entry and so no name.
    out.name = f.isRoot ? std::string() : f.entry.name();
    out.shortName = f.isRoot ? std::string() : f.entry.shortName();
    out.attributes = f.entry.attributes;
    // Folders report size 0 whatever the entry's size field holds.
    out.size = f.entry.isDirectory() ? 0 : f.entry.size;
    out.written = f.entry.written;
    return ERROR_SUCCESS;
}

std::uint32_t FatVolume::list(const FatPath& folderPath, std::vector<FatFileInfo>& out) {
    std::lock_guard lock(mutex_);
    begin();
    out.clear();
    Found f;
    if (auto e = lookup(folderPath, f))
        return e;
    if (!f.entry.isDirectory())
        return ERROR_DIRECTORY;
    // The root is skipped because on FAT16 its cluster is 0.
    if (!f.isRoot && !g_.validCluster(f.entry.firstCluster))
        return ERROR_FILE_CORRUPT;
    FatDirectory folder(*device_, g_, fat_);
    if (auto e = folder.load(f.entry.firstCluster))
        return e;
    for (const auto& entry : folder.entries()) {
        FatFileInfo info;
        info.name = entry.name();
        info.shortName = entry.shortName();
        info.attributes = entry.attributes;
        info.size = entry.isDirectory() ? 0 : entry.size;
        info.written = entry.written;
        out.push_back(std::move(info));
    }
    return ERROR_SUCCESS;
}

std::uint32_t FatVolume::createDirectory(const FatPath& path) {
    std::lock_guard lock(mutex_);
    begin();
    Found f;
    std::uint32_t parent = 0;
    auto e = lookup(path, f, &parent);
    if (e == ERROR_SUCCESS)
        return ERROR_ALREADY_EXISTS;
    if (e != ERROR_FILE_NOT_FOUND)
        return e;
    // Only the new name is checked; lookup has already walked the components before it.
    if (!fatnames::validLongName(path.back()))
        return ERROR_INVALID_NAME;
    FatDirectory folder(*device_, g_, fat_);
    if (auto err = folder.load(parent))
        return err;

    std::vector<std::uint32_t> cluster;
    // findFree only finds the cluster; nothing is marked until link().
    if (auto err = fat_.findFree(1, cluster))
        return err;
    DosDateTime t = now();
    // The new folder's cluster: "." (itself) and ".." (its parent; 0 stands for the root, on
    // FAT32 too), the rest zero so the folder ends after them.
    std::vector<std::uint8_t> data(g_.clusterBytes(), 0);
    FatDirEntry dot;
    dot.shortRaw.fill(' ');
    dot.shortRaw[0] = '.';
    dot.attributes = FatDirectoryBit;
    dot.firstCluster = cluster[0];
    dot.created = t;
    dot.written = t;
    dot.accessDate = t.date;
    FatDirectory::encodeShort(dot, data.data());
    FatDirEntry dotdot = dot;
    dotdot.shortRaw[1] = '.';
    // With a FAT32 root at cluster 2, a folder made in the root gets ".." = 0, not 2.
    dotdot.firstCluster = parent == rootCluster() ? 0 : parent;
    FatDirectory::encodeShort(dotdot, data.data() + 32);
    if (auto err = device_->write(g_.clusterLba(cluster[0]), g_.sectorsPerCluster, data.data()))
        return err;
    if (auto err = fat_.link(0, cluster))
        return err;
    if (auto err = fat_.flush())
        return err;

    FatDirEntry entry;
    entry.attributes = FatDirectoryBit;
    entry.firstCluster = cluster[0];
    entry.created = t;
    entry.written = t;
    entry.accessDate = t.date;
    // On failure the cluster is freed again; the results of freeChain and flush are dropped so the
    // caller sees the error from add.
    if (auto err = folder.add(path.back(), entry)) {
        // Give the cluster back; the folder entry was never written.
        fat_.freeChain(cluster[0]);
        fat_.flush();
        return err;
    }
    return ERROR_SUCCESS;
}

// The root and read-only folders are refused, and the folder must load and be empty. The entry is
// removed from the parent before its chain is freed, so no entry ever points at free clusters.
std::uint32_t FatVolume::removeDirectory(const FatPath& path) {
    std::lock_guard lock(mutex_);
    begin();
    Found f;
    if (auto e = lookup(path, f))
        return e;
    if (f.isRoot)
        return ERROR_ACCESS_DENIED;
    if (!f.entry.isDirectory())
        return ERROR_DIRECTORY;
    if (f.entry.attributes & FatReadOnly)
        return ERROR_ACCESS_DENIED;
    if (!g_.validCluster(f.entry.firstCluster))
        return ERROR_FILE_CORRUPT;
    FatDirectory self(*device_, g_, fat_);
    if (auto e = self.load(f.entry.firstCluster))
        return e;
    if (!self.empty())
        return ERROR_DIR_NOT_EMPTY;
    FatDirectory parent(*device_, g_, fat_);
    if (auto e = parent.load(f.folderCluster))
        return e;
    if (auto e = parent.remove(f.entry))
        return e;
    if (auto e = fat_.freeChain(f.entry.firstCluster))
        return e;
    return fat_.flush();
}

// Folders, the root and read-only files are refused with ERROR_ACCESS_DENIED.
std::uint32_t FatVolume::deleteFile(const FatPath& path) {
    std::lock_guard lock(mutex_);
    begin();
    Found f;
    if (auto e = lookup(path, f))
        return e;
    if (f.isRoot || f.entry.isDirectory() || (f.entry.attributes & FatReadOnly))
        return ERROR_ACCESS_DENIED;
    // A chain that cannot be followed is reported before anything changes.
    std::vector<std::uint32_t> chain;
    // An empty file has first cluster 0 and no chain to check; freeChain(0) below also does
    // nothing.
    if (f.entry.firstCluster != 0)
        if (auto e = fat_.chain(f.entry.firstCluster, chain))
            return e;
    FatDirectory parent(*device_, g_, fat_);
    if (auto e = parent.load(f.folderCluster))
        return e;
    if (auto e = parent.remove(f.entry))
        return e;
    if (auto e = fat_.freeChain(f.entry.firstCluster))
        return e;
    return fat_.flush();
}

// Works on files and folders alike; the directory bit is taken from the entry, never from the
// caller. Passing 0x11 for a file stores 0x01, and for a folder 0x11.
std::uint32_t FatVolume::setAttributes(const FatPath& path, std::uint8_t attributes) {
    std::lock_guard lock(mutex_);
    begin();
    Found f;
    if (auto e = lookup(path, f))
        return e;
    if (f.isRoot)
        return ERROR_ACCESS_DENIED;
    FatDirectory parent(*device_, g_, fat_);
    if (auto e = parent.load(f.folderCluster))
        return e;
    f.entry.attributes = static_cast<std::uint8_t>((attributes & SettableAttributes) |
                                                   (f.entry.attributes & FatDirectoryBit));
    return parent.update(f.entry);
}

// The chain is read once here and held in the FatOpenFile; later reads use it without going back
// to the FAT.
std::uint32_t FatVolume::openFile(const FatPath& path, FatOpenFile& out) {
    std::lock_guard lock(mutex_);
    begin();
    Found f;
    if (auto e = lookup(path, f))
        return e;
    if (f.isRoot || f.entry.isDirectory())
        return ERROR_ACCESS_DENIED;
    FatOpenFile file;
    file.folderCluster = f.folderCluster;
    file.slot = f.entry.slot;
    file.firstCluster = f.entry.firstCluster;
    file.size = f.entry.size;
    file.attributes = f.entry.attributes;
    if (file.firstCluster == 0) {
        // An entry without clusters must be empty.
        if (file.size != 0)
            return ERROR_FILE_CORRUPT;
    } else {
        if (auto e = fat_.chain(file.firstCluster, file.chain))
            return e;
        // The clusters must hold the size the entry claims.
        if (static_cast<std::uint64_t>(file.chain.size()) * g_.clusterBytes() < file.size)
            return ERROR_FILE_CORRUPT;
    }
    out = std::move(file);
    return ERROR_SUCCESS;
}

// The new entry has no clusters and size 0; the parent folder cluster and slot from add() tie the
// open file to it.
std::uint32_t FatVolume::createFile(const FatPath& path, std::uint8_t attributes,
                                    FatOpenFile& out) {
    std::lock_guard lock(mutex_);
    begin();
    // An empty path names the root, which cannot be created.
    if (path.empty())
        return ERROR_ACCESS_DENIED;
    Found f;
    std::uint32_t parent = 0;
    auto e = lookup(path, f, &parent);
    if (e == ERROR_SUCCESS)
        return ERROR_FILE_EXISTS;
    if (e != ERROR_FILE_NOT_FOUND)
        return e;
    FatDirectory folder(*device_, g_, fat_);
    if (auto err = folder.load(parent))
        return err;
    FatDirEntry entry;
    // A new file is marked for backup, as Windows marks it.
    entry.attributes = static_cast<std::uint8_t>((attributes & SettableAttributes) | FatArchive);
    entry.created = now();
    entry.written = entry.created;
    entry.accessDate = entry.created.date;
    if (auto err = folder.add(path.back(), entry))
        return err;
    out = FatOpenFile{};
    out.folderCluster = parent;
    out.slot = entry.slot;
    out.attributes = entry.attributes;
    return ERROR_SUCCESS;
}

// Maps a file offset through the cluster list to sectors. Sector-aligned spans over consecutive
// clusters, up to MaxRun, go in one command; a piece that starts or ends inside a sector is read,
// patched and written back. With 4096-byte clusters 7, 8, 9, offset 0 and length 10000: the span
// grows to 12288, so n = 9728 (19 sectors); the last 272 bytes, at 1536 into cluster 9, take the
// partial path. data is written to on reads and only read on writes.
std::uint32_t FatVolume::transfer(const std::vector<std::uint32_t>& clusters, std::uint64_t offset,
                                  std::uint8_t* data, std::uint32_t length, bool writing) {
    std::uint32_t cb = g_.clusterBytes();
    std::vector<std::uint8_t> scratch;
    while (length > 0) {
        std::uint64_t index = offset / cb;
        if (index >= clusters.size())
            return ERROR_FILE_CORRUPT;
        std::uint32_t within = static_cast<std::uint32_t>(offset % cb);
        std::uint32_t n = std::min(cb - within, length);
        std::uint32_t lba = g_.clusterLba(clusters[index]);
        if (within % 512 == 0 && length > n) {
            // Whole sectors over clusters that follow each other on the disk go in one transfer.
            std::uint64_t span = n;
            for (std::uint64_t i = index;
                 span < length && span < MaxRun && i + 1 < clusters.size() &&
                 clusters[i + 1] == clusters[i] + 1;
                 ++i)
                span += cb;
            n = static_cast<std::uint32_t>(std::min<std::uint64_t>(span, length) / 512 * 512);
            // A span under one sector falls back to the piece within the current cluster.
            if (n == 0)
                n = std::min(cb - within, length);
        }
        if (within % 512 == 0 && n % 512 == 0) {
            std::uint32_t e = writing ? device_->write(lba + within / 512, n / 512, data)
                                      : device_->read(lba + within / 512, n / 512, data);
            if (e)
                return e;
        } else {
            // Part of a sector: read the sectors the range touches, change them, write back.
            std::uint32_t first = within / 512;
            // Offset 904 and 100 bytes: first = 1, count = 1003 / 512 - 1 + 1 = 1 sector, patched
            // at byte 392 of it.
            std::uint32_t count = (within + n - 1) / 512 - first + 1;
            scratch.resize(static_cast<std::size_t>(count) * 512);
            if (auto e = device_->read(lba + first, count, scratch.data()))
                return e;
            std::uint8_t* at = scratch.data() + (within - first * 512);
            if (writing) {
                std::memcpy(at, data, n);
                if (auto e = device_->write(lba + first, count, scratch.data()))
                    return e;
            } else {
                std::memcpy(data, at, n);
            }
        }
        offset += n;
        data += n;
        length -= n;
    }
    return ERROR_SUCCESS;
}

// Reads are clamped to file.size; an offset at or past the end succeeds with got = 0.
std::uint32_t FatVolume::read(FatOpenFile& file, std::uint64_t offset, void* buffer,
                              std::uint32_t length, std::uint32_t& got) {
    std::lock_guard lock(mutex_);
    begin();
    got = 0;
    if (offset >= file.size)
        return ERROR_SUCCESS;
    std::uint32_t n =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(length, file.size - offset));
    if (auto e = transfer(file.chain, offset, static_cast<std::uint8_t*>(buffer), n, false))
        return e;
    got = n;
    return ERROR_SUCCESS;
}

// Reloads the parent folder and finds the entry by its slot; an empty slot or one now holding a
// folder means the entry went away under the open file. First cluster, size and attributes come
// from the open file; touch also sets the written time and the access date.
std::uint32_t FatVolume::updateEntry(const FatOpenFile& file, bool touch) {
    FatDirectory folder(*device_, g_, fat_);
    if (auto e = folder.load(file.folderCluster))
        return e;
    const FatDirEntry* found = folder.atSlot(file.slot);
    if (!found || found->isDirectory())
        return ERROR_FILE_CORRUPT; // the entry is gone from under the open file
    FatDirEntry entry = *found;
    entry.firstCluster = file.firstCluster;
    entry.size = file.size;
    entry.attributes = file.attributes;
    if (touch) {
        entry.written = now();
        entry.accessDate = entry.written.date;
    }
    return folder.update(entry);
}

// A null buffer writes zeros, which truncate uses to grow a file.
std::uint32_t FatVolume::write(FatOpenFile& file, std::uint64_t offset, const void* buffer,
                               std::uint32_t length) {
    std::lock_guard lock(mutex_);
    begin();
    if (length == 0)
        return ERROR_SUCCESS;
    std::uint64_t end = offset + length;
    // Offset 0xFFFFFFF0 with 0x20 bytes ends past 4 GiB - 1 and is refused before any cluster is
    // sought.
    if (end > 0xFFFFFFFFull)
        return ERROR_DISK_FULL; // a FAT file holds at most 4 GiB - 1
    std::uint64_t newSize = std::max<std::uint64_t>(file.size, end);
    std::uint32_t cb = g_.clusterBytes();
    // Size 0 growing to 10000 bytes with 4096-byte clusters needs 3 clusters, all of them fresh.
    std::uint64_t need = (newSize + cb - 1) / cb;
    std::vector<std::uint32_t> fresh;
    if (need > file.chain.size())
        if (auto e = fat_.findFree(static_cast<std::uint32_t>(need - file.chain.size()), fresh))
            return e;
    // The old chain with the found clusters behind it, used for the data writes before the FAT
    // links them.
    std::vector<std::uint32_t> all = file.chain;
    all.insert(all.end(), fresh.begin(), fresh.end());

    // Data first, into clusters the FAT does not yet give to anyone. A gap between the old end
    // and the offset reads as zeros.
    if (offset > file.size) {
        std::vector<std::uint8_t> zeros(ZeroChunk, 0);
        for (std::uint64_t at = file.size; at < offset;) {
            std::uint32_t n =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(ZeroChunk, offset - at));
            if (auto e = transfer(all, at, zeros.data(), n, true))
                return e;
            at += n;
        }
    }
    if (buffer) {
        if (auto e = transfer(all, offset,
                              const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(buffer)),
                              length, true))
            return e;
    } else {
        std::vector<std::uint8_t> zeros(ZeroChunk, 0);
        for (std::uint64_t at = offset; at < end;) {
            std::uint32_t n =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(ZeroChunk, end - at));
            if (auto e = transfer(all, at, zeros.data(), n, true))
                return e;
            at += n;
        }
    }
    // Then the FAT (both copies) and FSInfo, then the entry.
    if (auto e = fat_.link(file.chain.empty() ? 0 : file.chain.back(), fresh))
        return e;
    if (auto e = fat_.flush())
        return e;
    file.chain = std::move(all);
    if (!file.chain.empty())
        file.firstCluster = file.chain.front();
    // newSize fits in 32 bits because end was checked against 4 GiB - 1.
    file.size = static_cast<std::uint32_t>(newSize);
    file.attributes |= FatArchive;
    return updateEntry(file, true);
}

// Growing goes through write() with zeros. Shrinking keeps the clusters the new size needs: size
// 5000 with 4096-byte clusters keeps 2 and frees the rest after chain[1]; size 0 keeps none, sets
// the first cluster to 0 and frees the whole chain.
std::uint32_t FatVolume::truncate(FatOpenFile& file, std::uint32_t size) {
    std::lock_guard lock(mutex_);
    if (size > file.size)
        return write(file, file.size, nullptr, size - file.size);
    begin();
    if (size == file.size)
        return ERROR_SUCCESS;
    std::uint32_t cb = g_.clusterBytes();
    std::size_t keep = (static_cast<std::uint64_t>(size) + cb - 1) / cb;
    std::uint32_t first = file.firstCluster;
    // The entry stops claiming the clusters before they are freed.
    file.size = size;
    file.firstCluster = keep == 0 ? 0 : file.firstCluster;
    file.attributes |= FatArchive;
    // The entry is updated before freeAfter, so it never points at freed clusters.
    if (auto e = updateEntry(file, true))
        return e;
    if (first != 0 && keep < file.chain.size()) {
        if (auto e = fat_.freeAfter(first, keep == 0 ? 0 : file.chain[keep - 1]))
            return e;
        if (auto e = fat_.flush())
            return e;
        file.chain.resize(keep);
    }
    return ERROR_SUCCESS;
}

// Only the settable bits are kept and the written time is left alone; unlike write, no archive bit
// is added.
std::uint32_t FatVolume::setOpenAttributes(FatOpenFile& file, std::uint8_t attributes) {
    std::lock_guard lock(mutex_);
    begin();
    file.attributes = static_cast<std::uint8_t>(attributes & SettableAttributes);
    return updateEntry(file, false);
}

std::uint32_t FatVolume::space(std::uint32_t& freeClusters, std::uint32_t& totalClusters) {
    std::lock_guard lock(mutex_);
    begin();
    totalClusters = g_.clusterCount;
    return fat_.freeClusters(freeClusters);
}

// A 64-bit FNV-1a hash of the root folder's bytes and, when the volume has one, the FSInfo sector,
// so it changes when root entries, the stored free count or the next-free hint change.
std::uint32_t FatVolume::fingerprint(std::uint64_t& out) {
    std::lock_guard lock(mutex_);
    begin();
    FatDirectory root(*device_, g_, fat_);
    if (auto e = root.load(rootCluster()))
        return e;
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a
    auto mix = [&hash](const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            hash ^= p[i];
            hash *= 1099511628211ull;
        }
    };
    mix(root.bytes().data(), root.bytes().size());
    if (g_.fsInfoSector != 0) {
        std::uint8_t s[512];
        if (auto e = device_->read(g_.volumeStart + g_.fsInfoSector, 1, s))
            return e;
        mix(s, sizeof s);
    }
    out = hash;
    return ERROR_SUCCESS;
}

} // namespace platform
