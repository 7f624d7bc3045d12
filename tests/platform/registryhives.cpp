// The layer's registry, command lines, shell links, processes and batch files.
#include <gtest/gtest.h>

#include <thread>

#include "platform/commandline.h"
#include "platform/lasterror.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shelllink.h"
#include "platform/winpath.h"
#include "support/tempprefix.h"

namespace {

using namespace platform;
using testsupport::TempPrefix;

// Value names are matched without regard to case, so "Text", "text" and "TEXT" are one value. A
// query whose size is below the stored length fails with ERROR_MORE_DATA and sets size to the
// length it needs. A query that fits copies exactly the stored bytes.
TEST(Registry, ExactBytesAndMoreData) {
    TempPrefix prefix;
    RegKey key;
    ASSERT_EQ(regCreateKey(RootKey::LocalMachine, "SOFTWARE\\A\\B", KEY_ALL_ACCESS, key), 0);
    ASSERT_EQ(regSetValue(key, "Text", REG_SZ, "hello", 5), 0);
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    std::uint32_t size = 3;
    std::uint32_t type = 0;
    // Stored 5 bytes against a size of 3: the call reports ERROR_MORE_DATA and changes size from 3
    // to 5.
    EXPECT_EQ(regQueryValue(key, "text", &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(buffer[0], 'x'); // nothing written on a short buffer
    size = sizeof buffer;
    EXPECT_EQ(regQueryValue(key, "TEXT", &type, buffer, &size), 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(buffer, 8), "helloxxx"); // no terminator added
    EXPECT_EQ(type, REG_SZ);
    // A value that was never set reports ERROR_FILE_NOT_FOUND, not an empty value.
    EXPECT_EQ(regQueryValue(key, "Missing", &type, buffer, &size), ERROR_FILE_NOT_FOUND);

    RegKey reader;
    // Key paths also match without regard to case. The access asked for at open limits the handle,
    // so a KEY_READ handle cannot set values.
    ASSERT_EQ(regOpenKey(RootKey::LocalMachine, "software\\a\\b", KEY_READ, reader), 0);
    EXPECT_EQ(regSetValue(reader, "Text", REG_SZ, "x", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regOpenKey(RootKey::LocalMachine, "SOFTWARE\\Missing", KEY_READ, reader),
              ERROR_FILE_NOT_FOUND);
}

// A key with a subkey cannot be deleted. An open handle to a key deleted under it fails later
// writes with ERROR_KEY_DELETED. A second delete of the same key reports ERROR_FILE_NOT_FOUND.
TEST(Registry, DeleteOnlyKeysWithoutSubkeys) {
    TempPrefix prefix;
    RegKey key;
    ASSERT_EQ(regCreateKey(RootKey::LocalMachine, "SOFTWARE\\A\\B", KEY_WRITE, key), 0);
    RegKey software;
    ASSERT_EQ(regOpenKey(RootKey::LocalMachine, "SOFTWARE", KEY_WRITE, software), 0);
    EXPECT_EQ(regDeleteKey(software, "A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(regDeleteKey(software, "A\\B"), 0);
    // The handle "key" still points at A\B, which was just deleted through another handle.
    EXPECT_EQ(regSetValue(key, "V", REG_SZ, "1", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(regDeleteKey(software, "A"), 0);
    EXPECT_EQ(regDeleteKey(software, "A"), ERROR_FILE_NOT_FOUND);
}

// The key is created while the default configuration is in force. Once administrator is set to no,
// the machine hive refuses anything but read access, for opening as well as creating. The
// current-user hive stays writable.
TEST(Registry, MachineHiveReadOnlyForNonAdministrators) {
    TempPrefix prefix;
    RegKey key;
    ASSERT_EQ(regCreateKey(RootKey::LocalMachine, "SOFTWARE\\A", KEY_WRITE, key), 0);
    // Changed after the key exists, so the refusals below come from the setting and not from a
    // missing key.
    prefix.setLayerConfig("administrator = no\n");
    EXPECT_EQ(regOpenKey(RootKey::LocalMachine, "SOFTWARE\\A", KEY_ALL_ACCESS, key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(regCreateKey(RootKey::LocalMachine, "SOFTWARE\\B", KEY_READ, key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(regOpenKey(RootKey::LocalMachine, "SOFTWARE\\A", KEY_READ, key), 0);
    EXPECT_EQ(regCreateKey(RootKey::CurrentUser, "SOFTWARE\\B", KEY_WRITE, key), 0);
}

// A hive file that fails to parse makes every open or create in that hive fail with ERROR_BADDB.
// hiveDamage then holds a non-empty report. The file's bytes are left exactly as they were, and
// the other hive is not affected.
TEST(Registry, DamagedHiveIsReportedAndKept) {
    TempPrefix prefix;
    const std::string damaged = "ZENTRIK REGISTRY HIVE 1\n[SOFTWARE]\n\"V\"=hex(1):3\n";
    TempPrefix::writeFile(hiveFile(RootKey::LocalMachine), damaged);
    RegKey key;
    EXPECT_EQ(regOpenKey(RootKey::LocalMachine, "SOFTWARE", KEY_READ, key), ERROR_BADDB);
    EXPECT_EQ(regCreateKey(RootKey::LocalMachine, "SOFTWARE\\X", KEY_WRITE, key), ERROR_BADDB);
    EXPECT_NE(hiveDamage(RootKey::LocalMachine), "");
    // The damaged file must not be rewritten, or the original contents would be lost.
    EXPECT_EQ(TempPrefix::readFile(hiveFile(RootKey::LocalMachine)), damaged);
    EXPECT_EQ(hiveDamage(RootKey::CurrentUser), "");
}

// The key name holds ']' and '"'. The value name holds '"' and a trailing backslash. The data
// holds a NUL byte and 0xff. All of them must come back unchanged through a second handle opened
// on the same path.
TEST(Registry, HiveFileRoundTripsOddNames) {
    TempPrefix prefix;
    RegKey key;
    ASSERT_EQ(regCreateKey(RootKey::CurrentUser, "SOFTWARE\\Odd]\"Key", KEY_ALL_ACCESS, key), 0);
    ASSERT_EQ(regSetValue(key, "na\"me\\", REG_SZ, "\0\xff", 2), 0);
    RegKey again;
    ASSERT_EQ(regOpenKey(RootKey::CurrentUser, "SOFTWARE\\Odd]\"Key", KEY_READ, again), 0);
    char buffer[4] = {};
    std::uint32_t size = sizeof buffer;
    // A null type pointer is accepted when the caller needs only the data and its size.
    ASSERT_EQ(regQueryValue(again, "na\"me\\", nullptr, buffer, &size), 0);
    EXPECT_EQ(std::string(buffer, size), std::string("\0\xff", 2));
}

TEST(CommandLine, SplitAndJoin) {
    struct Case {
        const char* line;
        std::vector<std::string> arguments;
    };
    // The cases cover a quoted path with spaces and runs of spaces and tabs between arguments.
    // They also cover a backslash-escaped quote, backslashes not followed by a quote (these stay
    // as written), a pair of quotes (one empty argument), and an empty line (no arguments).
    const Case cases[] = {
        {"\"C:\\Program Files\\Z\\Zentrik.exe\" -L -S /silent",
         {"C:\\Program Files\\Z\\Zentrik.exe", "-L", "-S", "/silent"}},
        {"a  b\t\"c d\"", {"a", "b", "c d"}},
        {"\"a\\\"b\" c\\\\d", {"a\"b", "c\\\\d"}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitCommandLine(c.line), c.arguments) << c.line;
        // Joining then splitting must give back the same arguments, so joinCommandLine quotes and
        // escapes whatever splitCommandLine would otherwise change.
        EXPECT_EQ(splitCommandLine(joinCommandLine(c.arguments)), c.arguments) << c.line;
    }
}

TEST(ShellLink, BuildsAndParses) {
    std::vector<std::uint8_t> bytes = buildShellLink("C:\\Program Files\\CorvaneZentrik\\Z.exe");
    EXPECT_EQ(bytes[0], 0x4C);
    std::string target;
    ASSERT_TRUE(parseShellLink(bytes, target));
    EXPECT_EQ(target, "C:\\Program Files\\CorvaneZentrik\\Z.exe");
    // Cut lengths of 0, 80 and all but the last 6 bytes must all fail to parse rather than yield a
    // partial target.
    for (std::size_t cut : {std::size_t(0), std::size_t(80), bytes.size() - 6}) {
        std::vector<std::uint8_t> shorter(bytes.begin(), bytes.begin() + cut);
        EXPECT_FALSE(parseShellLink(shorter, target)) << cut;
    }
}

TEST(Process, StartsWithArgumentsAndFolder) {
    TempPrefix prefix;
    std::string out = prefix.root() + "/out.txt";
    TempPrefix::writeFile(prefix.driveC() + "/Tools/show",
                          "#!/bin/sh\npwd > '" + out + "'\nfor a in \"$@\"; do echo \"[$a]\" >> '" +
                              out + "'; done\n",
                          0755);
    TempPrefix::writeFile(prefix.driveC() + "/Work Folder/.keep", "");
    pid_t pid = 0;
    ASSERT_TRUE(createProcess("\"C:\\Tools\\show\" a \"b c\" $HOME ;ls", "C:\\Work Folder", &pid));
    EXPECT_EQ(waitForProcess(pid), 0);
    EXPECT_EQ(TempPrefix::readFile(out),
              prefix.driveC() + "/Work Folder\n[a]\n[b c]\n[$HOME]\n[;ls]\n");
    // Both a missing program and a missing working folder make createProcess return false. A null
    // pid pointer is accepted.
    EXPECT_FALSE(createProcess("\"C:\\Tools\\missing\"", "", nullptr));
    EXPECT_FALSE(createProcess("\"C:\\Tools\\show\"", "C:\\No Such Folder", nullptr));
}

// The batch runs a loop that deletes the named file until it is gone. shellExecuteOpen returns
// before the work is done, so the test polls up to 200 times 25 ms, about 5 seconds. The batch
// file itself is left in place.
TEST(Process, BatchRemovesTheFileItNames) {
    TempPrefix prefix;
    TempPrefix::writeFile(prefix.driveC() + "/Temp/Zentrik.exe", "x", 0755);
    TempPrefix::writeFile(prefix.driveC() + "/Temp/_uninsep.bat",
                          ":Repeat\r\ndel \"C:\\Temp\\Zentrik.exe\"\r\nif exist "
                          "\"C:\\Temp\\Zentrik.exe\" goto Repeat\r\n");
    ASSERT_TRUE(shellExecuteOpen("C:\\Temp\\_uninsep.bat"));
    std::string file = prefix.driveC() + "/Temp/Zentrik.exe";
    for (int i = 0; i < 200 && TempPrefix::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_FALSE(TempPrefix::exists(file));
    EXPECT_TRUE(TempPrefix::exists(prefix.driveC() + "/Temp/_uninsep.bat"));

    TempPrefix::writeFile(prefix.driveC() + "/Temp/other.bat", "format c:\r\n");
    // A batch with other contents makes shellExecuteOpen return false.
    EXPECT_FALSE(shellExecuteOpen("C:\\Temp\\other.bat"));
}

TEST(WindowsPaths, BothWays) {
    TempPrefix prefix;
    TempPrefix::writeFile(prefix.driveC() + "/Program Files/CorvaneZentrik/Zentrik.exe", "x");
    EXPECT_EQ(hostPathOf("c:\\program files\\corvanezentrik\\zentrik.exe"),
              prefix.driveC() + "/Program Files/CorvaneZentrik/Zentrik.exe");
    EXPECT_EQ(hostPathOf("\\\\?\\C:\\Program Files\\\\CorvaneZentrik"),
              prefix.driveC() + "/Program Files/CorvaneZentrik");
    EXPECT_EQ(windowsPathOf(prefix.driveC() + "/Program Files"), "C:\\Program Files");
    EXPECT_EQ(windowsPathOf("/usr/bin/env"), "Z:\\usr\\bin\\env");
    EXPECT_EQ(hostPathOf("Z:\\usr\\bin\\env"), "/usr/bin/env");
    EXPECT_EQ(hostPathOf("Q:\\x"), "");
    EXPECT_EQ(canonicalWindowsPath("c:\\PROGRAM FILES\\x\\..\\CorvaneZentrik\\zentrik.EXE"),
              "C:\\Program Files\\CorvaneZentrik\\Zentrik.exe");
    EXPECT_EQ(canonicalWindowsPath("C:\\Missing.exe"), "");
}

} // namespace
