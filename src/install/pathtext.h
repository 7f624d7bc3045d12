#pragma once
// Path texts as the install procedures build them. The file name of a path is its last
// component; its folder is the path without the file name, trailing backslash kept. Buffers of
// the Windows calls are 260 bytes, so a path text fits when it has at most 259 characters.
#include <cstddef>
#include <string>

namespace install {

inline constexpr std::size_t kMaxPath = 260;

std::string fileNameOf(const std::string& path);
std::string folderOf(const std::string& path);

// Removes from the end of `text` every character that occurs in `set`, stopping at the first
// that does not ("Sample.exe" trimmed of ".exe" is "Sampl").
std::string trimRight(const std::string& text, const std::string& set);
std::string trimLeft(const std::string& text, const std::string& set);

// True when `text` fits a buffer of `size` bytes with its terminating zero.
inline bool fitsBuffer(const std::string& text, std::size_t size = kMaxPath) {
    return text.size() < size;
}

// "\"<folder>\\<file>\" -L -S /silent": the command line of the run-at-log-on entry. False when
// it does not fit 260 bytes.
bool formRunCommand(const std::string& folder, const std::string& fileName, std::string& command);

} // namespace install
