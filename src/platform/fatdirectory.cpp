/*
 * Keeps one FAT folder in memory and writes back only the sectors it changes. load reads either
 * the fixed FAT16 root or a cluster chain into data_ and records in lbas_ the device sector of
 * each 512-byte piece; parse then rebuilds entries_ and endSlot_ from those bytes. add, update and
 * remove edit data_, write the covered sectors through writeSlots, and call parse again, so
 * entries_ always mirrors data_. Pointers from find and atSlot point into entries_ and do not
 * outlive the next load, add, update or remove. extend grows a chain-based folder by zeroed
 * clusters when add finds no room.
 */
#include "platform/fatdirectory.h"

#include <algorithm>
#include <cstring>

#include "platform/lasterror.h"

namespace platform {

namespace {

// A folder holds at most 65536 entries (2 MiB), so the entry index fits 16 bits.
constexpr std::uint32_t MaxSlots = 65536;
// A first byte of E5h marks a deleted entry: parse skips it, add may reuse it, remove writes it.
constexpr std::uint8_t DeletedMark = 0xE5;
constexpr std::uint8_t LastLongEntry = 0x40; // flag on the order byte of the last part
constexpr std::uint32_t CharsPerLongEntry = 13;

// Little-endian field access; p must have 2 or 4 readable bytes.
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// Offsets of the 13 UTF-16 characters of a long-name entry: 5 at 1, 6 at 14, 2 at 28.
constexpr int LongCharOffsets[CharsPerLongEntry] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

} // namespace

FatDirectory::FatDirectory(BlockDevice& device, const FatGeometry& geometry, FatTable& fat)
    : device_(device), g_(geometry), fat_(fat) {}

// Cluster 0 selects the fixed root area, which exists only on FAT16; any other cluster is followed
// through the FAT.
std::uint32_t FatDirectory::load(std::uint32_t cluster) {
    cluster_ = cluster;
    chain_.clear();
    data_.clear();
    lbas_.clear();
    if (cluster == 0) {
        if (g_.type != FatType::Fat16)
            return ERROR_FILE_CORRUPT;
        // The root has a fixed size: for example 512 root entries give 32 sectors, 16384 bytes,
        // 512 slots.
        data_.resize(static_cast<std::size_t>(g_.rootSectors) * 512);
        if (auto e = device_.read(g_.rootLba(), g_.rootSectors, data_.data()))
            return e;
        for (std::uint32_t i = 0; i < g_.rootSectors; ++i)
            lbas_.push_back(g_.rootLba() + i);
    } else {
        if (auto e = fat_.chain(cluster, chain_))
            return e;
        // A folder longer than 65536 entries never ends as far as a driver may follow it.
        if (static_cast<std::uint64_t>(chain_.size()) * g_.clusterBytes() > MaxSlots * 32ull)
            return ERROR_FILE_CORRUPT;
        // data_ holds the clusters in chain order; with 8 sectors per cluster each adds 4096
        // bytes, 128 slots.
        data_.resize(chain_.size() * g_.clusterBytes());
        for (std::size_t i = 0; i < chain_.size(); ++i) {
            std::uint32_t lba = g_.clusterLba(chain_[i]);
            if (auto e =
                    device_.read(lba, g_.sectorsPerCluster, data_.data() + i * g_.clusterBytes()))
                return e;
            // lbas_ has one entry per 512 bytes of data_, so slot s lives in lbas_[s * 32 / 512].
            for (std::uint32_t k = 0; k < g_.sectorsPerCluster; ++k)
                lbas_.push_back(lba + k);
        }
    }
    parse();
    return ERROR_SUCCESS;
}

// Long-name entries precede their short entry in descending order. expect counts down the order
// numbers still owed, parts collects the pieces by order, and sum is the checksum all pieces must
// share; any break resets expect to -1.
void FatDirectory::parse() {
    entries_.clear();
    std::uint32_t slots = static_cast<std::uint32_t>(data_.size() / 32);
    endSlot_ = slots;
    std::vector<std::u16string> parts;
    int expect = -1; // the order number the next long-name entry must carry; -1: none pending
    std::uint8_t sum = 0;
    std::uint32_t longStart = 0;
    for (std::uint32_t i = 0; i < slots; ++i) {
        const std::uint8_t* e = data_.data() + static_cast<std::size_t>(i) * 32;
        // A 00h first byte ends the folder; slots from here on form the free tail.
        if (e[0] == 0x00) {
            endSlot_ = i; // this entry and every one after it are free
            break;
        }
        // A deleted slot breaks any pending long-name sequence.
        if (e[0] == DeletedMark) {
            expect = -1;
            continue;
        }
        // The mask keeps the six attribute bits; the long-name value 0Fh sets four of them at
        // once.
        if ((e[11] & 0x3F) == FatLongName) {
            std::uint8_t order = e[0] & 0x1F;
            if (e[0] & LastLongEntry) {
                // More than 20 pieces would exceed 260 characters, beyond the 255 a long name may
                // hold.
                if (order == 0 || order > 20) {
                    expect = -1;
                    continue;
                }
                // A new first piece discards any unfinished sequence and sizes parts to its order
                // count.
                parts.assign(order, std::u16string());
                sum = e[13];
                longStart = i;
            } else if (expect < 1 || order != expect || e[13] != sum) {
                expect = -1;
                continue;
            }
            std::u16string& part = parts[order - 1];
            for (int offset : LongCharOffsets)
                part += static_cast<char16_t>(le16(e + offset));
            expect = order - 1;
            continue;
        }
        // Volume labels are neither files nor folders and are left out of entries_.
        if (e[11] & FatVolumeLabel) {
            expect = -1;
            continue;
        }
        FatDirEntry entry;
        std::copy_n(e, 11, entry.shortRaw.begin());
        entry.attributes = e[11];
        entry.ntFlags = e[12];
        entry.created.tenths = e[13];
        entry.created.time = le16(e + 14);
        entry.created.date = le16(e + 16);
        entry.accessDate = le16(e + 18);
        entry.written.time = le16(e + 22);
        entry.written.date = le16(e + 24);
        entry.firstCluster = static_cast<std::uint32_t>(le16(e + 26));
        // The high cluster word is used only on FAT32; on FAT16 bytes 20-21 are ignored.
        if (g_.type == FatType::Fat32)
            entry.firstCluster |= static_cast<std::uint32_t>(le16(e + 20)) << 16;
        entry.size = le32(e + 28);
        entry.slot = i;
        entry.firstSlot = i;
        // The long name attaches only when every piece arrived (expect 0) and the checksum matches
        // this short name; otherwise the entry keeps only its short name and firstSlot stays equal
        // to slot.
        if (expect == 0 && fatnames::checksum(entry.shortRaw) == sum) {
            std::u16string name;
            for (const auto& part : parts)
                name += part;
            // The name ends at the first 0000h; the FFFFh padding after it goes with the resize.
            auto end = name.find(u'\0');
            if (end != std::u16string::npos)
                name.resize(end);
            // An empty long name is treated as none, so firstSlot stays at the short entry.
            if (!name.empty()) {
                entry.longName = fatnames::toUtf8(name);
                entry.firstSlot = longStart;
            }
        }
        expect = -1;
        entries_.push_back(std::move(entry));
    }
}

// Linear scan in slot order; the long name is tried before the 8.3 name, both through the
// case-insensitive sameName.
const FatDirEntry* FatDirectory::find(const std::string& name) const {
    for (const auto& e : entries_) {
        if (e.isDotEntry())
            continue;
        if ((!e.longName.empty() && fatnames::sameName(e.longName, name)) ||
            fatnames::sameName(e.shortName(), name))
            return &e;
    }
    return nullptr;
}

const FatDirEntry* FatDirectory::atSlot(std::uint32_t slot) const {
    for (const auto& e : entries_)
        if (e.slot == slot)
            return &e;
    return nullptr;
}

// Also true for a folder with no entries at all.
bool FatDirectory::empty() const {
    return std::all_of(entries_.begin(), entries_.end(),
                       [](const FatDirEntry& e) { return e.isDotEntry(); });
}

// Zeroing first leaves every byte not set below at 0. On FAT16 the high cluster word is written as
// 0 as long as firstCluster is below 65536.
void FatDirectory::encodeShort(const FatDirEntry& entry, std::uint8_t* e) {
    std::memset(e, 0, 32);
    std::copy(entry.shortRaw.begin(), entry.shortRaw.end(), e); // DIR_Name
    e[11] = entry.attributes;                                   // DIR_Attr
    e[12] = entry.ntFlags;             // DIR_NTRes: lower-case base/extension
    e[13] = entry.created.tenths;      // DIR_CrtTimeTenth
    put16(e + 14, entry.created.time); // DIR_CrtTime
    put16(e + 16, entry.created.date); // DIR_CrtDate
    put16(e + 18, entry.accessDate);   // DIR_LstAccDate
    put16(e + 20, static_cast<std::uint16_t>(entry.firstCluster >> 16)); // DIR_FstClusHI
    put16(e + 22, entry.written.time);                                   // DIR_WrtTime
    put16(e + 24, entry.written.date);                                   // DIR_WrtDate
    put16(e + 26, static_cast<std::uint16_t>(entry.firstCluster));       // DIR_FstClusLO
    put32(e + 28, entry.size);                                           // DIR_FileSize
}

// Writes every sector touched by the slot range: first 15, count 3 covers bytes 480-575, so
// sectors 0 and 1.
std::uint32_t FatDirectory::writeSlots(std::uint32_t first, std::uint32_t count) {
    std::uint32_t firstSector = first * 32 / 512;
    std::uint32_t lastSector = ((first + count) * 32 - 1) / 512;
    for (std::uint32_t s = firstSector; s <= lastSector; ++s)
        if (auto e = device_.write(lbas_[s], 1, data_.data() + static_cast<std::size_t>(s) * 512))
            return e;
    return ERROR_SUCCESS;
}

// Rounds up to whole clusters: needing 4 slots with 128 per cluster takes 1 cluster.
std::uint32_t FatDirectory::extend(std::uint32_t slotsNeeded) {
    if (cluster_ == 0)
        return ERROR_CANNOT_MAKE; // the fixed root of FAT16 is full
    std::uint32_t perCluster = g_.clusterBytes() / 32;
    std::uint32_t clusters = (slotsNeeded + perCluster - 1) / perCluster;
    // Refuses growth past MaxSlots so parse never meets a folder longer than load accepts.
    if (static_cast<std::uint64_t>(chain_.size() + clusters) * perCluster > MaxSlots)
        return ERROR_CANNOT_MAKE;
    std::vector<std::uint32_t> fresh;
    if (auto e = fat_.findFree(clusters, fresh))
        return e;
    // The new clusters are zeroed on disk before they are linked, so the folder never shows
    // stale bytes as entries.
    std::vector<std::uint8_t> zeros(g_.clusterBytes(), 0);
    for (std::uint32_t c : fresh)
        if (auto e = device_.write(g_.clusterLba(c), g_.sectorsPerCluster, zeros.data()))
            return e;
    // The in-memory chain, data_ and lbas_ change only after the FAT link and flush succeed, so a
    // failure leaves them matching the old chain.
    if (auto e = fat_.link(chain_.back(), fresh))
        return e;
    if (auto e = fat_.flush())
        return e;
    for (std::uint32_t c : fresh) {
        chain_.push_back(c);
        // The appended zeros lie past endSlot_, so they read as part of the free tail.
        data_.insert(data_.end(), zeros.begin(), zeros.end());
        for (std::uint32_t k = 0; k < g_.sectorsPerCluster; ++k)
            lbas_.push_back(g_.clusterLba(c) + k);
    }
    return ERROR_SUCCESS;
}

// Validates the name, rejects duplicates, picks the 8.3 name, finds or makes a run of free slots,
// writes the long-name entries followed by the short entry, then writes the touched sectors and
// reparses.
std::uint32_t FatDirectory::add(const std::string& name, FatDirEntry& entry) {
    if (!fatnames::validLongName(name))
        return ERROR_INVALID_NAME;
    if (find(name))
        return ERROR_ALREADY_EXISTS;
    std::u16string wide;
    std::uint32_t longEntries = 0;
    // A name that fits 8.3 directly is stored with case flags only; otherwise an alias unused by
    // any entry is generated and the long name needs ceil(UTF-16 units / 13) entries, e.g. 20
    // units give 2.
    if (!fatnames::plainShortName(name, entry.shortRaw, entry.ntFlags)) {
        auto taken = [this](const fatnames::ShortName& raw) {
            return std::any_of(entries_.begin(), entries_.end(),
                               [&](const FatDirEntry& e) { return e.shortRaw == raw; });
        };
        if (!fatnames::makeAlias(name, taken, entry.shortRaw))
            return ERROR_CANNOT_MAKE;
        entry.ntFlags = 0;
        fatnames::toUtf16(name, wide);
        longEntries =
            static_cast<std::uint32_t>((wide.size() + CharsPerLongEntry - 1) / CharsPerLongEntry);
        entry.longName = name;
    } else {
        entry.longName.clear();
        // A plain name that another entry uses as its alias is taken too.
        for (const auto& e : entries_)
            if (e.shortRaw == entry.shortRaw)
                return ERROR_ALREADY_EXISTS;
    }
    std::uint32_t needed = longEntries + 1;

    // A run of free slots: deleted entries, or the free tail.
    std::uint32_t slots = static_cast<std::uint32_t>(data_.size() / 32);
    std::uint32_t start = slots;
    std::uint32_t run = 0;
    // run counts consecutive free slots; the first run reaching needed wins, so deleted slots
    // before the tail are reused.
    for (std::uint32_t i = 0; i < slots; ++i) {
        bool isFree = i >= endSlot_ || data_[static_cast<std::size_t>(i) * 32] == DeletedMark;
        run = isFree ? run + 1 : 0;
        if (run == needed) {
            start = i + 1 - needed;
            break;
        }
    }
    // No run fits: the new entries start at the free tail and extend adds only what the tail
    // lacks, e.g. needed 3 with 1 free tail slot asks for 2 slots.
    if (start == slots) {
        std::uint32_t tailFree = endSlot_ < slots ? slots - endSlot_ : 0;
        std::uint32_t from = std::min(endSlot_, slots);
        if (auto e = extend(needed - tailFree))
            return e;
        start = from;
        slots = static_cast<std::uint32_t>(data_.size() / 32);
    }

    std::uint8_t sum = fatnames::checksum(entry.shortRaw);
    for (std::uint32_t k = 0; k < longEntries; ++k) {
        // With 3 pieces, k = 0, 1, 2 write orders 3, 2, 1, and only k = 0 carries the last-piece
        // flag.
        std::uint32_t order = longEntries - k; // the last part comes first on disk
        std::uint8_t* e = data_.data() + static_cast<std::size_t>(start + k) * 32;
        std::memset(e, 0, 32);
        e[0] = static_cast<std::uint8_t>(order | (k == 0 ? LastLongEntry : 0)); // LDIR_Ord
        e[11] = FatLongName;                                                    // LDIR_Attr
        e[12] = 0;                                                              // LDIR_Type
        e[13] = sum;                                                            // LDIR_Chksum
        // LDIR_Name1/2/3: 13 characters of the name, 0000h after its end, FFFFh padding.
        for (std::uint32_t c = 0; c < CharsPerLongEntry; ++c) {
            // Piece order covers characters (order - 1) * 13 onward; order 2 starts at character
            // 13.
            std::size_t at = (order - 1) * CharsPerLongEntry + c;
            // For a 15-unit name, piece 2 holds characters 13 and 14, then 0000h at 15, then FFFFh
            // through 25.
            std::uint16_t ch = at < wide.size() ? wide[at] : (at == wide.size() ? 0 : 0xFFFF);
            put16(e + LongCharOffsets[c], ch);
        }
        // LDIR_FstClusLO stays 0.
    }
    entry.firstSlot = start;
    entry.slot = start + longEntries;
    encodeShort(entry, data_.data() + static_cast<std::size_t>(entry.slot) * 32);
    std::uint32_t written = needed;
    // Entries placed in the free tail move its start: the slot after them must read as the end.
    if (entry.slot >= endSlot_) {
        std::uint32_t after = entry.slot + 1;
        // The zeroed byte is written too, which is why written grows by one.
        if (after < slots && data_[static_cast<std::size_t>(after) * 32] != 0) {
            data_[static_cast<std::size_t>(after) * 32] = 0;
            ++written;
        }
        endSlot_ = after;
    }
    if (auto e = writeSlots(start, written))
        return e;
    parse();
    return ERROR_SUCCESS;
}

// Rewrites only the short entry; the long-name pieces keep the old checksum, so a changed shortRaw
// would make parse drop the long name.
std::uint32_t FatDirectory::update(const FatDirEntry& entry) {
    if (entry.slot >= data_.size() / 32)
        return ERROR_FILE_CORRUPT;
    encodeShort(entry, data_.data() + static_cast<std::size_t>(entry.slot) * 32);
    if (auto e = writeSlots(entry.slot, 1))
        return e;
    parse();
    return ERROR_SUCCESS;
}

// Marks every slot from firstSlot through slot deleted; the file's clusters are not released here.
std::uint32_t FatDirectory::remove(const FatDirEntry& entry) {
    if (entry.slot >= data_.size() / 32 || entry.firstSlot > entry.slot)
        return ERROR_FILE_CORRUPT;
    for (std::uint32_t s = entry.firstSlot; s <= entry.slot; ++s)
        data_[static_cast<std::size_t>(s) * 32] = DeletedMark;
    if (auto e = writeSlots(entry.firstSlot, entry.slot - entry.firstSlot + 1))
        return e;
    parse();
    return ERROR_SUCCESS;
}

} // namespace platform
