#include "cli/driveaccess.h"

#include <sys/stat.h>
#include <unistd.h>

#include "device/transport.h"
#include "emulator/emulateddrive.h"
#include "platform/drivemap.h"
#include "platform/fileapi.h"
#include "platform/volumes.h"

namespace cli {

namespace {

// Why an emulated drive cannot be used, from its files, before anything is sent; empty when its
// files look sound.
std::string emulatedFilesFault(const std::string& name, const std::string& image) {
    struct stat st {};
    if (::stat(image.c_str(), &st) != 0) {
        return "the image of drive " + name + " (" + image + ") is gone";
    }
    if (::access(image.c_str(), R_OK | W_OK) != 0) {
        return "the image of drive " + name + " (" + image + ") cannot be read and written";
    }
    emulator::DriveState state;
    std::string error;
    if (!emulator::EmulatedDrive(image).readState(state, error)) {
        return "the state file of drive " + name + " (" + image +
               ".state) is damaged or missing (" + error + ")";
    }
    // The state records the disk's size: an image of another size is not the one it belongs to
    // (truncated, or replaced).
    if (static_cast<std::uint64_t>(st.st_size) != state.sectors * 512) {
        return "the image of drive " + name + " (" + image + ") holds " +
               std::to_string(st.st_size / 512) + " sectors, but its state file records " +
               std::to_string(state.sectors) + ": they do not belong together";
    }
    return {};
}

// Why a probe of an emulated drive failed, as far as its state tells; empty when it does not.
std::string emulatedProbeFault(const std::string& name, const std::string& image) {
    emulator::DriveState state;
    std::string error;
    if (!emulator::EmulatedDrive(image).readState(state, error)) {
        return {};
    }
    if (state.mediaOffline) {
        return "drive " + name + " was ejected: its medium is off line until it is plugged in " +
               "again (zentrikctl emulate replug " + name + ")";
    }
    // Versions are written alike ("3.02.000"), so they compare as text.
    if (state.firmware < "3.01.024") {
        return "drive " + name + " answers with firmware " + state.firmware +
               ", which this program cannot use (it needs 3.01.024 or later)";
    }
    return {};
}

// "a short answer (18 of 36 bytes); ..." when the last command sent moved less data than it
// asked for, else empty. The command itself succeeded at the drive's end, so what fails is most
// likely the bridge, the cable or the port.
std::string shortAnswerText() {
    const device::CommandEnd end = device::lastCommandEnd();
    if (!end.shortAnswer()) {
        return {};
    }
    return "a short answer (" + std::to_string(end.moved) + " of " + std::to_string(end.asked) +
           " bytes); unplug it and plug it in again, or try another cable or port";
}

} // namespace

DriveAccess::~DriveAccess() {
    device::CloseDevice(drive_);
}

int DriveAccess::open(const Invocation& in, char letter) {
    const std::string name = std::string(1, letter) + ":";
    if (platform::getDriveType(name) != platform::DRIVE_REMOVABLE) {
        return in.fail(kFailed, "there is no removable drive " + name);
    }
    const auto mapped = platform::DriveMap::find(letter);
    const bool emulated = mapped && mapped->kind == platform::DriveKind::Emulated;
    if (emulated) {
        if (const std::string fault = emulatedFilesFault(name, mapped->target); !fault.empty()) {
            return in.fail(kFailed, fault);
        }
    }
    int probe = device::ProbeLetter(drive_, letter, entry_);
    if (probe == device::kNoResponse) {
        return in.fail(kNoResponse, "drive " + name + " did not answer");
    }
    if (probe != device::kOk) {
        std::string fault = emulated ? emulatedProbeFault(name, mapped->target) : "";
        if (const std::string answer = shortAnswerText(); fault.empty() && !answer.empty()) {
            fault = "drive " + name + " gave " + answer;
        }
        return in.fail(kFailed, !fault.empty() ? fault
                                               : "drive " + name +
                                                     " is not a Velmo Drive this program can use");
    }
    device::DeviceList list;
    list.append(entry_);
    device::SelectDevice(drive_, list, 0);
    device::OpenDevice(drive_);
    if (!drive_.handleOpen) {
        return in.fail(kFailed, "drive " + name + " could not be opened");
    }
    return kDone;
}

std::string queryFailureText(int result, const std::string& what) {
    if (result == device::kNoResponse) {
        return "the drive did not answer when asked for " + what;
    }
    if (const std::string answer = shortAnswerText(); !answer.empty()) {
        return "the drive gave " + answer + " when asked for " + what;
    }
    return "the drive refused to give " + what;
}

int exitCodeOf(int result) {
    if (result == device::kOk) {
        return kDone;
    }
    return result == device::kNoResponse ? kNoResponse : kFailed;
}

} // namespace cli
