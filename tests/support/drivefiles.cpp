/*
 * Checks what a run leaves on a drive's public zone by reading every file twice and comparing both
 * copies with the expected bytes. The first read goes through the platform file API on the drive
 * letter. The second runs mtools on the emulated drive's image file, at the volume offset found in
 * the partition sector at sector 0. publicVolumeStart must find that sector's signature, or
 * mtoolsVolume falls back to offset 0, so the expectation functions assert on it first.
 * expectBootsIntoKernel boots the image in QEMU instead, and compares a checksum the guest reports
 * with one computed here over the CD's kernel.
 */
#include "support/drivefiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/fileapi.h"
#include "support/qemurunner.h"

namespace testsupport {

namespace {

// Builds the root path of a drive letter. For example, 'E' gives "E:\".
std::string root(char letter) {
    return std::string(1, letter) + ":\\";
}

// Long names of a folder's entries through the file API ("." and ".." left out).
std::set<std::string> driveListing(const std::string& folder) {
    std::set<std::string> names;
    platform::FindData entry;
    // A failed findFirstFile yields an empty set, so a missing folder looks like an empty one. The
    // count checks made on the result then fail.
    auto listing = platform::findFirstFile(folder + "\\*", entry);
    if (!listing) {
        return names;
    }
    do {
        if (entry.name != "." && entry.name != "..") {
            names.insert(entry.name);
        }
    } while (platform::findNextFile(*listing, entry));
    return names;
}

// mtools' bare listing of a folder of the volume, hidden entries included: one name a line.
std::string mtoolsListing(const std::string& image, const std::string& folder) {
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1); // mtools wants whole tracks; our zones need not
    // The flags ask for bare names with hidden entries included. EXPECT is used rather than
    // ASSERT, so the output is still returned for the caller's name checks.
    const ChildResult r = runChild({"mdir", "-a", "-b", "-i", mtoolsVolume(image), folder}, 60);
    EXPECT_TRUE(r.started) << "mdir could not be run";
    EXPECT_EQ(r.exitCode, 0) << "mdir " << folder << ": " << r.output;
    return r.output;
}

// mtools shows names as stored; the drive's names compare without regard to case.
bool listed(const std::string& listing, const std::string& name) {
    // Both sides are lowercased and the name is searched as a substring. Any line that contains
    // the name counts as listing it.
    auto lower = [](std::string s) {
        for (char& c : s) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    };
    return lower(listing).find(lower(name)) != std::string::npos;
}

void expectSameBothWays(char letter, const std::string& image, const std::string& path,
                        const std::vector<unsigned char>& expected, const std::string& scratch) {
    // The file API takes backslashes while mtools keeps forward slashes. For example,
    // "freeDos/KERNEL.SYS" becomes "freeDos\KERNEL.SYS" here and "::/freeDos/KERNEL.SYS" for
    // mtools.
    std::string windows = path;
    for (char& c : windows) {
        c = c == '/' ? '\\' : c;
    }
    EXPECT_EQ(readDriveFile(root(letter) + windows), expected) << path << " through the FAT view";
    EXPECT_EQ(readWithMtools(image, "::/" + path, scratch), expected) << path << " by mtools";
}

} // namespace

std::uint32_t publicVolumeStart(const std::string& image) {
    std::ifstream in(image, std::ios::binary);
    unsigned char sector[512] = {};
    in.read(reinterpret_cast<char*>(sector), sizeof sector);
    // Returns 0 in two cases: the image is shorter than one sector, or the sector lacks the 55h
    // AAh signature in its last two bytes.
    if (!in || sector[510] != 0x55 || sector[511] != 0xAA) {
        return 0;
    }
    // The first partition entry (offset 446) keeps its start sector at bytes 8-11, little-endian.
    const unsigned char* start = sector + 446 + 8;
    // Worked example: the bytes 00 08 00 00 give 2048.
    return std::uint32_t(start[0]) | std::uint32_t(start[1]) << 8 | std::uint32_t(start[2]) << 16 |
           std::uint32_t(start[3]) << 24;
}

