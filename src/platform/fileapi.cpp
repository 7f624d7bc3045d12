/*
 * Implements Windows-style file calls (open, read and write, copy, delete, attributes, folders,
 * find listings, free space, drive types) over one volume backend per drive letter. Each call
 * parses the text into a letter and components, resolves the letter to a host folder or a device
 * backend, and reports through setLastError, returning false, nullptr or INVALID_FILE_ATTRIBUTES
 * on failure. Every successful change bumps a per-letter counter that volumeChangeCount exposes to
 * watchers. A File handle carries its letter, access mask, position and, on removable drives, a
 * VolumeUse hold for its whole life. A replaceable clock behind a mutex supplies file times.
 */
#include "platform/fileapi.h"

#include <array>
#include <atomic>
#include <mutex>

#include "platform/drives.h"
#include "platform/fileapibackend.h"
#include "platform/fileapipath.h"
#include "platform/lasterror.h"
#include "platform/volumes.h"

namespace platform {

namespace {

// Bytes moved per round in copyFile: a 150 KiB file takes three rounds (64, 64 and 22 KiB), and
// then a zero-byte read ends the loop.
constexpr std::uint32_t CopyChunk = 64 * 1024;
// Only these bits ever reach a backend from caller input; FILE_ATTRIBUTE_DIRECTORY or
// FILE_ATTRIBUTE_NORMAL passed in are dropped.
constexpr std::uint32_t KeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// One counter per letter, indexed by letter - 'A'; atomic so handles on different threads can
// count changes without a lock.
std::array<std::atomic<std::uint64_t>, 26> changeCounts{};

std::mutex clockMutex;
// Empty means real time; guarded by clockMutex.
std::function<std::time_t()> fileClock;

void bump(char letter) {
    // Anything but an uppercase letter is ignored, so no counter changes for it.
    if (letter >= 'A' && letter <= 'Z')
        ++changeCounts[static_cast<std::size_t>(letter - 'A')];
}

// Lets callers write `return fail(e)` and leave the error for getLastError.
bool fail(std::uint32_t error) {
    setLastError(error);
    return false;
}

// The path's letter and components, and the backend behind the letter.
std::uint32_t open(const std::string& text, WindowsPath& path,
                   std::unique_ptr<VolumeBackend>& backend) {
    // A parse error is returned before any backend is opened.
    if (auto e = parseWindowsPath(text, path))
        return e;
    return openVolumeBackend(path.letter, backend);
}

// Windows shows FILE_ATTRIBUTE_NORMAL for a file with no other attribute.
std::uint32_t shown(std::uint32_t attributes) {
    // Attributes 0 become FILE_ATTRIBUTE_NORMAL; 0x20 (archive) stays 0x20.
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

} // namespace

std::time_t fileClockNow() {
    std::lock_guard lock(clockMutex);
    // The lock is held while the installed clock runs, so that clock must not call setFileClock:
    // std::mutex is not recursive and the thread would block on itself.
    return fileClock ? fileClock() : std::time(nullptr);
}

void setFileClock(std::function<std::time_t()> clock) {
    std::lock_guard lock(clockMutex);
    // An empty function restores the real-time fallback.
    fileClock = std::move(clock);
}

std::uint64_t volumeChangeCount(char letter) {
    // Lowercase is folded, so 'c' and 'C' read the same counter; any other character returns 0,
    // the same as a letter never changed.
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return 0;
    return changeCounts[static_cast<std::size_t>(letter - 'A')].load();
}

std::uint32_t openVolumeBackend(char letter, std::unique_ptr<VolumeBackend>& out) {
    VolumeTarget target = resolveVolume(letter);
    switch (target.kind) {
    case VolumeTarget::Kind::HostFolder:
        out = makeHostBackend(target.hostPath);
        return ERROR_SUCCESS;
    case VolumeTarget::Kind::Device:
        // Device letters get the FAT backend, which may still fail to mount and return its own
        // error.
        return openFatBackend(letter, target, out);
    case VolumeTarget::Kind::None:
        // A program started from outside the prefix names its own files with Z: paths (the
        // host's root, as windowsPathOf gives them); they must open as well, unless the drive
        // map gives Z: to something else.
        if (letter == 'Z' || letter == 'z') {
            // Z: falls back to the host root only when the drive map resolves it to nothing.
            out = makeHostBackend("/");
            return ERROR_SUCCESS;
        }
        break;
    }
    // Reached only for unmapped letters other than Z.
    return ERROR_PATH_NOT_FOUND;
}

// --- File ---------------------------------------------------------------------------------

bool File::read(void* buffer, std::uint32_t length, std::uint32_t* got) {
    std::uint32_t n = 0;
    // Cleared first so a failed call leaves *got at 0.
    if (got)
        *got = 0;
    if (!(access_ & GENERIC_READ))
        return fail(ERROR_ACCESS_DENIED);
    if (auto e = readAt(pointer_, buffer, length, n))
        return fail(e);
    // The pointer moves by what was actually read, which can be less than length; copyFile relies
    // on a zero count to stop.
    pointer_ += n;
    if (got)
        *got = n;
    setLastError(ERROR_SUCCESS);
    return true;
}

bool File::write(const void* buffer, std::uint32_t length, std::uint32_t* written) {
    if (written)
        *written = 0;
    if (!(access_ & GENERIC_WRITE))
        return fail(ERROR_ACCESS_DENIED);
    if (auto e = writeAt(pointer_, buffer, length))
        return fail(e);
    // writeAt reports no count, so success is taken as the whole length written.
    pointer_ += length;
    if (written)
        *written = length;
    // A zero-length write succeeds without counting as a change.
    if (length > 0)
        bump(letter_);
    setLastError(ERROR_SUCCESS);
    return true;
}

bool File::setPointer(std::uint64_t position) {
    // Any position is accepted, even past the end; the last error is left as it was.
    pointer_ = position;
    return true;
}

std::uint64_t File::size() {
    return currentSize();
}

bool File::setEndOfFile() {
    if (!(access_ & GENERIC_WRITE))
        return fail(ERROR_ACCESS_DENIED);
    // Extends or cuts the file at the current pointer; the pointer itself stays where it is.
    if (auto e = resize(pointer_))
        return fail(e);
    bump(letter_);
    setLastError(ERROR_SUCCESS);
    return true;
}

// --- Opening --------------------------------------------------------------------------------

std::unique_ptr<File> openFile(const std::string& text, std::uint32_t access,
                               std::uint32_t disposition, std::uint32_t attributes) {
    WindowsPath path;
    std::unique_ptr<VolumeBackend> backend;
    if (auto e = open(text, path, backend)) {
        setLastError(e);
        return nullptr;
    }
    // TRUNCATE_EXISTING without write access is rejected up front, as is any disposition outside
    // CREATE_NEW..TRUNCATE_EXISTING.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only removable volumes are ever locked (around drive operations and eject).
    std::shared_ptr<VolumeUse> use;
    // The hold lives in the handle (moved in below) so the volume stays marked in use until the
    // File is destroyed.
    if (getDriveType(std::string(1, path.letter) + ":\\") == DRIVE_REMOVABLE) {
        use = std::make_shared<VolumeUse>(path.letter);
        if (!use->held()) {
            setLastError(ERROR_ACCESS_DENIED); // another handle holds the volume locked
            return nullptr;
        }
    }
    EntryInfo existing;
    auto e = backend->stat(path.components, existing);
    bool exists = e == ERROR_SUCCESS;
    // Only "not found" lets the open go on; any other lookup error is reported as it is.
    if (!exists && e != ERROR_FILE_NOT_FOUND) {
        setLastError(e);
        return nullptr;
    }
    std::unique_ptr<File> file;
    std::uint32_t result = ERROR_SUCCESS;
    if (exists) {
        bool replace = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
        // Checked in order: CREATE_NEW on an existing name, root or folder, read-only written or
        // replaced, then hidden or system under CREATE_ALWAYS. Existing 0x22 (hidden, archive)
        // with caller attributes 0x20 leaves 0x02 and is refused; passing 0x02 opens it.
        if (disposition == CREATE_NEW)
            result = ERROR_FILE_EXISTS;
        else if (path.components.empty() || (existing.attributes & FILE_ATTRIBUTE_DIRECTORY))
            result = ERROR_ACCESS_DENIED;
        else if ((existing.attributes & FILE_ATTRIBUTE_READONLY) &&
                 ((access & GENERIC_WRITE) || replace))
            result = ERROR_ACCESS_DENIED;
        else if (disposition == CREATE_ALWAYS &&
                 (existing.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) &
                  ~attributes))
            result = ERROR_ACCESS_DENIED; // a hidden or system file must be asked for as such
        else
            result = backend->openExisting(path.components, access, file);
        if (result == ERROR_SUCCESS && replace) {
            file->letter_ = path.letter;
            // Write access is widened only for the truncation and then set back, so a
            // CREATE_ALWAYS handle asked for read-only stays read-only.
            file->access_ |= GENERIC_WRITE;
            result = file->resize(0);
            file->access_ = access;
            if (result == ERROR_SUCCESS && disposition == CREATE_ALWAYS)
                result = backend->setAttributes(path.components, (attributes & KeptAttributes) |
                                                                     FILE_ATTRIBUTE_ARCHIVE);
            if (result == ERROR_SUCCESS)
                bump(path.letter);
        }
    } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        result = ERROR_FILE_NOT_FOUND;
    } else {
        result = backend->createNew(path.components, access, attributes & KeptAttributes, file);
        if (result == ERROR_SUCCESS)
            bump(path.letter);
    }
    if (result != ERROR_SUCCESS) {
        setLastError(result);
        return nullptr;
    }
    file->letter_ = path.letter;
    file->use_ = std::move(use);
    // As Windows does, CREATE_ALWAYS and OPEN_ALWAYS over an existing file succeed but leave
    // ERROR_ALREADY_EXISTS.
    setLastError(exists && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return file;
}

// --- Whole-file operations -----------------------------------------------------------------

bool copyFile(const std::string& from, const std::string& to, bool failIfExists) {
    // The source stays open for the whole copy, which also lets its identity be compared with the
    // target's.
    auto source = openFile(from, GENERIC_READ, OPEN_EXISTING);
    if (!source)
        return false;
    // A second lookup by path for the attributes; only the kept bits are copied.
    std::uint32_t sourceAttributes = getFileAttributes(from);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES)
        return false;
    sourceAttributes &= KeptAttributes;

