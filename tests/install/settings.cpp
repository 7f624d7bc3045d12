// The installation record in the registry: flags, version comparison, install values, the
// run-at-log-on value and the removal of the program's keys.
#include <gtest/gtest.h>

#include <optional>

#include "install/settings.h"
#include "platform/autostart.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "support/tempprefix.h"

namespace {

using platform::RegKey;
using platform::RootKey;

// Stores a value's bytes exactly as given (a terminator only when the text holds one).
void putRaw(const char* name, const std::string& bytes, RootKey root = RootKey::LocalMachine,
            const char* key = install::kProgramKey) {
    // The key is created if it is not there yet, so a value can be placed before the code under
    // test has written anything. An ASSERT failure here returns only from this helper, not from
    // the calling test.
    RegKey k;
    ASSERT_EQ(platform::regCreateKey(root, key, platform::KEY_ALL_ACCESS, k), 0);
    // The length passed is bytes.size(). A string built with an embedded '\0' therefore stores
    // that terminator as data, and an ordinary string stores none.
    ASSERT_EQ(platform::regSetValue(k, name, platform::REG_SZ, bytes.data(),
                                    static_cast<std::uint32_t>(bytes.size())),
              0);
    platform::regCloseKey(k);
}

// Returns nullopt when the key or the value is missing, so a test can tell an absent value from an
// empty one. Otherwise it returns every stored byte, including a stored terminator.
std::optional<std::string> getRaw(const char* name, RootKey root = RootKey::LocalMachine,
                                  const char* key = install::kProgramKey) {
    RegKey k;
    if (platform::regOpenKey(root, key, platform::KEY_READ, k) != 0)
        return std::nullopt;
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    // The first query passes a null buffer only to learn the size. The second query then fills a
    // string of exactly that many bytes.
    if (platform::regQueryValue(k, name, &type, nullptr, &size) != 0)
        return std::nullopt;
    std::string data(size, '\0');
    platform::regQueryValue(k, name, &type, data.data(), &size);
    // Every value checked through this helper is expected to be a string value.
    EXPECT_EQ(type, platform::REG_SZ);
    return data;
}

// Opens with read access only, under the local-machine root. Tests use it to check whether a call
// created or removed a key.
bool keyExists(const char* path) {
    RegKey k;
    return platform::regOpenKey(RootKey::LocalMachine, path, platform::KEY_READ, k) == 0;
}

// ReadInstallFlags ORs three bits: 1 when the key exists, 2 when Local reads exactly "1", and 4
// when Startup reads exactly "1". With no key at all it returns 0.
TEST(InstallFlags, ZeroWritesNothingAndOneWritesBothValuesAsZero) {
    testsupport::TempPrefix prefix;
    // 0 is refused. The call returns false and does not even create the key.
    EXPECT_FALSE(install::WriteInstallFlags(0));
    EXPECT_FALSE(keyExists(install::kProgramKey));
    EXPECT_EQ(install::ReadInstallFlags(), 0);

    // Any non-zero value writes both values. Bits 2 and 4 are clear here, so both are stored as
    // "0" and the read gives only bit 1.
    EXPECT_TRUE(install::WriteInstallFlags(1));
    EXPECT_EQ(getRaw("Local"), std::string("0")); // one byte: no terminating zero stored
    EXPECT_EQ(getRaw("Startup"), std::string("0"));
    EXPECT_EQ(install::ReadInstallFlags(), 1);

    // 6 sets bits 2 and 4, so both values become "1" and the read gives 6|1 = 7. Writing 2 then
    // stores Startup as "0", so the read gives 2|1 = 3.
    EXPECT_TRUE(install::WriteInstallFlags(6));
    EXPECT_EQ(install::ReadInstallFlags(), 7);
    EXPECT_TRUE(install::WriteInstallFlags(2));
    EXPECT_EQ(install::ReadInstallFlags(), 3);
}

// A bit counts only when the stored bytes are exactly "1", with or without a stored terminator.
// Padding, a leading zero, other digits or a missing value leave that bit clear. The present key
// still gives bit 1.
TEST(InstallFlags, OnlyAnExactOneCounts) {
    struct Case {
        std::optional<std::string> local, startup;
        int flags;
    };
    const Case cases[] = {
        {"1", "1", 7},
        {"1 ", "1", 5},
        {"01", "1", 5},
        {"1", "01", 3},
        {"0", "0", 1},
        {std::string("1\0", 2), std::string("1\0", 2), 7}, // stored with a terminator
        {"1", std::nullopt, 3},
        {std::nullopt, "1", 5},
        {std::nullopt, std::nullopt, 1},
        {"11111111", "1", 5}, // longer than the first read buffer: read again, not "1"
    };
    // Each case gets a fresh prefix, so values planted by the previous case cannot leak into this
    // one.
    for (const Case& c : cases) {
        testsupport::TempPrefix prefix;
        // The key is created before any value. The rows with both values missing therefore still
        // have a key and read 1.
        RegKey k;
        ASSERT_EQ(platform::regCreateKey(RootKey::LocalMachine, install::kProgramKey,
                                         platform::KEY_WRITE, k),
                  0);
        if (c.local)
            putRaw("Local", *c.local);
        if (c.startup)
            putRaw("Startup", *c.startup);
        EXPECT_EQ(install::ReadInstallFlags(), c.flags)
            << "Local " << c.local.value_or("(none)") << " Startup "
            << c.startup.value_or("(none)");
    }
}

// ClearStartupFlag writes only into a key that already exists. SetStartupFlag creates the key and
// fills Local with "0", so both values are always present together.
TEST(InstallFlags, StartupSwitchesKeepLocal) {
    testsupport::TempPrefix prefix;
    install::ClearStartupFlag(); // no key: nothing written
    EXPECT_FALSE(keyExists(install::kProgramKey));
    install::SetStartupFlag(); // creates the key with Local "0"
    EXPECT_EQ(getRaw("Local"), std::string("0"));
    EXPECT_EQ(getRaw("Startup"), std::string("1"));
    install::WriteInstallFlags(7);
    // Clearing rewrites only Startup: 7 becomes 1|2 = 3, and Local stays "1".
    install::ClearStartupFlag();
    EXPECT_EQ(install::ReadInstallFlags(), 3);
    // The single-bit readers return the bit's value, not a plain true. IsStartupSet gives 0 here,
    // and IsInstalledLocally gives FlagLocal.
    EXPECT_EQ(install::IsStartupSet(), 0);
    EXPECT_EQ(install::IsInstalledLocally(), install::FlagLocal);
}

// The stored parts are compared with 2.2.1, the version that WriteInstallInfo stores. An update is
// needed only when the stored version is lower. Each part is read from its leading digits, so "10"
// counts as ten and beats 2, where a text comparison would not.
TEST(UpdateNeeded, ComparesEachPartAsANumber) {
    struct Case {
        std::optional<std::string> major, minor, eng;
        bool needed;
    };
    // A missing major part counts as lower and asks for an update. When the earlier parts match, a
    // missing minor or eng part does not: 2.2.- and 2.-.- both give false.
    const Case cases[] = {
        {"2", "2", "1", false},          {"2", "1", "9", true},
        {"1", "9", "9", true},           {"2", "3", "0", false},
        {"3", "0", "0", false},          {"2", "2", "0", true},
        {"2", "2", std::nullopt, false}, {"2", std::nullopt, std::nullopt, false},
        {std::nullopt, "2", "1", true},  {"x", "2", "1", true}, // no leading digits: 0
        {"2a", "2", "1", false},                                // leading digits only
        {"10", "0", "0", false},
    };
    for (const Case& c : cases) {
        testsupport::TempPrefix prefix;
        // Each case also plants a Version value, so only the three parts differ between rows.
        putRaw("Version", "3");
        if (c.major)
            putRaw("v_Major", *c.major);
        if (c.minor)
            putRaw("v_Minor", *c.minor);
        if (c.eng)
            putRaw("v_Eng", *c.eng);
        EXPECT_EQ(install::IsUpdateNeeded(), c.needed)
            << c.major.value_or("-") << "." << c.minor.value_or("-") << "." << c.eng.value_or("-");
    }
    // This prefix is made after the loop's prefixes are gone, so nothing has been written under
    // it.
    testsupport::TempPrefix empty;
    EXPECT_FALSE(install::IsUpdateNeeded()); // no key at all
}

// Each install value is stored with its exact length, so reading it back gives the text with no
// trailing zero. The hive line checks the stored bytes directly, with no trailing 00.
TEST(InstallInfo, WrittenWithoutTerminatorsAndReadBack) {
    testsupport::TempPrefix prefix;
    ASSERT_TRUE(install::WriteInstallInfo("C:\\Program Files\\CorvaneZentrik", "Zentrik.exe"));
    EXPECT_EQ(getRaw("InstallPath"), std::string("C:\\Program Files\\CorvaneZentrik"));
    EXPECT_EQ(getRaw("InstallFileName"), std::string("Zentrik.exe"));
    // Version and the three parts are fixed values, written together with the path and the file
    // name.
    EXPECT_EQ(getRaw("Version"), std::string("3"));
    EXPECT_EQ(getRaw("v_Major"), std::string("2"));
    EXPECT_EQ(getRaw("v_Minor"), std::string("2"));
    EXPECT_EQ(getRaw("v_Eng"), std::string("1"));
    // The hive file shows the value's bytes and nothing after them.
    std::string hive = testsupport::TempPrefix::readFile(platform::hiveFile(RootKey::LocalMachine));
    EXPECT_NE(hive.find("\"InstallFileName\"=hex(1):5a,65,6e,74,72,69,6b,2e,65,78,65\n"),
              std::string::npos)
        << hive;

    // ReadInstallInfo fills every field of the struct from the same values written above.
    install::InstallInfo info;
    ASSERT_TRUE(install::ReadInstallInfo(info));
    EXPECT_EQ(info.installPath, "C:\\Program Files\\CorvaneZentrik");
    EXPECT_EQ(info.fileName, "Zentrik.exe");
    EXPECT_EQ(info.version, "3");
}

// A path of 3 + 400 = 403 characters must come back whole, not cut at any fixed length.
TEST(InstallInfo, LongValuesAreReadWhole) {
    testsupport::TempPrefix prefix;
    std::string longPath = "C:\\" + std::string(400, 'p');
    putRaw("InstallPath", longPath);
    putRaw("InstallFileName", "Zentrik.exe");
    install::InstallInfo info;
    ASSERT_TRUE(install::ReadInstallInfo(info));
    EXPECT_EQ(info.installPath, longPath);
    EXPECT_EQ(info.version, "0"); // missing "Version"
}

// "C:\" plus 257 characters makes 260, which is refused before anything is stored. Plus 256 makes
// 259, which is accepted.
TEST(InstallInfo, TooLongForItsBufferIsNotWritten) {
    testsupport::TempPrefix prefix;
    EXPECT_FALSE(install::WriteInstallInfo("C:\\" + std::string(257, 'p'), "Zentrik.exe"));
    EXPECT_FALSE(getRaw("InstallPath"));
    EXPECT_TRUE(install::WriteInstallInfo("C:\\" + std::string(256, 'p'), "Zentrik.exe"));
}

// The values are written first, and administrator rights are removed afterwards.
TEST(InstallInfo, UserWithoutAdministratorRightsSeesNoInstallation) {
    testsupport::TempPrefix prefix;
    ASSERT_TRUE(install::WriteInstallInfo("C:\\Program Files\\CorvaneZentrik", "Zentrik.exe"));
    install::WriteInstallFlags(7);
    prefix.setLayerConfig("administrator = no\n");
    install::InstallInfo info;
    // For this user the install-info read and the update check report nothing, although the values
    // exist. The flags can still be read but not written.
    EXPECT_FALSE(install::ReadInstallInfo(info));
    EXPECT_FALSE(install::IsUpdateNeeded());
    EXPECT_EQ(install::ReadInstallFlags(), 7); // read access still works
    EXPECT_FALSE(install::WriteInstallFlags(1));
}

// The program path's folder, with trailing backslashes dropped, must equal InstallPath character
// for character. A difference in case, a subfolder or a different folder gives false. The file
// name is ignored.
TEST(InstallFolder, ComparedExactly) {
    testsupport::TempPrefix prefix;
    install::WriteInstallInfo("C:\\Program Files\\CorvaneZentrik", "Zentrik.exe");
    struct Case {
        const char* program;
        bool inFolder;
    };
    const Case cases[] = {
        {"C:\\Program Files\\CorvaneZentrik\\Zentrik.exe", true},
        {"C:\\Program Files\\CorvaneZentrik\\\\Other.exe", true}, // trailing backslashes go
        {"C:\\Program Files\\corvanezentrik\\Zentrik.exe", false},
        {"C:\\Program Files\\CorvaneZentrik\\Sub\\Zentrik.exe", false},
        {"C:\\Temp\\Zentrik.exe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(install::IsRunningFromInstallFolder(c.program), c.inFolder) << c.program;
}

// With administrator rights the value goes under the machine. Without them it goes under the
// current user, except with osKind 2, where nothing is written.
TEST(RunAtLogon, FallsBackToTheUserExceptOn9x) {
    const std::string command = "\"C:\\Program Files\\CorvaneZentrik\\Zentrik.exe\" -L -S /silent";
    struct Case {
        bool administrator;
        std::uint8_t osKind;
        bool inMachine, inUser;
    };
    const Case cases[] = {
        {true, 5, true, false},  {true, 2, true, false},   {false, 5, false, true},
        {false, 4, false, true}, {false, 2, false, false},
    };
    for (const Case& c : cases) {
        testsupport::TempPrefix prefix;
        prefix.setLayerConfig(c.administrator ? "administrator = yes\n" : "administrator = no\n");
        // Adding returns 0 even when nothing could be written, as the osKind 2 row without rights
        // shows.
        EXPECT_EQ(install::SetRunAtLogon(c.osKind, true, command), 0);
        EXPECT_EQ(getRaw("ZenTrik", RootKey::LocalMachine, install::kRunKey).has_value(),
                  c.inMachine);
        EXPECT_EQ(getRaw("ZenTrik", RootKey::CurrentUser, install::kRunKey).has_value(), c.inUser);
        // The log-on entry of the desktop follows the value, and goes with it.
        EXPECT_EQ(testsupport::TempPrefix::exists(platform::autostartEntryPath(true, "ZenTrik")),
                  c.inMachine);
        EXPECT_EQ(testsupport::TempPrefix::exists(platform::autostartEntryPath(false, "ZenTrik")),
                  c.inUser);
        // Removing returns 0 only when a value was there to delete, so the second removal below
        // always gets -1.
        EXPECT_EQ(install::SetRunAtLogon(c.osKind, false, command),
                  (c.inMachine || c.inUser) ? 0 : -1);
        EXPECT_FALSE(
            testsupport::TempPrefix::exists(platform::autostartEntryPath(true, "ZenTrik")));
        EXPECT_FALSE(
            testsupport::TempPrefix::exists(platform::autostartEntryPath(false, "ZenTrik")));
        EXPECT_EQ(install::SetRunAtLogon(c.osKind, false, command), -1);
    }
}

// The Run value holds the command bytes with no terminator. The desktop entry's Exec line repeats
// the command, with the quoted drive-C path turned into the host path under the prefix.
TEST(RunAtLogon, ValueHasNoTerminatorAndEntryRunsTheHostProgram) {
    testsupport::TempPrefix prefix;
    const std::string command = "\"C:\\Program Files\\CorvaneZentrik\\Zentrik.exe\" -L -S /silent";
    install::SetRunAtLogon(5, true, command);
    EXPECT_EQ(getRaw("ZenTrik", RootKey::LocalMachine, install::kRunKey), command);
    std::string entry =
        testsupport::TempPrefix::readFile(platform::autostartEntryPath(true, "ZenTrik"));
    EXPECT_NE(entry.find("Exec=\"" + prefix.driveC() +
                         "/Program Files/CorvaneZentrik/Zentrik.exe\" -L -S /silent\n"),
              std::string::npos)
        << entry;
}

// Removal takes only the machine's value when one exists. The user's value "b" stays. An empty
// command is enough for removal.
TEST(RunAtLogon, RemovalFromTheMachineLeavesTheUserValue) {
    testsupport::TempPrefix prefix;
    putRaw("ZenTrik", "a", RootKey::LocalMachine, install::kRunKey);
    putRaw("ZenTrik", "b", RootKey::CurrentUser, install::kRunKey);
    EXPECT_EQ(install::SetRunAtLogon(5, false, ""), 0);
    EXPECT_FALSE(getRaw("ZenTrik", RootKey::LocalMachine, install::kRunKey));
    EXPECT_EQ(getRaw("ZenTrik", RootKey::CurrentUser, install::kRunKey), std::string("b"));
}

// A 514-character command is skipped but still returns 0. A 513-character command is written, so
// the limit lies between the two.
TEST(RunAtLogon, TooLongCommandWritesNothing) {
    testsupport::TempPrefix prefix;
    EXPECT_EQ(install::SetRunAtLogon(5, true, std::string(514, 'x')), 0);
    EXPECT_FALSE(getRaw("ZenTrik", RootKey::LocalMachine, install::kRunKey));
    EXPECT_EQ(install::SetRunAtLogon(5, true, std::string(513, 'x')), 0);
    EXPECT_TRUE(getRaw("ZenTrik", RootKey::LocalMachine, install::kRunKey));
}

// RemoveProgramKeys deletes the program key and the CorUSB key beside it. It deletes their shared
// parent only when no other subkey is left, so the Other subkey keeps the parent here.
TEST(ProgramKeys, ThirdSubkeyKeepsTheParent) {
    testsupport::TempPrefix prefix;
    install::WriteInstallFlags(7);
    RegKey k;
    ASSERT_EQ(platform::regCreateKey(RootKey::LocalMachine, "SOFTWARE\\Corvane Software\\CorUSB",
                                     platform::KEY_WRITE, k),
              0);
    ASSERT_EQ(platform::regCreateKey(RootKey::LocalMachine, "SOFTWARE\\Corvane Software\\Other",
                                     platform::KEY_WRITE, k),
              0);
    EXPECT_TRUE(install::RemoveProgramKeys());
    EXPECT_FALSE(keyExists("SOFTWARE\\Corvane Software\\CorUSB"));
    EXPECT_FALSE(keyExists(install::kProgramKey));
    EXPECT_TRUE(keyExists("SOFTWARE\\Corvane Software\\Other"));
    EXPECT_TRUE(keyExists("SOFTWARE\\Corvane Software"));

    testsupport::TempPrefix clean;
    // Under this prefix only the program key sits below the parent, so the parent goes too while
    // SOFTWARE stays.
    install::WriteInstallFlags(7);
    EXPECT_TRUE(install::RemoveProgramKeys());
    EXPECT_FALSE(keyExists("SOFTWARE\\Corvane Software"));
    EXPECT_TRUE(keyExists("SOFTWARE"));
}

// The profile is named after the program with ".exe" replaced by ".INI". It is stored in the
// Windows folder of drive C with CRLF line ends. The second write replaces 0 with 42 instead of
// adding a line.
TEST(UserPreference, StoredInTheProgramsProfile) {
    testsupport::TempPrefix prefix;
    install::setProfileProgramPath("C:\\Program Files\\CorvaneZentrik\\Zentrik.exe");
    EXPECT_EQ(install::profileFileName("C:\\x\\Zentrik.exe"), "Zentrik.INI");
    EXPECT_TRUE(install::WriteUserPreference(0));
    EXPECT_TRUE(install::WriteUserPreference(42));
    EXPECT_EQ(platform::getPrivateProfileInt("ZenTrik", "User Preferrence", -1, "Zentrik.INI"),
              42u);
    std::string text = testsupport::TempPrefix::readFile(prefix.driveC() + "/Windows/Zentrik.INI");
    EXPECT_EQ(text, "[ZenTrik]\r\nUser Preferrence=42\r\n");
    // The program path is process-wide state set above, and clearing it keeps it out of later
    // tests.
    install::setProfileProgramPath("");
}

} // namespace
