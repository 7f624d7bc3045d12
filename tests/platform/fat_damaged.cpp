// Damaged volumes: every impossible number gives a clear error, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/blockdevicememory.h"
#include "platform/fatvolume.h"
#include "platform/lasterror.h"
#include "support/fatimage.h"

using namespace platform;

namespace {

using Image = std::vector<std::uint8_t>;

// Reads a little-endian 16-bit value at byte offset at; the caller keeps at + 1 inside the image,
// because operator[] on the vector does no bounds check.
std::uint16_t get16(const Image& im, std::size_t at) {
    return static_cast<std::uint16_t>(im[at] | im[at + 1] << 8);
}
// Stores the low 16 bits of v little-endian and drops the rest: put16 of 0x12345 writes 0x45 then
// 0x23.
void put16(Image& im, std::size_t at, std::uint32_t v) {
    im[at] = static_cast<std::uint8_t>(v);
    im[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes v as four little-endian bytes: the low half at at, then v >> 16 at at + 2.
void put32(Image& im, std::size_t at, std::uint32_t v) {
    put16(im, at, v);
    put16(im, at + 2, v >> 16);
}

// A volume made and filled by the real tools: FILE.BIN of three clusters and DIR\INNER.TXT.
struct Pristine {
    // The whole image file; with a partition, the volume's sectors start at volumeSector, and the
    // geometry's sector numbers are used here as sector offsets into this whole image.
    Image image;
    // Parsed from the boot sector by makePristine; entry, firstCluster and setFat take every
    // location from it.
    FatGeometry g;
    std::uint32_t volumeSector = 0;

    // Byte offset of the 8.3 entry named raw (11 bytes) in the folder at cluster (0: root).
    std::size_t entry(const char* raw, std::uint32_t cluster = 0) const {
        // Scans the folder's 32-byte slots for the 11 raw name bytes. For cluster 0 on FAT12/16
        // this is the fixed root area; FAT32 has no fixed root, so the root cluster from the
        // geometry is used instead. Only one cluster of any cluster-based folder is searched. On a
        // miss it records a non-fatal failure and returns 0, so the test goes on and fails.
        std::size_t start = cluster == 0 ? std::size_t{g.rootLba()} * 512
                                         : std::size_t{g.clusterLba(cluster)} * 512;
        std::size_t length = cluster == 0 ? std::size_t{g.rootSectors} * 512 : g.clusterBytes();
        if (g.type == FatType::Fat32 && cluster == 0) {
            start = std::size_t{g.clusterLba(g.rootCluster)} * 512;
            length = g.clusterBytes();
        }
        for (std::size_t at = start; at < start + length; at += 32)
            if (std::memcmp(&image[at], raw, 11) == 0)
                return at;
        ADD_FAILURE() << "no entry " << raw;
        return 0;
    }
    // Joins the low 16 bits at slot offset 26 with the high 16 bits at offset 20: low 0x0003 and
    // high 0x0001 give 0x10003.
    std::uint32_t firstCluster(const char* raw, std::uint32_t folder = 0) const {
        std::size_t at = entry(raw, folder);
        return get16(image, at + 26) | std::uint32_t{get16(image, at + 20)} << 16;
    }
    std::size_t fatEntry(std::uint32_t cluster) const {
        return std::size_t{g.fatLba(0)} * 512 + cluster * (g.type == FatType::Fat32 ? 4 : 2);
    }
    // Writes the value into every FAT copy, so no copy keeps the old link. FAT32 entries take 4
    // bytes and are overwritten whole; other types take 2.
    void setFat(Image& im, std::uint32_t cluster, std::uint32_t value) const {
        for (std::uint32_t copy = 0; copy < g.fatCount; ++copy) {
            std::size_t at =
                std::size_t{g.fatLba(copy)} * 512 + cluster * (g.type == FatType::Fat32 ? 4 : 2);
            if (g.type == FatType::Fat32)
                put32(im, at, value);
            else
                put16(im, at, value);
        }
    }
    // Byte offset of the volume's boot sector, volumeSector times 512.
    std::size_t boot() const { return std::size_t{volumeSector} * 512; }
};

// The tools' exit codes are checked with EXPECT, not ASSERT, so a failed step still returns a
// Pristine and the test reports it. The one 5000-byte source is copied twice, so FILE.BIN and
// DIR\INNER.TXT have the same size and content. The image is read into memory, and each table row
// damages its own copy of it.
Pristine makePristine(int fatBits, bool partitioned) {
    testsupport::TempFolder temp;
    auto made =
        testsupport::makeFatImage(temp.path() + "/zone.img", fatBits, fatBits == 32 ? 36 : 16,
                                  partitioned, fatBits == 32 ? 1 : 4);
    std::string source = temp.path() + "/file.bin";
    testsupport::writeHostFile(source, Image(5000, 'f'));
    EXPECT_EQ(testsupport::mtools(made, "mcopy", {source, "::/FILE.BIN"}), 0);
    EXPECT_EQ(testsupport::mtools(made, "mmd", {"::/DIR"}), 0);
    EXPECT_EQ(testsupport::mtools(made, "mcopy", {source, "::/DIR/INNER.TXT"}), 0);
    Pristine p;
    p.image = testsupport::readHostFile(made.path);
    p.volumeSector = made.volumeSector;
    // The geometry is parsed with volumeSector as its base, which is what lets entry and setFat
    // use its sector numbers straight as image offsets.
    EXPECT_EQ(parseBootSector(&p.image[p.boot()], p.volumeSector, 0, p.g), ERROR_SUCCESS);
    return p;
}

// A mount error is returned as it is and op never runs, so a row whose damage stops the mount is
// judged on the mount's code.
std::uint32_t mountAndRun(const Image& image, const std::function<std::uint32_t(FatVolume&)>& op) {
    std::shared_ptr<FatVolume> volume;
    if (auto e = FatVolume::mount(std::make_shared<MemoryBlockDevice>(image), {}, volume))
        return e;
    return op(*volume);
}

// Opens the file and reads its whole stated size from offset 0 in one call, so a size beyond the
// chain or a broken link shows up in the read's code; the bytes and the count read are not
// checked.
std::uint32_t readFile(FatVolume& v, const FatPath& path) {
    FatOpenFile f;
    if (auto e = v.openFile(path, f))
        return e;
    std::vector<std::uint8_t> buffer(f.size);
    std::uint32_t got = 0;
    return v.read(f, 0, buffer.data(), f.size, got);
}

// The entries are thrown away; only the returned code is judged.
std::uint32_t listFolder(FatVolume& v, const FatPath& path) {
    std::vector<FatFileInfo> entries;
    return v.list(path, entries);
}

// One row: damage edits a copy of the pristine image, op runs on the mounted copy and may be
// empty, and expected is the code mountAndRun must give.
struct Damage {
    const char* what;
    std::function<void(const Pristine&, Image&)> damage;
    std::function<std::uint32_t(FatVolume&)> op;
    std::uint32_t expected;
};

void runTable(const Pristine& p, const std::vector<Damage>& table) {
    // The undamaged volume passes every operation of the table.
    for (const auto& row : table) {
        if (row.op) {
            EXPECT_EQ(mountAndRun(p.image, row.op), ERROR_SUCCESS) << "pristine: " << row.what;
        }
    }
    for (const auto& row : table) {
        // A fresh copy for each row, so damages never add up.
        Image image = p.image;
        row.damage(p, image);
        auto op = row.op ? row.op : [](FatVolume&) { return std::uint32_t{ERROR_SUCCESS}; };
        EXPECT_EQ(mountAndRun(image, op), row.expected) << row.what;
    }
}

// Operations shared by the rows; a FatPath is a list of names from the root.
auto readFileBin = [](FatVolume& v) { return readFile(v, {"FILE.BIN"}); };
auto listDir = [](FatVolume& v) { return listFolder(v, {"DIR"}); };
auto deleteFileBin = [](FatVolume& v) { return v.deleteFile({"FILE.BIN"}); };

TEST(DamagedVolume, Fat16StructuresThatCannotBeGiveClearErrors) {
    Pristine p = makePristine(16, false);
    // Read from the undamaged image before the table; the rows capture them by reference and use
    // them as cluster numbers.
    std::uint32_t file = p.firstCluster("FILE    BIN");
    std::uint32_t dir = p.firstCluster("DIR        ");
    // The rows treat file + 1 and file + 2 as FILE.BIN's second and third clusters: linking one of
    // them back to file makes a loop. 0xFFF7 is the FAT16 bad-cluster mark.
    std::vector<Damage> table = {
        {"chain loops back to its start",
         [&](const Pristine& q, Image& im) { q.setFat(im, file + 1, file); }, readFileBin,
         ERROR_FILE_CORRUPT},
        {"chain leaves the volume",
         [&](const Pristine& q, Image& im) { q.setFat(im, file, 0xFFF0); }, readFileBin,
         ERROR_FILE_CORRUPT},
        {"chain meets a free cluster", [&](const Pristine& q, Image& im) { q.setFat(im, file, 0); },
         readFileBin, ERROR_FILE_CORRUPT},
        {"chain meets a bad cluster",
         [&](const Pristine& q, Image& im) { q.setFat(im, file, 0xFFF7); }, readFileBin,
         ERROR_FILE_CORRUPT},
        {"size beyond its clusters",
         [&](const Pristine& q, Image& im) { put32(im, q.entry("FILE    BIN") + 28, 9000000); },
         readFileBin, ERROR_FILE_CORRUPT},
        {"first cluster out of range",
         [&](const Pristine& q, Image& im) { put16(im, q.entry("FILE    BIN") + 26, 0xFFEE); },
         readFileBin, ERROR_FILE_CORRUPT},
        {"size without clusters",
         [&](const Pristine& q, Image& im) { put16(im, q.entry("FILE    BIN") + 26, 0); },
         readFileBin, ERROR_FILE_CORRUPT},
        {"a looping chain is not freed by a delete",
         [&](const Pristine& q, Image& im) { q.setFat(im, file + 2, file); }, deleteFileBin,
         ERROR_FILE_CORRUPT},
        {"folder without a cluster",
         [&](const Pristine& q, Image& im) { put16(im, q.entry("DIR        ") + 26, 0); }, listDir,
         ERROR_FILE_CORRUPT},
        {"folder chain loops", [&](const Pristine& q, Image& im) { q.setFat(im, dir, dir); },
         listDir, ERROR_FILE_CORRUPT},
        {"folder that never ends: longer than 65536 entries",
         [&](const Pristine& q, Image& im) {
             // DIR's first cluster is linked into a run from cluster 1000 on, so the folder grows
             // to 1102 clusters in all.
             std::uint32_t from = 1000;
             q.setFat(im, dir, from);
             // Links 1000 to 1001 and so on up to 2099 to 2100; cluster 2100 then gets the
             // end-of-chain mark.
             for (std::uint32_t c = from; c < from + 1100; ++c)
                 q.setFat(im, c, c + 1);
             q.setFat(im, from + 1100, 0xFFFF);
         },
         listDir, ERROR_FILE_CORRUPT},
        {"path through a folder whose chain loops",
         [&](const Pristine& q, Image& im) { q.setFat(im, dir, dir); },
         [](FatVolume& v) {
             // Reaching INNER.TXT means walking DIR's looping chain, so the path lookup itself
             // must fail.
             return readFile(v, {"DIR", "INNER.TXT"});
         },
         ERROR_FILE_CORRUPT},
        {"512 bytes per sector required",
         [](const Pristine& q, Image& im) { put16(im, q.boot() + 11, 4096); }, nullptr,
         ERROR_UNRECOGNIZED_VOLUME},
        {"sectors per cluster not a power of two",
         [](const Pristine& q, Image& im) { im[q.boot() + 13] = 3; }, nullptr,
         ERROR_UNRECOGNIZED_VOLUME},
        {"no reserved sector", [](const Pristine& q, Image& im) { put16(im, q.boot() + 14, 0); },
         nullptr, ERROR_UNRECOGNIZED_VOLUME},
        {"no FAT", [](const Pristine& q, Image& im) { im[q.boot() + 16] = 0; }, nullptr,
         ERROR_UNRECOGNIZED_VOLUME},
        {"too many FATs", [](const Pristine& q, Image& im) { im[q.boot() + 16] = 200; }, nullptr,
         ERROR_FILE_CORRUPT},
        {"FAT too short for the clusters",
         [](const Pristine& q, Image& im) { put16(im, q.boot() + 22, 1); }, nullptr,
         ERROR_FILE_CORRUPT},
        {"data area beyond the volume",
         [](const Pristine& q, Image& im) { put16(im, q.boot() + 14, 0xFFFF); }, nullptr,
         ERROR_FILE_CORRUPT},
        {"no root folder", [](const Pristine& q, Image& im) { put16(im, q.boot() + 17, 0); },
         nullptr, ERROR_FILE_CORRUPT},
        {"no total sector count",
         [](const Pristine& q, Image& im) {
             // A volume's size comes from the 16-bit count at 19 or, when that is zero, the 32-bit
             // count at 32, so both are cleared.
             put16(im, q.boot() + 19, 0);
             put32(im, q.boot() + 32, 0);
         },
         nullptr, ERROR_FILE_CORRUPT},
        {"no boot signature", [](const Pristine& q, Image& im) { im[q.boot() + 510] = 0; }, nullptr,
         ERROR_UNRECOGNIZED_VOLUME},
        {"a volume read past the zone's end",
         [](const Pristine& q, Image& im) { im.resize(std::size_t{q.g.firstDataSector} * 512); },
         listDir, ERROR_SECTOR_NOT_FOUND},
    };
    // The last row cuts the image off where the data area starts, so reading DIR's cluster runs
    // past the end and gives ERROR_SECTOR_NOT_FOUND.
    runTable(p, table);
}

TEST(DamagedVolume, Fat32AndPartitionNumbersThatCannotBeGiveClearErrors) {
    Pristine p = makePristine(32, true);
    std::uint32_t file = p.firstCluster("FILE    BIN");
    // Byte offset of the first partition entry in the MBR; in that entry, +4 is the type, +8 the
    // start sector and +12 the sector count.
    std::size_t partitionEntry = 446;
    std::vector<Damage> table = {
        {"chain loops back to its start",
         [&](const Pristine& q, Image& im) { q.setFat(im, file + 1, file); }, readFileBin,
         ERROR_FILE_CORRUPT},
        {"high half of the first cluster out of range",
         [&](const Pristine& q, Image& im) { put16(im, q.entry("FILE    BIN") + 20, 0x0FFF); },
         readFileBin, ERROR_FILE_CORRUPT},
        {"root folder cluster out of range",
         [](const Pristine& q, Image& im) { put32(im, q.boot() + 44, 0x0FFFFFF0); }, nullptr,
         ERROR_FILE_CORRUPT},
        {"root folder chain loops",
         [](const Pristine& q, Image& im) { q.setFat(im, q.g.rootCluster, q.g.rootCluster); },
         readFileBin, ERROR_FILE_CORRUPT},
        {"active FAT that does not exist",
         [](const Pristine& q, Image& im) { put16(im, q.boot() + 40, 0x0085); }, nullptr,
         ERROR_FILE_CORRUPT},
        {"FAT32 parameter block version unknown",
         [](const Pristine& q, Image& im) { put16(im, q.boot() + 42, 0x0101); }, nullptr,
         ERROR_FILE_CORRUPT},
        {"volume longer than its partition",
         [&](const Pristine&, Image& im) { put32(im, partitionEntry + 12, 1000); }, nullptr,
         ERROR_FILE_CORRUPT},
        {"partition sector without a FAT partition",
         [&](const Pristine&, Image& im) { im[partitionEntry + 4] = 0x83; }, nullptr,
         ERROR_UNRECOGNIZED_VOLUME},
        {"partition starting beyond the zone",
         [&](const Pristine&, Image& im) { put32(im, partitionEntry + 8, 0x7FFFFFF0); }, nullptr,
         ERROR_SECTOR_NOT_FOUND},
    };
    // The partition rows edit the MBR, not the volume, so q is not needed in them.
    runTable(p, table);
}

// FSInfo's free count at offset 488 is given impossible values; each must be ignored and counted
// again from the FAT, matching the undamaged count.
TEST(DamagedVolume, AnImpossibleFreeCountIsCountedAgainInTheFat) {
    Pristine p = makePristine(32, true);
    std::uint32_t freeGood = 0;
    std::uint32_t total = 0;
    ASSERT_EQ(mountAndRun(p.image, [&](FatVolume& v) { return v.space(freeGood, total); }),
              ERROR_SUCCESS);
    // 0xFFFFFFFF is FSInfo's unknown mark; total + 1 is one more than the volume holds, and
    // 0x7FFFFFFF is far beyond it. total is taken from the first mount before the list is built.
    for (std::uint32_t stored : {0xFFFFFFFFu, total + 1, 0x7FFFFFFFu}) {
        Image image = p.image;
        // FSInfo's sector number counts from the volume's start, so volumeSector is added.
        put32(image, (p.volumeSector + p.g.fsInfoSector) * 512 + 488, stored);
        std::uint32_t freeSeen = 0;
        ASSERT_EQ(mountAndRun(image, [&](FatVolume& v) { return v.space(freeSeen, total); }),
                  ERROR_SUCCESS);
        EXPECT_EQ(freeSeen, freeGood) << stored;
    }
}

TEST(DamagedVolume, LongNamesThatDoNotBelongFallBackToTheShortName) {
    Pristine p = makePristine(16, false);
    Image image = p.image;
    // mcopy gives "FILE.BIN" no long name; give it a long-name entry with a wrong checksum in
    // the slot before it (the root's first slot is the volume label, so use a fresh file).
    testsupport::TempFolder temp;
    std::string path = temp.path() + "/zone.img";
    testsupport::writeHostFile(path, image);
    // The image with the long name is made in a new temporary file from the pristine copy, so p's
    // image stays as it was.
    testsupport::FatImage made{path, 0};
    std::string source = temp.path() + "/s";
    testsupport::writeHostFile(source, Image(10, 's'));
    ASSERT_EQ(testsupport::mtools(made, "mcopy", {source, "::/A long name.txt"}), 0);
    image = testsupport::readHostFile(path);
    // Same geometry, new image, so entry can find the new short name.
    Pristine withName = p;
    withName.image = image;
    // The test relies on mcopy giving this short name, with the long-name slots right before it.
    std::size_t shortEntry = withName.entry("ALONGN~1TXT");
    // The mount's result is ignored: on failure entries stay empty and the comparison fails.
    auto list = [](const Image& im) {
        std::vector<FatFileInfo> entries;
        std::string names;
        mountAndRun(im, [&](FatVolume& v) { return v.list({}, entries); });
        for (const auto& e : entries)
            names += e.name + "|";
        return names;
    };
    EXPECT_EQ(list(image), "FILE.BIN|DIR|A long name.txt|");
    // The slot right before the short entry is a long-name slot, whose checksum byte is at offset
    // 13; XOR with 0x55 always changes it.
    image[shortEntry - 32 + 13] ^= 0x55; // the long-name entry's checksum
    // Listed by its short name, with a dot put back before the extension.
    EXPECT_EQ(list(image), "FILE.BIN|DIR|ALONGN~1.TXT|");
}

} // namespace
