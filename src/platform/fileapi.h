#pragma once
// The one file API of the program: Windows paths ("E:\freeDos\KERNEL.SYS") with Windows results,
// routed by drive letter (see volumes.h) to a folder on the host or to the FAT volume of an
// emulated drive. Names match case-insensitively on both. Failures return false, nullptr or
// INVALID_FILE_ATTRIBUTES and set the last error (lasterror.h).
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class VolumeUse;

inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

inline constexpr std::uint32_t GENERIC_READ = 0x80000000;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000;

inline constexpr std::uint32_t CREATE_NEW = 1;
inline constexpr std::uint32_t CREATE_ALWAYS = 2;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t OPEN_ALWAYS = 4;
inline constexpr std::uint32_t TRUNCATE_EXISTING = 5;

// An open file. Reads and writes move the file pointer.
class File {
public:
    virtual ~File() = default;
    bool read(void* buffer, std::uint32_t length, std::uint32_t* got);
    // ERROR_ACCESS_DENIED without GENERIC_WRITE; ERROR_DISK_FULL with nothing written.
    bool write(const void* buffer, std::uint32_t length, std::uint32_t* written);
    bool setPointer(std::uint64_t position);
    std::uint64_t pointer() const { return pointer_; }
    std::uint64_t size();
    // Cuts or extends the file to the pointer.
    bool setEndOfFile();
    // Names the underlying file: equal for two opens of the same file.
    virtual std::string identity() const = 0;

protected:
    explicit File(std::uint32_t access) : access_(access) {}
    virtual std::uint32_t readAt(std::uint64_t offset, void* buffer, std::uint32_t length,
                                 std::uint32_t& got) = 0;
    virtual std::uint32_t writeAt(std::uint64_t offset, const void* buffer,
                                  std::uint32_t length) = 0;
    virtual std::uint32_t resize(std::uint64_t size) = 0;
    virtual std::uint64_t currentSize() = 0;

private:
    std::uint32_t access_;
    std::uint64_t pointer_ = 0;
    char letter_ = 0; // whose change count writes advance
    // Held while the file is open, so that the volume cannot be locked under it.
    std::shared_ptr<VolumeUse> use_;
    friend std::unique_ptr<File> openFile(const std::string&, std::uint32_t, std::uint32_t,
                                          std::uint32_t);
    friend bool copyFile(const std::string&, const std::string&, bool);
};

// Opens or creates a file. A file on a locked volume cannot be opened (ERROR_ACCESS_DENIED), and
// while it is open the volume cannot be locked. On success with CREATE_ALWAYS or OPEN_ALWAYS over
// an existing file the last error is ERROR_ALREADY_EXISTS, else ERROR_SUCCESS. An existing
// read-only file cannot be opened for writing; CREATE_ALWAYS over a hidden or system file needs
// those attributes asked for (ERROR_ACCESS_DENIED), as on Windows.
std::unique_ptr<File> openFile(const std::string& path, std::uint32_t access,
                               std::uint32_t disposition,
                               std::uint32_t attributes = FILE_ATTRIBUTE_NORMAL);

// Copies a file with its attributes. failIfExists: ERROR_FILE_EXISTS when the target is there.
// A read-only, hidden or system target is not replaced (ERROR_ACCESS_DENIED); copying a file onto
// itself fails (ERROR_SHARING_VIOLATION). A failed copy leaves no partial new file behind.
bool copyFile(const std::string& from, const std::string& to, bool failIfExists);
bool deleteFile(const std::string& path);
std::uint32_t getFileAttributes(const std::string& path);
// FILE_ATTRIBUTE_NORMAL alone clears everything; it is ignored next to other bits.
bool setFileAttributes(const std::string& path, std::uint32_t attributes);
// ERROR_ALREADY_EXISTS when a file or folder of that name is there.
bool createDirectory(const std::string& path);
// Only an empty folder: ERROR_DIR_NOT_EMPTY otherwise.
bool removeDirectory(const std::string& path);

struct FindData {
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    std::string name;          // the long name
    std::string alternateName; // the 8.3 name when it differs from name, else empty
    std::time_t lastWriteTime = 0;
};

class FindHandle {
public:
    bool next(FindData& out);

private:
    std::vector<FindData> entries_;
    std::size_t next_ = 0;
    friend std::unique_ptr<FindHandle> findFirstFile(const std::string&, FindData&);
};

// Lists "folder\pattern" ('*' and '?' in the last component). A sub-folder lists "." and ".."
// first, as Windows does; a drive's root has neither. nullptr with ERROR_FILE_NOT_FOUND when
// nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing.
std::unique_ptr<FindHandle> findFirstFile(const std::string& pattern, FindData& first);
// false with ERROR_NO_MORE_FILES at the end.
bool findNextFile(FindHandle& handle, FindData& out);

// Free and total bytes of the volume holding root ("E:\"); freeToCaller equals totalFree.
bool getDiskFreeSpaceEx(const std::string& root, std::uint64_t* freeToCaller, std::uint64_t* total,
                        std::uint64_t* totalFree);
// The older form with cluster counts (clamped to 32 bits).
bool getDiskFreeSpace(const std::string& root, std::uint32_t* sectorsPerCluster,
                      std::uint32_t* bytesPerSector, std::uint32_t* freeClusters,
                      std::uint32_t* totalClusters);
// DRIVE_* of volumes.h for "E:\"; DRIVE_NO_ROOT_DIR for a letter with nothing behind it.
unsigned getDriveType(const std::string& root);
// Bit n set when letter 'A' + n has something behind it.
std::uint32_t getLogicalDrives();

// Counts changes made through this API on a letter (files and folders created, written,
// deleted, given new attributes).
std::uint64_t volumeChangeCount(char letter);

// The clock that stamps files written on drive volumes (local time). Empty: the system clock.
void setFileClock(std::function<std::time_t()> clock);

} // namespace platform