std::string mtoolsVolume(const std::string& image) {
    // The start is widened to 64 bits before the multiplication by 512. Starts beyond 8388608
    // sectors therefore do not wrap. For example, 2048 gives "image@@1048576".
    return image + "@@" + std::to_string(std::uint64_t(publicVolumeStart(image)) * 512);
}

std::vector<unsigned char> readDriveFile(const std::string& path) {
    auto file = platform::openFile(path, platform::GENERIC_READ, platform::OPEN_EXISTING);
    if (!file) {
        return {};
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[8192];
    std::uint32_t got = 0;
    // Stops at a read of zero bytes or at a failed read. A failure mid-file returns the bytes read
    // so far, so the comparison fails instead of the test aborting.
    while (file->read(buffer, sizeof buffer, &got) && got != 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

std::vector<unsigned char> readWithMtools(const std::string& image, const std::string& path,
                                          const std::string& scratch) {
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    // Removes the previous scratch file first. Bytes left by an earlier call can then never be
    // read back as this file's contents.
    std::remove(scratch.c_str());
    const ChildResult r = runChild({"mcopy", "-n", "-i", mtoolsVolume(image), path, scratch}, 60);
    if (!r.started || r.exitCode != 0) {
        ADD_FAILURE() << "mcopy " << path << ": " << r.output;
        return {};
    }
    return readHostFile(scratch);
}

void expectProgramFiles(char letter, const std::string& image, const std::string& programName,
                        const std::vector<unsigned char>& program, const ProductCd& cd,
                        const std::string& scratch) {
    // Asserts here because, without a partition sector, every mtools check below would read the
    // image from offset 0.
    ASSERT_NE(publicVolumeStart(image), 0u) << "no partition sector on the public zone";

    const std::set<std::string> rootNames = driveListing(root(letter));
    // The set compares exact names, case included. Each required name must appear exactly once in
    // the root.
    for (const std::string& name :
         {programName, std::string("Autorun.inf"), std::string("ZenTrik.cfg"),
          std::string("UsersGuideHTML"), std::string("freeDos")}) {
        EXPECT_EQ(rootNames.count(name), 1u) << name << " is not in the root";
    }
    expectSameBothWays(letter, image, programName, program, scratch);
    // The expected contents are exact: the spaces, the CR LF and the absence of a final line break
    // all matter.
    const std::string autorun = "[autorun] \r\nicon= " + programName + ",0";
    expectSameBothWays(letter, image, "Autorun.inf",
                       std::vector<unsigned char>(autorun.begin(), autorun.end()), scratch);
    // The marker: empty and hidden.
    EXPECT_TRUE(readDriveFile(root(letter) + "ZenTrik.cfg").empty());
    const std::uint32_t attributes = platform::getFileAttributes(root(letter) + "ZenTrik.cfg");
    ASSERT_NE(attributes, platform::INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & platform::FILE_ATTRIBUTE_HIDDEN, 0u) << "the marker is not hidden";

    // Each name the file API saw in the root must also appear in mtools' listing.
    const std::string listing = mtoolsListing(image, "::/");
    for (const std::string& name : rootNames) {
        EXPECT_TRUE(listed(listing, name)) << name << " missing for mtools:\n" << listing;
    }
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    const ChildResult hidden =
        runChild({"mattrib", "-i", mtoolsVolume(image), "::/ZenTrik.cfg"}, 60);
    EXPECT_EQ(hidden.exitCode, 0) << hidden.output;
    // The queried path contains no capital H. Any H in mattrib's output is therefore taken as the
    // hidden flag.
    EXPECT_NE(hidden.output.find('H'), std::string::npos) << "mattrib: " << hidden.output;

    // The support folders, file for file as on the CD.
    EXPECT_EQ(driveListing(root(letter) + "freeDos"),
              (std::set<std::string>{"COMMAND.COM", "KERNEL.SYS"}));
    expectSameBothWays(letter, image, "freeDos/KERNEL.SYS", cd.kernel(), scratch);
    expectSameBothWays(letter, image, "freeDos/COMMAND.COM", cd.command(), scratch);
    const std::string guide = cd.folder() + "/UsersGuideHTML";
    // Makes two passes, one over the guide folder and one over its images subfolder. Only regular
    // files are compared; nested folders are skipped.
    for (const std::string& sub : {std::string(), std::string("/images")}) {
        std::set<std::string> onCd;
        for (const auto& entry : std::filesystem::directory_iterator(guide + sub)) {
            if (entry.is_regular_file()) {
                onCd.insert(entry.path().filename().string());
            }
        }
        // Asserts here so that an empty or wrongly placed CD folder cannot leave the loop with
        // nothing to check.
        ASSERT_FALSE(onCd.empty()) << guide + sub;
        std::string windowsSub = sub;
        if (!windowsSub.empty()) {
            // Turns "/images" into "\images" for the file API. The mtools path below keeps the
            // forward slash.
            windowsSub[0] = '\\';
        }
        const std::set<std::string> onDrive =
            driveListing(root(letter) + "UsersGuideHTML" + windowsSub);
        for (const std::string& name : onCd) {
            EXPECT_EQ(onDrive.count(name), 1u) << "UsersGuideHTML" << sub << "/" << name;
            expectSameBothWays(letter, image, "UsersGuideHTML" + sub + "/" + name,
                               readHostFile(guide + sub + "/" + name), scratch);
        }
    }
}

void expectBootFiles(char letter, const std::string& image, const ProductCd& cd,
                     const std::string& scratch) {
    // Copies in the root and in the FreeDOS folder are checked separately. Both must equal the
    // CD's files.
    ASSERT_NE(publicVolumeStart(image), 0u) << "no partition sector on the public zone";
    expectSameBothWays(letter, image, "KERNEL.SYS", cd.kernel(), scratch);
    expectSameBothWays(letter, image, "COMMAND.COM", cd.command(), scratch);
    expectSameBothWays(letter, image, "freeDos/KERNEL.SYS", cd.kernel(), scratch);
    expectSameBothWays(letter, image, "freeDos/COMMAND.COM", cd.command(), scratch);
    const std::string listing = mtoolsListing(image, "::/");
    for (const char* name : {"KERNEL.SYS", "COMMAND.COM", "freeDos"}) {
        EXPECT_TRUE(listed(listing, name)) << name << " missing for mtools:\n" << listing;
    }
}

void expectBootsIntoKernel(const std::string& image, const ProductCd& cd) {
    BootOptions options;
    // With a snapshot, the guest's writes do not reach the image file.
    options.snapshot = true; // the drive's image stays as the run left it
    const BootRun run = bootImage(image, options);
    ASSERT_TRUE(run.qemu.started) << "qemu-system-i386 could not be run";
    ASSERT_FALSE(run.qemu.timedOut) << "no kernel report; serial: " << run.serial;
    ASSERT_EQ(run.qemu.exitCode, kGuestExitStatus) << run.qemu.output << run.serial;
    // The kernel's checksum: h = rotate-left(h, 5) + byte, over the whole file.
    std::uint32_t h = 0;
    for (const unsigned char byte : cd.kernel()) {
        // Rotates h left by 5 bits within 32 bits, then adds the byte. Worked example: for bytes
        // 01h and 02h, h becomes 1, then 32 + 2 = 34, which prints as "00000022".
        h = ((h << 5) | (h >> 27)) + byte;
    }
    char expected[9];
    // Eight uppercase hexadecimal digits with leading zeros, to match the guest's report text.
    std::snprintf(expected, sizeof expected, "%08X", h);
    // Checks that SUM is present before at() reads it. A missing report then fails with the serial
    // output shown.
    ASSERT_EQ(run.reports.count("SUM"), 1u) << run.serial;
    EXPECT_EQ(run.reports.at("SUM"), expected) << "the kernel in memory differs from KERNEL.SYS";
    EXPECT_EQ(run.reports.at("DL"), "80") << "started from the first hard disk";
    EXPECT_EQ(run.reports.at("CS"), "0060");
}

} // namespace testsupport
