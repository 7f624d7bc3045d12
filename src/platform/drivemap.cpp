/*
 * Builds the drive letter list. C: is always the prefix's drive_c, the map file's cdrom and
 * emulated lines come next, and removable or USB host disks take the free letters from D upward.
 * Every change to the map file happens under an exclusive flock on a companion ".lock" file: the
 * file is read again, changed, and replaced through a temporary file and rename. Reads of the map
 * and of the host's disks are cached in one shared object. installDriveMap attaches emulated and
 * real disks to ASPI slots and installs the resolvers that turn a letter into a volume target or a
 * device object.
 */
#include "platform/drivemap.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "emulator/emulateddrive.h"
#include "platform/aspiservice.h"
#include "platform/devicebindings.h"
#include "platform/diskvolumedevice.h"
#include "platform/drives.h"
#include "platform/emulatedendpoint.h"
#include "platform/emulatedmount.h"
#include "platform/filestamp.h"
#include "platform/lasterror.h"
#include "platform/mountinfo.h"
#include "platform/passthroughdevice.h"
#include "platform/sgioendpoint.h"
#include "platform/volumes.h"

namespace platform {

namespace {

// The cast to unsigned char keeps negative char values out of toupper.
char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Either case from C to Z passes, so A and B are never valid.
bool validLetter(char c) {
    c = upper(c);
    return c >= 'C' && c <= 'Z';
}

// "disk" is written only into signatures: kindFromName does not accept it, so real disks never
// come from the map file.
const char* kindName(DriveKind kind) {
    switch (kind) {
    case DriveKind::Fixed:
        return "fixed";
    case DriveKind::CdRom:
        return "cdrom";
    case DriveKind::Emulated:
        return "emulated";
    case DriveKind::RealDisk:
        return "disk";
    }
    return "?";
}

// "fixed" is accepted here, but parseMap then drops such lines.
bool kindFromName(const std::string& name, DriveKind& kind) {
    if (name == "cdrom") {
        kind = DriveKind::CdRom;
    } else if (name == "emulated") {
        kind = DriveKind::Emulated;
    } else if (name == "fixed") {
        kind = DriveKind::Fixed;
    } else {
        return false;
    }
    return true;
}

// A missing or unreadable file gives an empty string, and so an empty map.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A string made only of whitespace becomes empty.
std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) {
        return {};
    }
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The file's lines "X: kind target"; unreadable lines are skipped, C: is always drive_c.
std::vector<DriveMapEntry> parseMap(const std::string& text) {
    std::vector<DriveMapEntry> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // A line needs "X: " and at least one more character. C: lines are skipped because
        // entries() always adds C: itself.
        if (line.size() < 4 || line[1] != ':' || line[2] != ' ' || !validLetter(line[0]) ||
            upper(line[0]) == 'C') {
            continue;
        }
        std::string rest = trim(line.substr(3));
        // Kind and target split at the first space, so a target may itself contain spaces. For
        // example, "E: cdrom /media/my disc" gives letter E, kind cdrom and target "/media/my
        // disc".
        std::size_t space = rest.find(' ');
        if (space == std::string::npos) {
            continue;
        }
        DriveMapEntry e;
        e.letter = upper(line[0]);
        if (!kindFromName(rest.substr(0, space), e.kind) || e.kind == DriveKind::Fixed) {
            continue;
        }
        e.target = trim(rest.substr(space + 1));
        // When a letter repeats, the earliest line wins and later ones are dropped.
        if (e.target.empty() || std::any_of(out.begin(), out.end(),
                                            [&](const auto& o) { return o.letter == e.letter; })) {
            continue;
        }
        out.push_back(e);
    }
    return out;
}

// Only cdrom and emulated entries are written, which matches what parseMap keeps.
std::string formatMap(const std::vector<DriveMapEntry>& entries) {
    std::string text = "# Zentrik drive map: letter, kind (cdrom, emulated), target.\n";
    for (const auto& e : entries) {
        if (e.kind == DriveKind::CdRom || e.kind == DriveKind::Emulated) {
            text += std::string(1, e.letter) + ": " + kindName(e.kind) + " " + e.target + "\n";
        }
    }
    return text;
}

