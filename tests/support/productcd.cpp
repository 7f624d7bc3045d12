/*
 * Builds a host folder laid out as the product CD and keeps the bytes of the program, kernel and
 * command interpreter it wrote, so tests can compare later copies against them. build must run
 * first, because it sets folder_, which map then hands to the drive map as a CD-ROM drive. Each
 * part comes from a host path when one is given, else from a small file written here, while the
 * kernel is always assembled by running nasm through runChild.
 */
#include "support/productcd.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/drivemap.h"
#include "support/qemurunner.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// An empty value counts as unset, so both fall back; with the variable unset, buildProgram yields
// "./bin/" followed by the program's file name.
std::string environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0 ? value : fallback;
}

bool writeHostFile(const fs::path& path, const std::vector<unsigned char>& bytes) {
    // trunc replaces any earlier content, and the result reflects whether opening and writing both
    // succeeded.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<unsigned char> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

std::string ProductCd::buildProgram() {
    return environment("ZENTRIK_BINARY_DIR", ".") + "/bin/zentrik";
}

std::string ProductCd::buildGuide() {
    return environment("ZENTRIK_BINARY_DIR", ".") + "/bin/UsersGuideHTML";
}

bool ProductCd::build(const std::string& folder, const std::string& program,
                      const std::string& guide, std::string& error) {
    folder_ = folder;
    std::error_code failed;
    const fs::path root(folder);
    // create_directories also makes root and the guide folder, so the files below can be written
    // straight into them.
    fs::create_directories(root / "freeDos", failed);
    fs::create_directories(root / "UsersGuideHTML" / "images", failed);
    if (failed) {
        error = "cannot make " + folder + ": " + failed.message();
        return false;
    }

    program_ = program.empty() ? bytesOf("MZ stand-in program of the product CD\r\n")
                               : readHostFile(program);
    // An empty program, whether from an empty host file or one that could not be read, fails the
    // build.
    if (program_.empty() || !writeHostFile(root / "Zentrik.exe", program_)) {
        error = "cannot put the program " + program + " on the CD";
        return false;
    }

    if (guide.empty()) {
        if (!writeHostFile(root / "UsersGuideHTML" / "index.html",
                           bytesOf("<html><body>Velmo Drive</body></html>\n")) ||
            !writeHostFile(root / "UsersGuideHTML" / "images" / "drive.png",
                           bytesOf("\x89PNG stand-in"))) {
            error = "cannot write the user guide";
            return false;
        }
    } else {
        // The copy merges into the UsersGuideHTML folder made above and overwrites same-named
        // files; a guide without index.html at its top counts as failed.
        fs::copy(guide, root / "UsersGuideHTML",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, failed);
        if (failed || !fs::exists(root / "UsersGuideHTML" / "index.html")) {
            error = "cannot copy the user guide " + guide + ": " + failed.message();
            return false;
        }
    }

    const fs::path kernel = root / "freeDos" / "KERNEL.SYS";
    // nasm writes the kernel straight into freeDos within a 120-second bound; a nasm missing from
    // PATH shows as started false, since the child exits 127 when exec fails.
    const ChildResult nasm =
        runChild({"nasm", "-f", "bin", "-o", kernel.string(),
                  environment("ZENTRIK_SOURCE_DIR", ".") + "/tests/kernel/kernel.asm"},
                 120);
    // The file is read back whatever nasm did, because the check below also fails on an empty
    // kernel.
    kernel_ = readHostFile(kernel.string());
    if (!nasm.started || nasm.exitCode != 0 || kernel_.empty()) {
        error = "cannot assemble the stand-in kernel: " + nasm.output;
        return false;
    }
    // A COM program that only returns to its caller (INT 20h), with a note after it.
    command_ = {0xCD, 0x20};
    for (char c : std::string("stand-in COMMAND.COM")) {
        command_.push_back(static_cast<unsigned char>(c));
    }
    if (!writeHostFile(root / "freeDos" / "COMMAND.COM", command_)) {
        error = "cannot write COMMAND.COM";
        return false;
    }
    return true;
}

char ProductCd::map(char letter, std::string& error) {
    return platform::DriveMap::mapCdRom(folder_, letter, error);
}

} // namespace testsupport
