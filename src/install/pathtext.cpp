/*
 * Text helpers that split paths, trim characters and build the log-on run command within the
 * buffer limit.
 */
#include "install/pathtext.h"

namespace install {

std::string fileNameOf(const std::string& path) {
    // A backslash, slash or colon ends the folder part, so "C:app.exe" gives "app.exe". A path
    // without any of them is all file name.
    std::size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.find_last_of("\\/:");
    // The folder keeps its separator, e.g. "C:\a\b.exe" gives "C:\a\". Without a separator the
    // result is empty.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string trimRight(const std::string& text, const std::string& set) {
    std::size_t end = text.size();
    while (end > 0 && set.find(text[end - 1]) != std::string::npos)
        --end;
    return text.substr(0, end);
}

std::string trimLeft(const std::string& text, const std::string& set) {
    std::size_t begin = 0;
    while (begin < text.size() && set.find(text[begin]) != std::string::npos)
        ++begin;
    return text.substr(begin);
}

bool formRunCommand(const std::string& folder, const std::string& fileName, std::string& command) {
    std::string text = "\"" + folder + "\\" + fileName + "\" -L -S /silent";
    // A command that does not fit leaves `command` untouched and returns false.
    if (!fitsBuffer(text))
        return false;
    command = text;
    return true;
}

} // namespace install