// Writing a temporary beside the file and renaming it means readers see the old or the new file
// whole. It also gives a new inode, which mappedEntries uses to notice the change.
bool writeAtomically(const std::string& path, const std::string& text, std::string& error) {
    std::string temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              ::fsync(fd) == 0;
    // close is checked even after a failed write, but its result cannot make a failure succeed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Holds the map file's lock while the map is read, changed and written.
class MapLock {
public:
    // The prefix folder is created so the lock file can be created. The lock then waits without
    // limit for the exclusive lock, retrying when a signal interrupts; if open fails, held() stays
    // false.
    MapLock() {
        ::mkdir(prefixFolder().c_str(), 0755);
        fd_ = ::open((DriveMap::filePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    // Closing the descriptor ends the flock.
    ~MapLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// When realpath fails, for example on a missing path, the given path is kept unchanged.
std::string absolute(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    return path;
}

// Returns the first letter from D to Z that no entry uses, or 0 when all are taken; C is never
// returned.
char firstFreeLetter(const std::vector<DriveMapEntry>& taken) {
    for (char c = 'D'; c <= 'Z'; ++c) {
        if (std::none_of(taken.begin(), taken.end(),
                         [&](const auto& e) { return e.letter == c; })) {
            return c;
        }
    }
    return 0;
}

// The map is re-read under the lock so that a change made meanwhile by another process is not
// lost. A letter of 0 means the first free one is picked.
char addEntry(DriveMapEntry entry, std::string& error) {
    MapLock lock;
    if (!lock.held()) {
        error = "cannot lock the drive map";
        return 0;
    }
    auto mapped = parseMap(readFile(DriveMap::filePath()));
    std::vector<DriveMapEntry> taken = mapped;
    // C is put into the taken list because validLetter admits it, so an explicit 'C' fails as
    // already in use.
    taken.push_back({'C', DriveKind::Fixed, {}, {}});
    if (entry.letter == 0) {
        entry.letter = firstFreeLetter(taken);
        if (entry.letter == 0) {
            error = "no drive letter is free";
            return 0;
        }
    } else if (!validLetter(entry.letter)) {
        error = "the drive letter must be one of D to Z";
        return 0;
    } else {
        entry.letter = upper(entry.letter);
        if (std::any_of(taken.begin(), taken.end(),
                        [&](const auto& e) { return e.letter == entry.letter; })) {
            error = std::string("drive ") + entry.letter + ": is already in use";
            return 0;
        }
    }
    // The same kind and target cannot be mapped twice under two letters.
    for (const auto& e : mapped) {
        if (e.kind == entry.kind && e.target == entry.target) {
            error = entry.target + " is already drive " + std::string(1, e.letter) + ":";
            return 0;
        }
    }
    mapped.push_back(entry);
    std::sort(mapped.begin(), mapped.end(),
              [](const auto& a, const auto& b) { return a.letter < b.letter; });
    // Returns the letter that was written, or 0 with `error` set.
    return writeAtomically(DriveMap::filePath(), formatMap(mapped), error) ? entry.letter : 0;
}

// sysfs values end in a newline, which trim removes.
std::string readLine(const std::string& path) {
    return trim(readFile(path));
}

// Letters are asked about one by one (26 for the list of letters), so what was read last is
// kept: the map file until it changes (it is always replaced, so a change gives a new file), the
// host's disks for a moment.
struct MapCache {
    // One mutex guards both the map cache and the disk scan cache.
    std::mutex mutex;
    std::string path;
    // The stat of the map file when it was last parsed.
    struct stat seen {};
    bool present = false;
    std::vector<DriveMapEntry> mapped;
    std::string sysBlock;
    // When the host's disks were last scanned, which the one-second reuse is measured against.
    std::chrono::steady_clock::time_point scanned;
    bool scannedOnce = false;
    std::vector<HostDisk> disks;
};

MapCache& mapCache() {
    static MapCache* cache = new MapCache; // never destroyed: used by workers at exit
    return *cache;
}

// The file is stat'ed before the lock is taken. It is parsed again when the path, its presence,
// inode, device, size or modification time differ from what was seen, and each call returns a
// copy.
std::vector<DriveMapEntry> mappedEntries() {
    const std::string path = DriveMap::filePath();
    struct stat st {};
    const bool present = ::stat(path.c_str(), &st) == 0;
    MapCache& c = mapCache();
    std::lock_guard lock(c.mutex);
    if (c.path != path || c.present != present ||
        (present && (st.st_ino != c.seen.st_ino || st.st_dev != c.seen.st_dev ||
                     st.st_size != c.seen.st_size || st.st_mtim.tv_sec != c.seen.st_mtim.tv_sec ||
                     st.st_mtim.tv_nsec != c.seen.st_mtim.tv_nsec))) {
        c.mapped = present ? parseMap(readFile(path)) : std::vector<DriveMapEntry>{};
        c.path = path;
        c.present = present;
        c.seen = st;
    }
    return c.mapped;
}

std::vector<HostDisk> recentHostDisks() {
    const char* env = std::getenv("ZENTRIK_SYS_BLOCK");
    const std::string sysBlock = env ? env : "";
    const auto now = std::chrono::steady_clock::now();
    MapCache& c = mapCache();
    std::lock_guard lock(c.mutex);
    // A change of ZENTRIK_SYS_BLOCK forces a rescan at once; otherwise a scan is reused for one
    // second.
    if (!c.scannedOnce || c.sysBlock != sysBlock || now - c.scanned > std::chrono::seconds(1)) {
        c.disks = scanHostDisks();
        c.sysBlock = sysBlock;
        c.scanned = now;
        c.scannedOnce = true;
    }
    return c.disks;
}

} // namespace

// An empty sysBlock falls back to ZENTRIK_SYS_BLOCK, and an empty variable counts as unset and
// gives /sys/block.
std::vector<HostDisk> scanHostDisks(const std::string& sysBlockIn, const std::string& mountsIn) {
    std::string sysBlock = sysBlockIn;
    if (sysBlock.empty()) {
        const char* env = std::getenv("ZENTRIK_SYS_BLOCK");
        sysBlock = env && *env ? env : "/sys/block";
    }
    const std::string& mounts = mountsIn;
    std::vector<HostDisk> disks;
    DIR* dir = ::opendir(sysBlock.c_str());
    if (dir == nullptr) {
        return disks;
    }
    while (dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        // Skips "." and ".." and any other name starting with a dot.
        if (name.empty() || name[0] == '.') {
            continue;
        }
        // Only disks that can be USB drives: not loop, RAM, optical, RAID or mapper devices.
        static const char* skipped[] = {"loop", "ram", "zram", "sr", "md", "dm-", "nbd", "fd"};
        // rfind(p, 0) == 0 is a prefix test: "sr0" and "loop3" are skipped, "sda" is kept.
        if (std::any_of(std::begin(skipped), std::end(skipped),
                        [&](const char* p) { return name.rfind(p, 0) == 0; })) {
            continue;
        }
        std::string base = sysBlock + "/" + name;
        bool removable = readLine(base + "/removable") == "1";
        char link[PATH_MAX];
        // The sysfs entry is a link into the device tree, and "/usb" anywhere in it marks a USB
        // disk. One byte is kept back because readlink does not terminate the text.
        ssize_t n = ::readlink(base.c_str(), link, sizeof link - 1);
        std::string devicePath = n > 0 ? std::string(link, static_cast<std::size_t>(n)) : "";
        bool usb = devicePath.find("/usb") != std::string::npos;
        std::string size = readLine(base + "/size");
        if ((!removable && !usb) || size.empty() || size == "0") {
            continue; // a fixed disk, or a card reader without a card
        }
        disks.push_back({name, "/dev/" + name, {}});
    }
    ::closedir(dir);
    // Sorting by name keeps letter assignment in a stable order, with sda before sdb.
    std::sort(disks.begin(), disks.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    // Mounted where? The zone's partition, whatever its number, or the disk itself.
    for (auto& disk : disks) {
        disk.mountPoint = zoneMountPoint(disk.name, sysBlock, mounts);
    }
    return disks;
}

std::string DriveMap::filePath() {
    return prefixFolder() + "/drives";
}

// Real disks take letters left free by C: and the map. For example, with "E: cdrom" in the map and
// disks sda and sdb, the result is C drive_c, D sda, E cdrom and F sdb. A disk's letter therefore
// shifts when the map or the set of disks changes.
std::vector<DriveMapEntry> DriveMap::entries() {
    std::vector<DriveMapEntry> out;
    out.push_back({'C', DriveKind::Fixed, prefixFolder() + "/drive_c", {}});
    for (auto& e : mappedEntries()) {
        out.push_back(e);
    }
    std::vector<DriveMapEntry> taken = out;
    for (const HostDisk& disk : recentHostDisks()) {
        char letter = firstFreeLetter(taken);
        if (letter == 0) {
            // Once D to Z are used up, the remaining disks get no letter.
            break;
        }
        DriveMapEntry e{letter, DriveKind::RealDisk, disk.node, disk.mountPoint};
        taken.push_back(e);
        out.push_back(e);
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.letter < b.letter; });
    return out;
}

// Each lookup builds the whole list, through the caches, and compares letters without regard to
// case.
std::optional<DriveMapEntry> DriveMap::find(char letter) {
    letter = upper(letter);
    for (auto& e : entries()) {
        if (e.letter == letter) {
            return e;
        }
    }
    return std::nullopt;
}

// The absolute path is stored so that the entry works from any working directory. The drive is
// power-cycled before it is added, so a failed add still leaves it power-cycled.
char DriveMap::plugEmulated(const std::string& imagePath, char letter, std::string& error) {
    std::string path = absolute(imagePath);
    if (!emulator::EmulatedDrive::exists(path)) {
        error =
            imagePath + " is not an emulated drive (create it with 'zentrikctl emulate create')";
        return 0;
    }
    // A drive plugged in starts its session afresh: logged off, retries forgotten, on line.
    emulator::EmulatedDrive drive(path);
    if (!drive.powerCycle(error)) {
        return 0;
    }
    return addEntry({letter, DriveKind::Emulated, path, {}}, error);
}

char DriveMap::mapCdRom(const std::string& folder, char letter, std::string& error) {
    struct stat st {};
    // Only an existing directory can back a CD-ROM letter.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = folder + " is not a folder";
        return 0;
    }
    return addEntry({letter, DriveKind::CdRom, absolute(folder), {}}, error);
}

bool DriveMap::unplug(char letter, std::string& error) {
    // A drive unplugged ends its FUSE mount first, as the system unmounts a disk pulled out.
    if (auto entry = find(letter); entry && entry->kind == DriveKind::Emulated) {
        std::string why;
        if (!unmountEmulatedImage(entry->target, why)) {
            error = std::string("drive ") + entry->letter + ": could not be unmounted: " + why;
            return false;
        }
    }
    MapLock lock;
    if (!lock.held()) {
        error = "cannot lock the drive map";
        return false;
    }
    letter = upper(letter);
    auto mapped = parseMap(readFile(filePath()));
    auto it = std::find_if(mapped.begin(), mapped.end(),
                           [&](const auto& e) { return e.letter == letter; });
    if (it == mapped.end()) {
        error = std::string("drive ") + letter + ": is not in the drive map";
        return false;
    }
    DriveMapEntry removed = *it;
    mapped.erase(it);
    if (!writeAtomically(filePath(), formatMap(mapped), error)) {
        return false;
    }
    // The power cycle happens after the entry is gone, and its errors are ignored.
    if (removed.kind == DriveKind::Emulated && emulator::EmulatedDrive::exists(removed.target)) {
        std::string ignored;
        emulator::EmulatedDrive(removed.target).powerCycle(ignored);
    }
    return true;
}

// Any change of a letter, kind, target or mount point changes this string, so comparing two
// signatures detects a changed drive list.
std::string DriveMap::signature() {
    std::string s;
    for (const auto& e : entries()) {
        s += std::string(1, e.letter) + kindName(e.kind) + e.target + "|" + e.mountPoint + "\n";
    }
    return s;
}

void attachDriveMapToAspi() {
    // What this process attached last time, so that drives unplugged since are detached.
    static std::mutex mutex;
    // How many slots the previous call filled.
    static int attached = 0;
    std::lock_guard lock(mutex);
    int n = 0;
    for (const auto& e : DriveMap::entries()) {
        if (e.kind != DriveKind::Emulated && e.kind != DriveKind::RealDisk) {
            continue;
        }
        // Slot n is adapter n / 8, target n % 8, LUN 0: the tenth device, n = 9, is adapter 1,
        // target 1.
        if (n >= 32) {
            break; // four adapters of eight targets
        }
        std::shared_ptr<ScsiEndpoint> endpoint;
        if (e.kind == DriveKind::Emulated) {
            endpoint = std::make_shared<EmulatedEndpoint>(e.target);
        } else {
            int fd = ::open(e.target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) {
                endpoint = std::make_shared<SgIoEndpoint>(fd);
            }
        }
        // A real disk whose node cannot be opened is attached with a null endpoint and still uses
        // up its slot, so the later drives keep their numbers.
        aspi::attachDevice(static_cast<std::uint8_t>(n / 8), static_cast<std::uint8_t>(n % 8), 0,
                           std::move(endpoint));
        ++n;
    }
    // Slots filled last time but not now are detached with a null endpoint.
    for (int i = n; i < attached; ++i) {
        aspi::attachDevice(static_cast<std::uint8_t>(i / 8), static_cast<std::uint8_t>(i % 8), 0,
                           nullptr);
    }
    attached = n;
}

void installDriveMap() {
    attachDriveMapToAspi();
    // An unknown letter gives a default VolumeTarget.
    setVolumeResolver([](char letter) {
        VolumeTarget target;
        auto entry = DriveMap::find(letter);
        if (!entry) {
            return target;
        }
        switch (entry->kind) {
        case DriveKind::Fixed:
        case DriveKind::CdRom:
            target.kind = VolumeTarget::Kind::HostFolder;
            target.hostPath = entry->target;
            target.driveType = entry->kind == DriveKind::Fixed ? DRIVE_FIXED : DRIVE_CDROM;
            break;
        case DriveKind::Emulated: {
            target.kind = VolumeTarget::Kind::Device;
            std::string image = entry->target;
            // The endpoint is made on each open, and it is null once the image no longer exists.
            target.openEndpoint = [image]() -> std::shared_ptr<ScsiEndpoint> {
                if (!emulator::EmulatedDrive::exists(image)) {
                    return nullptr;
                }
                return std::make_shared<EmulatedEndpoint>(image);
            };
            // Every change the drive makes reaches its image or its state file, and so does a
            // program writing the image directly.
            target.changeStamp = [image]() {
                return quietFileStamp({image, emulator::StateStore(image).statePath()});
            };
            target.driveType = DRIVE_REMOVABLE;
            break;
        }
        case DriveKind::RealDisk:
            target.driveType = DRIVE_REMOVABLE;
            // A mounted real disk is served as the host folder; an unmounted one is served as a
            // raw device through an SG_IO endpoint.
            if (!entry->mountPoint.empty()) {
                // The host's own file system driver has it: use its mount point.
                target.kind = VolumeTarget::Kind::HostFolder;
                target.hostPath = entry->mountPoint;
            } else {
                target.kind = VolumeTarget::Kind::Device;
                std::string node = entry->target;
                target.openEndpoint = [node]() -> std::shared_ptr<ScsiEndpoint> {
                    int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
                    if (fd < 0) {
                        return nullptr;
                    }
                    return std::make_shared<SgIoEndpoint>(fd);
                };
            }
            break;
        }
        return target;
    });
    setDeviceResolver([](char letter) -> std::shared_ptr<DeviceObject> {
        auto entry = DriveMap::find(letter);
        // Only emulated and real disks have device objects.
        if (!entry || (entry->kind != DriveKind::Emulated && entry->kind != DriveKind::RealDisk)) {
            setLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        std::shared_ptr<ScsiEndpoint> endpoint;
        if (entry->kind == DriveKind::Emulated) {
            if (!emulator::EmulatedDrive::exists(entry->target)) {
                setLastError(ERROR_FILE_NOT_FOUND);
                return nullptr;
            }
            endpoint = std::make_shared<EmulatedEndpoint>(entry->target);
        } else {
            int fd = ::open(entry->target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) {
                // errno is read before setLastError runs: a permission error gives access denied,
                // and anything else gives file not found.
                setLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED
                                                               : ERROR_FILE_NOT_FOUND);
                return nullptr;
            }
            endpoint = std::make_shared<SgIoEndpoint>(fd);
        }
        // Layering goes pass-through, then the volume device, then, for real disks only, the disk
        // volume device that turns the volume lock into the exclusive claim.
        auto device = std::make_shared<PassThroughDevice>(std::move(endpoint),
                                                          std::string(1, entry->letter) + ":");
        auto volume = makeVolumeDevice(entry->letter, std::move(device));
        // A real disk's volume lock is also the system's exclusive claim of the disk.
        return entry->kind == DriveKind::RealDisk
                   ? makeDiskVolumeDevice(entry->target, std::move(volume))
                   : volume;
    });
}

} // namespace platform
