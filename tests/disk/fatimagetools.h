#pragma once
// Helpers of the disk tests that check volumes with real tools: a temporary folder, a drive
// letter bound to an image file, and runs of fsck.fat, sfdisk and mtools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/discovery.h"
#include "device/drivecontext.h"
#include "platform/devicebindings.h"
#include "support/diskimageendpoint.h"

namespace fattest {

struct ToolResult {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Runs a program with an argument vector (no shell) and extra environment entries "NAME=value".
inline ToolResult runTool(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment = {}) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        for (const std::string& e : environment) {
            ::putenv(const_cast<char*>(e.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ToolResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            out.push_back(line);
        }
    }
    return out;
}

// What fsck.fat -n finds in a volume image, without its banner and summary. The drive's volumes
// carry their free cluster count, so a count fsck.fat finds wrong or missing is a finding.
inline std::vector<std::string> fsckFindings(const std::string& volumeImage, int* exitCode) {
    const ToolResult r = runTool({"fsck.fat", "-n", volumeImage});
    *exitCode = r.exitCode;
    std::vector<std::string> findings;
    for (const std::string& line : lines(r.output)) {
        if (line.rfind("fsck.fat ", 0) == 0 || line.rfind(volumeImage + ": ", 0) == 0) {
            continue;
        }
        findings.push_back(line);
    }
    return findings;
}

// Partition entry 1 as `sfdisk --dump` reads it.
struct DumpedPartition {
    bool found = false;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::string type;
    bool bootable = false;
};

// Reads the first partition line ("<device>1 : start=  63, size=  N, type=c, bootable") of a
// dump; sfdisk aligns the numbers with blanks.
inline DumpedPartition firstDumpedPartition(const std::string& dump) {
    DumpedPartition p;
    for (const std::string& line : lines(dump)) {
        const std::size_t colon = line.find(" : start=");
        if (colon == std::string::npos || colon == 0 || line[colon - 1] != '1') {
            continue;
        }
        std::istringstream fields(line.substr(colon + 3));
        for (std::string field; std::getline(fields, field, ',');) {
            const std::size_t from = field.find_first_not_of(' ');
            field = from == std::string::npos ? "" : field.substr(from);
            const std::size_t eq = field.find('=');
            const std::string key = field.substr(0, eq);
            std::string value = eq == std::string::npos ? "" : field.substr(eq + 1);
            value.erase(0, value.find_first_not_of(' '));
            if (key == "start") {
                p.start = std::stoull(value);
            } else if (key == "size") {
                p.size = std::stoull(value);
            } else if (key == "type") {
                p.type = value;
            } else if (key == "bootable") {
                p.bootable = true;
            }
        }
        p.found = true;
        break;
    }
    return p;
}

// A temporary folder removed with everything in it at the end of the test (kept, for a look at
// the images, when ZENTRIK_KEEP_TEST_IMAGES is set).
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zentrik-disk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        if (std::getenv("ZENTRIK_KEEP_TEST_IMAGES") != nullptr) {
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Drive letter E: bound to an image file of `sectors` sectors, selected and opened.
class ImageDrive {
public:
    ImageDrive(const TempDir& dir, std::uint64_t sectors, const std::string& name = "disk.img")
        : image(std::make_shared<testsupport::DiskImageEndpoint>(dir.file(name), sectors)) {
        testsupport::bindImageEndpoint('E', image);
        drive.driveLetter = 'E';
        drive.selected = 1;
        device::OpenDevice(drive);
        image->clearEvents();
    }
    ~ImageDrive() {
        device::CloseDevice(drive);
        platform::unbindDeviceLetter('E');
    }

    std::shared_ptr<testsupport::DiskImageEndpoint> image;
    device::DriveContext drive;
};

} // namespace fattest