    WindowsPath path;
    std::unique_ptr<VolumeBackend> backend;
    if (auto e = open(to, path, backend))
        return fail(e);
    EntryInfo existing;
    auto e = backend->stat(path.components, existing);
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
        return fail(e);
    bool exists = e == ERROR_SUCCESS;
    std::unique_ptr<File> target;
    if (exists) {
        if (failIfExists)
            return fail(ERROR_FILE_EXISTS);
        // An existing target is refused when it is the root, a folder or read-only, or when it is
        // hidden or system and the source lacks those bits.
        if (path.components.empty() || (existing.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (existing.attributes & FILE_ATTRIBUTE_READONLY) ||
            (existing.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) &
             ~sourceAttributes))
            return fail(ERROR_ACCESS_DENIED);
        if (auto err = backend->openExisting(path.components, GENERIC_WRITE, target))
            return fail(err);
        // Copying a file onto itself would truncate the source before any byte is read.
        if (target->identity() == source->identity())
            return fail(ERROR_SHARING_VIOLATION); // the file is open as the source
        target->letter_ = path.letter;
        // The old content is cut before copying, so a later failure that deletes the target loses
        // it.
        if (auto err = target->resize(0))
            return fail(err);
    } else {
        // Created writable; a read-only source makes a read-only copy once the data is in.
        if (auto err = backend->createNew(path.components, GENERIC_WRITE,
                                          sourceAttributes & ~FILE_ATTRIBUTE_READONLY, target))
            return fail(err);
        target->letter_ = path.letter;
    }
    // Counted once, before the data moves; the writes below count again through the target handle.
    bump(path.letter);

