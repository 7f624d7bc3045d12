#pragma once
// What the program records about its own installation on this machine: the values of the key
// SOFTWARE\Corvane Software\ZenTrik of the machine hive (all REG_SZ, written without their
// terminating zero), the run-at-log-on value "ZenTrik" of the Run key, and one integer in the
// program's profile file. Every call opens, uses and closes its key, so copies of the program
// running at the same time see each other's writes. Nothing here talks to the user.
#include <cstdint>
#include <string>

namespace install {

inline constexpr const char* kProgramKey = "SOFTWARE\\Corvane Software\\ZenTrik";
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "ZenTrik";

// InstallFlags bits.
inline constexpr int FlagKeyPresent = 1; // the program key opened for reading
inline constexpr int FlagLocal = 2;      // "Local" reads exactly "1"
inline constexpr int FlagStartup = 4;    // "Startup" reads exactly "1"

// This program's version, recorded as "v_Major", "v_Minor", "v_Eng"; "Version" is separate.
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 2;
inline constexpr int kVersionEng = 1;

// The operating-system kind that keeps the Run value in the machine hive only (98 and Me).
inline constexpr std::uint8_t kOsKind9x = 2;

struct InstallInfo {
    std::string installPath; // without a trailing backslash
    std::string fileName;
    std::string version; // "0" when not recorded
};

int ReadInstallFlags();
bool WriteInstallFlags(int flags);
int IsStartupSet();
int IsInstalledLocally();
void ClearStartupFlag();
void SetStartupFlag();
bool ReadInstallInfo(InstallInfo& info);
bool WriteInstallInfo(const std::string& installPath, const std::string& fileName);
bool WriteVersionValues();
bool IsUpdateNeeded();
bool IsRunningFromInstallFolder(const std::string& programPath);
// 0, or -1 when disabling found no value it could delete.
int SetRunAtLogon(std::uint8_t osKind, bool enable, const std::string& command);
bool RemoveProgramKeys();
bool WriteUserPreference(int value);

// What is wrong with the settings, naming the hive's file and the line that cannot be read
// ("the settings are damaged: FILE, line N: ..."), or "" when both hives load. Read as empty, a
// damaged hive would look like "not installed", so callers stop and show this instead; the
// file itself is never written over.
std::string SettingsDamage();

// The profile file: the program's file name, base name plus ".INI", in the Windows folder.
std::string profileFileName(const std::string& programPath);
// The program path the profile name is taken from (set by start-up; the running program's
// own path until then).
void setProfileProgramPath(const std::string& programPath);

} // namespace install
