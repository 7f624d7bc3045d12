#pragma once
// Loadable libraries: the program loads the ASPI library by name and looks up its entry points.
// The only library is the in-process ASPI service "WNASPI32.DLL", which can be configured
// absent (ZENTRIK_ASPI=absent, or setAspiAvailability) to behave like a host without it.
#include <cstdint>
#include <string>

namespace platform {

using ModuleHandle = std::intptr_t; // 0: none
using ProcAddress = void (*)();

enum class AspiAvailability { FromEnvironment, Present, Absent };
void setAspiAvailability(AspiAvailability availability);

// 0 and ERROR_MOD_NOT_FOUND when no such library is present.
ModuleHandle loadLibrary(const std::string& name);
// Null and ERROR_PROC_NOT_FOUND when the library has no such entry point.
ProcAddress getProcAddress(ModuleHandle module, const std::string& name);
bool freeLibrary(ModuleHandle module);

// Entry point types of the ASPI library.
using GetASPI32SupportInfoFunction = std::uint32_t (*)();
using SendASPI32CommandFunction = std::uint32_t (*)(void* srb);

} // namespace platform
