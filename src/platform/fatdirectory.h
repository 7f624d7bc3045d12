#pragma once
// One folder of a FAT volume held in memory: its 32-byte entries, long names assembled from their
// VFAT entries, and the changes (add, update, remove) written back sector by sector.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/blockdevice.h"
#include "platform/fatgeometry.h"
#include "platform/fatnames.h"
#include "platform/fattable.h"

namespace platform {

inline constexpr std::uint8_t FatReadOnly = 0x01;
inline constexpr std::uint8_t FatHidden = 0x02;
inline constexpr std::uint8_t FatSystem = 0x04;
inline constexpr std::uint8_t FatVolumeLabel = 0x08;
inline constexpr std::uint8_t FatDirectoryBit = 0x10;
inline constexpr std::uint8_t FatArchive = 0x20;
inline constexpr std::uint8_t FatLongName = 0x0F; // read-only, hidden, system and label at once

// A DOS date and time as a directory entry stores them.
struct DosDateTime {
    std::uint16_t date = 0x21; // 1980-01-01
    std::uint16_t time = 0;
    std::uint8_t tenths = 0; // 10 ms units, 0-199, creation time only
};

struct FatDirEntry {
    std::string longName; // empty when the file has none
    fatnames::ShortName shortRaw{};
    std::uint8_t ntFlags = 0;
    std::uint8_t attributes = 0;
    std::uint32_t firstCluster = 0;
    std::uint32_t size = 0;
    DosDateTime created;
    DosDateTime written;
    std::uint16_t accessDate = 0;
    std::uint32_t slot = 0;      // the short entry
    std::uint32_t firstSlot = 0; // the first long-name entry, or slot

    std::string shortName() const { return fatnames::displayShortName(shortRaw, ntFlags); }
    std::string name() const { return longName.empty() ? shortName() : longName; }
    bool isDirectory() const { return (attributes & FatDirectoryBit) != 0; }
    bool isDotEntry() const { return shortRaw[0] == '.'; }
};

class FatDirectory {
public:
    FatDirectory(BlockDevice& device, const FatGeometry& geometry, FatTable& fat);

    // Reads the folder that starts at cluster (0: the fixed root of FAT16).
    std::uint32_t load(std::uint32_t cluster);
    std::uint32_t cluster() const { return cluster_; }
    const std::vector<FatDirEntry>& entries() const { return entries_; }
    // The entry with this long or short name (case-insensitive), "." and ".." excluded.
    const FatDirEntry* find(const std::string& name) const;
    const FatDirEntry* atSlot(std::uint32_t slot) const;
    // Only "." and ".." (and deleted entries) left.
    bool empty() const;
    // The raw bytes of the folder (for change detection).
    const std::vector<std::uint8_t>& bytes() const { return data_; }

    // Adds an entry named name with the fields of entry (attributes, cluster, size, times);
    // chooses the 8.3 name and writes long-name entries as needed. entry receives its slots.
    std::uint32_t add(const std::string& name, FatDirEntry& entry);
    // Rewrites the short entry of entry.slot from entry's fields (name kept).
    std::uint32_t update(const FatDirEntry& entry);
    // Marks the entry and its long-name entries deleted.
    std::uint32_t remove(const FatDirEntry& entry);

    // A short entry's 32 bytes.
    static void encodeShort(const FatDirEntry& entry, std::uint8_t* out);

private:
    void parse();
    std::uint32_t writeSlots(std::uint32_t first, std::uint32_t count);
    std::uint32_t extend(std::uint32_t slotsNeeded);

    BlockDevice& device_;
    FatGeometry g_;
    FatTable& fat_;
    std::uint32_t cluster_ = 0;
    std::vector<std::uint32_t> chain_;
    std::vector<std::uint8_t> data_;
    std::vector<std::uint32_t> lbas_; // zone sector of each 512 bytes of data_
    std::uint32_t endSlot_ = 0;       // first slot of the free tail (a 00h entry), or slot count
    std::vector<FatDirEntry> entries_;
};

} // namespace platform