    std::vector<std::uint8_t> buffer(CopyChunk);
    std::uint32_t error = ERROR_SUCCESS;
    while (true) {
        std::uint32_t got = 0;
        if (!source->read(buffer.data(), CopyChunk, &got)) {
            error = getLastError();
            break;
        }
        if (got == 0)
            break;
        if (!target->write(buffer.data(), got, nullptr)) {
            error = getLastError();
            break;
        }
    }
    // The target is closed before its attributes change and before any delete.
    target.reset();
    if (error == ERROR_SUCCESS)
        error = backend->setAttributes(path.components, sourceAttributes | FILE_ATTRIBUTE_ARCHIVE);
    if (error != ERROR_SUCCESS) {
        // No half copy is left behind; the first error is the one reported.
        backend->deleteFile(path.components);
        return fail(error);
    }
    setLastError(ERROR_SUCCESS);
    return true;
}

namespace {

// One change to a volume's entries: resolves the path, applies `change` (which returns a Windows
// error), and counts the change for the volume's watchers.
template <typename Change> bool changeEntry(const std::string& text, Change change) {
    WindowsPath path;
    std::unique_ptr<VolumeBackend> backend;
    if (auto e = open(text, path, backend))
        return fail(e);
    // A nonzero return from change is reported; the counter moves only on success.
    if (auto e = change(*backend, path.components))
        return fail(e);
    bump(path.letter);
    setLastError(ERROR_SUCCESS);
    return true;
}

} // namespace

