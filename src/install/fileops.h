#pragma once
// The file calls the install procedures make, on Windows paths of any letter, with the Windows
// results they branch on (the last error is set on failure). This is the procedures' one way to
// files; it carries their calls to the layer's file API.
#include <cstdint>
#include <string>
#include <vector>

namespace install::files {

inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct FindEntry {
    std::string name;
    std::uint32_t attributes = 0;
    std::uint32_t sizeLow = 0; // low 32 bits of the size; 0 for folders
};

// CopyFile: with failIfExists an existing target gives ERROR_FILE_EXISTS. A file copied onto
// itself fails (ERROR_SHARING_VIOLATION). The copy keeps the source's attributes.
bool copyFile(const std::string& from, const std::string& to, bool failIfExists);
std::uint32_t getFileAttributes(const std::string& path);
bool setFileAttributes(const std::string& path, std::uint32_t attributes);
// ERROR_ALREADY_EXISTS when it is there, ERROR_PATH_NOT_FOUND without its parent.
bool createDirectory(const std::string& path);
bool deleteFile(const std::string& path);
// Only an empty folder (ERROR_DIR_NOT_EMPTY otherwise).
bool removeDirectory(const std::string& path);
// FindFirstFile/FindNextFile of "<folder>\*": every entry in the order the listing gives them;
// a folder other than a drive's root lists "." and ".." first. False when nothing is found.
bool findFiles(const std::string& pattern, std::vector<FindEntry>& entries);
// CreateFile for reading of an existing file, closed at once.
bool opensForReading(const std::string& path);
// CreateFile open-always with the given attributes for a new file; an existing one is kept.
bool openAlways(const std::string& path, std::uint32_t attributes);
// CreateFile create-always and one write of `bytes`.
bool writeNewFile(const std::string& path, const std::string& bytes);
// GetLogicalDrives and GetDriveType.
std::uint32_t logicalDrives();
unsigned driveType(const std::string& root);

} // namespace install::files
