/*
 * Keeps the installation record in the machine hive's program key, the run-at-log-on value in
 * either hive's Run key, and one integer in a profile file. Small helpers in the anonymous
 * namespace open a key, read or write one text value through a size-checked buffer, and close it
 * again. The flag setters read the current flags and write back the changed set. The update check
 * compares the recorded numbers with the compiled-in version constants. The profile name comes
 * from a process-wide path set at start-up, or from the running module's path while that is empty.
 */
#include "install/settings.h"

#include <cstring>
#include <vector>

#include "install/pathtext.h"
#include "platform/commandline.h"
#include "platform/lasterror.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace install {
namespace {

using platform::RegKey;
using platform::RootKey;

// The values are written from buffers of these sizes (at most size - 1 characters).
constexpr std::size_t kSmallBuffer = 5;
constexpr std::size_t kPathBuffer = 260;
constexpr std::size_t kRunBuffer = 514;

// A function-local static, so the path exists before any caller sets it and is shared by every
// call in the process.
std::string& profileProgramPath() {
    static std::string path;
    return path;
}

// Reads a REG_SZ value into a zero-filled buffer of `firstSize` bytes; when the value is longer
// the read is made once more with the size the registry reported. The text ends at the first
// zero byte or at the end of the data, whichever comes first, so a value stored without its
// zero reads whole and a value that fills the buffer exactly is not read past its end.
bool readText(const RegKey& key, const char* name, std::size_t firstSize, std::string& text) {
    std::vector<char> buffer(firstSize, 0);
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    std::uint32_t type = 0;
    long result = platform::regQueryValue(key, name, &type, buffer.data(), &size);
    if (result == platform::ERROR_MORE_DATA) {
        // One byte more than the reported size leaves room for a zero even when the stored value
        // has none.
        buffer.assign(static_cast<std::size_t>(size) + 1, 0);
        size = static_cast<std::uint32_t>(buffer.size());
        result = platform::regQueryValue(key, name, &type, buffer.data(), &size);
    }
    if (result != platform::ERROR_SUCCESS)
        return false;
    // The reported size can be smaller than the buffer, so the zero search never runs into bytes
    // the registry did not fill.
    std::size_t length = std::min<std::size_t>(size, buffer.size());
    text.assign(buffer.data(), ::strnlen(buffer.data(), length));
    return true;
}

// Writes a REG_SZ without its terminating zero. The text must fit `bufferSize` with its zero.
bool writeText(const RegKey& key, const char* name, const std::string& text,
               std::size_t bufferSize) {
    if (!fitsBuffer(text, bufferSize))
        return false;
    return platform::regSetValue(key, name, platform::REG_SZ, text.data(),
                                 static_cast<std::uint32_t>(text.size())) ==
           platform::ERROR_SUCCESS;
}

bool openProgramKey(std::uint32_t access, RegKey& key) {
    return platform::regOpenKey(RootKey::LocalMachine, kProgramKey, access, key) ==
           platform::ERROR_SUCCESS;
}

bool createProgramKey(RegKey& key) {
    return platform::regCreateKey(RootKey::LocalMachine, kProgramKey, platform::KEY_WRITE, key) ==
           platform::ERROR_SUCCESS;
}

// The decimal number at the start of a text; 0 when it starts with no digit.
long leadingNumber(const std::string& text) {
    long value = 0;
    for (char c : text) {
        // Digits stop being taken once the value passes 100000000, so the next step cannot
        // overflow a long; "12a" gives 12 and "x1" gives 0.
        if (c < '0' || c > '9' || value > 100000000L)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool setRunValue(RootKey root, const std::string& command) {
    RegKey key;
    if (platform::regOpenKey(root, kRunKey, platform::KEY_WRITE, key) != platform::ERROR_SUCCESS)
        return false;
    bool ok = platform::regSetValue(key, kRunValue, platform::REG_SZ, command.data(),
                                    static_cast<std::uint32_t>(command.size())) ==
              platform::ERROR_SUCCESS;
    platform::regCloseKey(key);
    return ok;
}

bool deleteRunValue(RootKey root) {
    RegKey key;
    if (platform::regOpenKey(root, kRunKey, platform::KEY_WRITE, key) != platform::ERROR_SUCCESS)
        return false;
    bool ok = platform::regDeleteValue(key, kRunValue) == platform::ERROR_SUCCESS;
    platform::regCloseKey(key);
    return ok;
}

bool deleteSubkey(const char* parent, const char* child, bool create) {
    RegKey key;
    long opened =
        create ? platform::regCreateKey(RootKey::LocalMachine, parent, platform::KEY_WRITE, key)
               : platform::regOpenKey(RootKey::LocalMachine, parent, platform::KEY_WRITE, key);
    if (opened != platform::ERROR_SUCCESS)
        return false;
    bool ok = platform::regDeleteKey(key, child) == platform::ERROR_SUCCESS;
    platform::regCloseKey(key);
    return ok;
}

} // namespace

int ReadInstallFlags() {
    RegKey key;
    if (!openProgramKey(platform::KEY_READ, key))
        return 0;
    // A key that opens sets bit 1 even when neither value can be read; 0 means only that the key
    // could not be opened.
    int flags = FlagKeyPresent;
    std::string text;
    if (readText(key, "Local", kSmallBuffer, text))
        flags = text == "1" ? FlagKeyPresent | FlagLocal : FlagKeyPresent;
    if (readText(key, "Startup", kSmallBuffer, text)) {
        if (text == "1")
            flags |= FlagStartup;
        else
            flags &= ~FlagStartup;
    }
    platform::regCloseKey(key);
    return flags;
}

bool WriteInstallFlags(int flags) {
    // 0 is what ReadInstallFlags returns for a missing key, so ClearStartupFlag on a machine
    // without the key writes nothing.
    if (flags == 0)
        return false;
    RegKey key;
    if (!createProgramKey(key))
        return false;
    bool local = writeText(key, "Local", (flags & FlagLocal) ? "1" : "0", kSmallBuffer);
    bool startup = writeText(key, "Startup", (flags & FlagStartup) ? "1" : "0", kSmallBuffer);
    platform::regCloseKey(key);
    // True when at least one of the two values was written.
    return local || startup;
}

int IsStartupSet() {
    return ReadInstallFlags() & FlagStartup;
}

int IsInstalledLocally() {
    return ReadInstallFlags() & FlagLocal;
}

void ClearStartupFlag() {
    WriteInstallFlags(ReadInstallFlags() & ~FlagStartup);
}

void SetStartupFlag() {
    // With no key, the flags read as 0 and become 4, so the key is created with "Local" set to "0"
    // and "Startup" set to "1".
    WriteInstallFlags(ReadInstallFlags() | FlagStartup);
}

bool ReadInstallInfo(InstallInfo& info) {
    RegKey key;
    // The key is opened with full access even though it is only read, so a caller without write
    // rights on the machine hive gets false.
    if (!openProgramKey(platform::KEY_ALL_ACCESS, key))
        return false;
    InstallInfo read;
    bool ok = readText(key, "InstallPath", kPathBuffer, read.installPath) &&
              readText(key, "InstallFileName", kPathBuffer, read.fileName);
    if (ok) {
        if (!readText(key, "Version", kPathBuffer, read.version))
            read.version = "0";
        // `info` is replaced only when both paths were read, so a failed call leaves the caller's
        // earlier values in place.
        info = read;
    }
    platform::regCloseKey(key);
    return ok;
}

bool WriteInstallInfo(const std::string& installPath, const std::string& fileName) {
    RegKey key;
    if (!createProgramKey(key))
        return false;
    bool ok = writeText(key, "InstallPath", installPath, kPathBuffer) &&
              writeText(key, "InstallFileName", fileName, kPathBuffer);
    platform::regCloseKey(key);
    if (!ok)
        return false;
    // The version values are written after the paths; their result does not change the true
    // returned here.
    WriteVersionValues();
    return true;
}

bool WriteVersionValues() {
    RegKey key;
    if (!createProgramKey(key))
        return false;
    // "Version" is written as the fixed text "3", separate from the three version numbers, and its
    // result is not counted.
    writeText(key, "Version", "3", kSmallBuffer);
    bool ok = writeText(key, "v_Major", std::to_string(kVersionMajor), kSmallBuffer) &&
              writeText(key, "v_Minor", std::to_string(kVersionMinor), kSmallBuffer) &&
              writeText(key, "v_Eng", std::to_string(kVersionEng), kSmallBuffer);
    platform::regCloseKey(key);
    return ok;
}

// Each level decides only when it differs from the constants. With the constants at 2, 2, 1: no
// key gives false; no "v_Major" gives true; "1" gives true and "3" gives false; "2" with no
// "v_Minor" gives false; "2", "2" with "v_Eng" at "0" gives true; "2", "2", "1" gives false.
bool IsUpdateNeeded() {
    RegKey key;
    if (!openProgramKey(platform::KEY_ALL_ACCESS, key))
        return false;
    bool needed = false;
    std::string text;
    if (!readText(key, "v_Major", kSmallBuffer, text)) {
        needed = true;
    } else if (long major = leadingNumber(text); major != kVersionMajor) {
        needed = major < kVersionMajor;
    } else if (!readText(key, "v_Minor", kSmallBuffer, text)) {
        needed = false;
    } else if (long minor = leadingNumber(text); minor != kVersionMinor) {
        needed = minor < kVersionMinor;
    } else if (readText(key, "v_Eng", kSmallBuffer, text)) {
        needed = leadingNumber(text) < kVersionEng;
    }
    platform::regCloseKey(key);
    return needed;
}

bool IsRunningFromInstallFolder(const std::string& programPath) {
    InstallInfo info;
    if (!ReadInstallInfo(info))
        return false;
    // folderOf keeps the backslash and the record is stored without one, so "C:\App\Z.exe" becomes
    // "C:\App" before the exact, case-sensitive comparison.
    std::string folder = trimRight(folderOf(programPath), "\\");
    return folder == info.installPath;
}

int SetRunAtLogon(std::uint8_t osKind, bool enable, const std::string& command) {
    if (enable) {
        if (!fitsBuffer(command, kRunBuffer))
            return 0;
        // The current user's hive is tried only when the machine write failed and the system is
        // not the 9x kind. Enabling returns 0 whatever the writes did.
        if (!setRunValue(RootKey::LocalMachine, command) && osKind != kOsKind9x)
            setRunValue(RootKey::CurrentUser, command);
        return 0;
    }
    // When disabling, a delete in the machine hive is enough; the user hive is tried next only on
    // systems that are not the 9x kind.
    if (deleteRunValue(RootKey::LocalMachine))
        return 0;
    if (osKind == kOsKind9x)
        return -1;
    return deleteRunValue(RootKey::CurrentUser) ? 0 : -1;
}

bool RemoveProgramKeys() {
    // Opening the parent with create makes sure it exists, so the two child deletes can run; the
    // parent itself is then removed from SOFTWARE without creating anything. True when any of the
    // three deletes succeeded.
    bool corUsb = deleteSubkey("SOFTWARE\\Corvane Software", "CorUSB", true);
    bool zenTrik = deleteSubkey("SOFTWARE\\Corvane Software", "ZenTrik", true);
    bool parent = deleteSubkey("SOFTWARE", "Corvane Software", false);
    return corUsb || zenTrik || parent;
}

std::string SettingsDamage() {
    for (platform::RootKey root :
         {platform::RootKey::LocalMachine, platform::RootKey::CurrentUser}) {
        // The machine hive is checked first, and only the first damaged hive is reported.
        const std::string damage = platform::hiveDamage(root);
        if (!damage.empty()) {
            return "the settings are damaged: " + platform::hiveFile(root) + ", " + damage +
                   " (the file is left as it is)";
        }
    }
    return {};
}

std::string profileFileName(const std::string& programPath) {
    std::string name = fileNameOf(programPath);
    // The dot is searched in the file name only, so dots in folder names do not count: "Z.v2.exe"
    // gives "Z.v2.INI", and a name without a dot gets ".INI" appended.
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name + ".INI";
}

void setProfileProgramPath(const std::string& programPath) {
    profileProgramPath() = programPath;
}

bool WriteUserPreference(int value) {
    std::string program =
        profileProgramPath().empty() ? platform::getModuleFileName() : profileProgramPath();
    std::string file = profileFileName(program);
    // The value is written and then read back, up to two times; true as soon as the read matches
    // what was written.
    for (int attempt = 0; attempt < 2; ++attempt) {
        platform::writePrivateProfileString("ZenTrik", "User Preferrence", std::to_string(value),
                                            file);
        if (static_cast<int>(
                platform::getPrivateProfileInt("ZenTrik", "User Preferrence", 0, file)) == value)
            return true;
    }
    return false;
}

} // namespace install