bool deleteFile(const std::string& text) {
    return changeEntry(text, [](VolumeBackend& backend, const PathComponents& components) {
        return backend.deleteFile(components);
    });
}

std::uint32_t getFileAttributes(const std::string& text) {
    WindowsPath path;
    std::unique_ptr<VolumeBackend> backend;
    EntryInfo info;
    std::uint32_t e = open(text, path, backend);
    if (e == ERROR_SUCCESS)
        e = backend->stat(path.components, info);
    if (e != ERROR_SUCCESS) {
        setLastError(e);
        return INVALID_FILE_ATTRIBUTES;
    }
    setLastError(ERROR_SUCCESS);
    return shown(info.attributes);
}

bool setFileAttributes(const std::string& text, std::uint32_t attributes) {
    return changeEntry(text,
                       [attributes](VolumeBackend& backend, const PathComponents& components) {
                           return backend.setAttributes(components, attributes & KeptAttributes);
                       });
}

bool createDirectory(const std::string& text) {
    return changeEntry(text, [](VolumeBackend& backend, const PathComponents& components) {
        const std::uint32_t e = backend.createDirectory(components);
        // An existing folder is reported as ERROR_ALREADY_EXISTS, matching CreateDirectory.
        return e == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : e;
    });
}

bool removeDirectory(const std::string& text) {
    return changeEntry(text, [](VolumeBackend& backend, const PathComponents& components) {
        return backend.removeDirectory(components);
    });
}

// --- Listings --------------------------------------------------------------------------------

bool FindHandle::next(FindData& out) {
    if (next_ >= entries_.size())
        return fail(ERROR_NO_MORE_FILES);
    out = entries_[next_++];
    setLastError(ERROR_SUCCESS);
    return true;
}

