#include "platform/aspilibrary.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>

#include "platform/aspiservice.h"
#include "platform/lasterror.h"

namespace platform {

namespace {

constexpr ModuleHandle kAspiModule = 0x10000000; // where such a library would be mapped

std::atomic<AspiAvailability> availability{AspiAvailability::FromEnvironment};

bool aspiPresent() {
    switch (availability.load()) {
    case AspiAvailability::Present:
        return true;
    case AspiAvailability::Absent:
        return false;
    case AspiAvailability::FromEnvironment:
        break;
    }
    const char* setting = std::getenv("ZENTRIK_ASPI");
    return setting == nullptr || std::string(setting) != "absent";
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A name, with or without a folder, that names the ASPI library.
bool namesAspi(const std::string& name) {
    const std::string file = upper(name.substr(name.find_last_of("\\/") + 1));
    return file == "WNASPI32.DLL" || file == "WNASPI32";
}

} // namespace

void setAspiAvailability(AspiAvailability value) {
    availability = value;
}

ModuleHandle loadLibrary(const std::string& name) {
    if (!namesAspi(name) || !aspiPresent()) {
        setLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return kAspiModule;
}

ProcAddress getProcAddress(ModuleHandle module, const std::string& name) {
    if (module != kAspiModule) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only the two entry points every ASPI client needs; the buffer and address-translation
    // calls are not offered, so a lookup of them fails as on a library without them.
    if (name == "GetASPI32SupportInfo") {
        return reinterpret_cast<ProcAddress>(&aspi::GetASPI32SupportInfo);
    }
    if (name == "SendASPI32Command") {
        return reinterpret_cast<ProcAddress>(&aspi::SendASPI32Command);
    }
    setLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

bool freeLibrary(ModuleHandle module) {
    if (module != kAspiModule) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

} // namespace platform