std::unique_ptr<FindHandle> findFirstFile(const std::string& text, FindData& first) {
    // Split at the last separator: "C:\*.txt" gives folder "C:" and pattern "*.txt", and "C:" then
    // becomes "C:\" so the root opens.
    auto cut = text.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut);
    std::string pattern = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    if (folder.size() == 2 && folder[1] == ':')
        folder += '\\';
    WindowsPath path;
    std::unique_ptr<VolumeBackend> backend;
    // The folder is opened before the pattern is checked, so a bad folder reports its own error
    // even when the pattern is empty.
    if (auto e = open(folder, path, backend)) {
        setLastError(e);
        return nullptr;
    }
    if (pattern.empty()) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::vector<EntryInfo> entries;
    if (auto e = backend->list(path.components, entries)) {
        setLastError(e);
        return nullptr;
    }
    auto handle = std::make_unique<FindHandle>();
    for (const auto& entry : entries) {
        // An entry matches by its long name or its 8.3 name.
        if (!matchesPattern(pattern, entry.name) && !matchesPattern(pattern, entry.shortName))
            continue;
        FindData data;
        data.attributes = shown(entry.attributes);
        data.size = entry.size;
        data.name = entry.name;
        // Left empty when the short name equals the long name.
        data.alternateName = entry.shortName != entry.name ? entry.shortName : std::string();
        data.lastWriteTime = entry.lastWrite;
        handle->entries_.push_back(std::move(data));
    }
    // The first match is consumed here; no match at all gives ERROR_FILE_NOT_FOUND, not
    // ERROR_NO_MORE_FILES.
    if (!handle->next(first)) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return handle;
}

bool findNextFile(FindHandle& handle, FindData& out) {
    return handle.next(out);
}

// --- Volumes --------------------------------------------------------------------------------

bool getDiskFreeSpaceEx(const std::string& root, std::uint64_t* freeToCaller, std::uint64_t* total,
                        std::uint64_t* totalFree) {
    WindowsPath path;
    std::unique_ptr<VolumeBackend> backend;
    if (auto e = open(root, path, backend))
        return fail(e);
    SpaceInfo space;
    if (auto e = backend->space(space))
        return fail(e);
    // Done in 64 bits: 8 sectors of 512 bytes make 4096-byte clusters, and a million free clusters
    // is already 4 GB. The free space shown to the caller is the volume's whole free space.
    std::uint64_t clusterBytes =
        static_cast<std::uint64_t>(space.sectorsPerCluster) * space.bytesPerSector;
    if (freeToCaller)
        *freeToCaller = space.freeClusters * clusterBytes;
    if (total)
        *total = space.totalClusters * clusterBytes;
    if (totalFree)
        *totalFree = space.freeClusters * clusterBytes;
    setLastError(ERROR_SUCCESS);
    return true;
}

bool getDiskFreeSpace(const std::string& root, std::uint32_t* sectorsPerCluster,
                      std::uint32_t* bytesPerSector, std::uint32_t* freeClusters,
                      std::uint32_t* totalClusters) {
    WindowsPath path;
    std::unique_ptr<VolumeBackend> backend;
    if (auto e = open(root, path, backend))
        return fail(e);
    SpaceInfo space;
    if (auto e = backend->space(space))
        return fail(e);
    auto clamp = [](std::uint64_t v) {
        // Counts above 0xFFFFFFFF are reported as 0xFFFFFFFF.
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFFull));
    };
    if (sectorsPerCluster)
        *sectorsPerCluster = space.sectorsPerCluster;
    if (bytesPerSector)
        *bytesPerSector = space.bytesPerSector;
    if (freeClusters)
        *freeClusters = clamp(space.freeClusters);
    if (totalClusters)
        *totalClusters = clamp(space.totalClusters);
    setLastError(ERROR_SUCCESS);
    return true;
}

unsigned getDriveType(const std::string& root) {
    // Only the colon is checked, so "C:" and "C:\" both resolve drive C.
    if (root.size() < 2 || root[1] != ':')
        return DRIVE_NO_ROOT_DIR;
    VolumeTarget target = resolveVolume(root[0]);
    // An unmapped letter reports DRIVE_NO_ROOT_DIR; this holds for Z: as well, though
    // openVolumeBackend serves it from the host root.
    return target.kind == VolumeTarget::Kind::None ? DRIVE_NO_ROOT_DIR : target.driveType;
}

std::uint32_t getLogicalDrives() {
    std::uint32_t mask = 0;
    // Bit 0 stands for A and bit 25 for Z: drives C and Z give 0x4 | 0x2000000 = 0x2000004.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (resolveVolume(letter).kind != VolumeTarget::Kind::None)
            mask |= 1u << (letter - 'A');
    return mask;
}

} // namespace platform
