#pragma once
// Which kind of Windows the program runs on, from the version the platform reports.
#include <cstdint>

#include "platform/version.h"

namespace shell {

inline constexpr std::uint8_t kOsUnsupported = 0;
inline constexpr std::uint8_t kOs9x = 2;   // 98, Me: the operations dialog and ASPI
inline constexpr std::uint8_t kOs2000 = 4; // 2000
inline constexpr std::uint8_t kOsNt = 5;   // NT 4.0, XP and later

std::uint8_t osKindOf(const platform::OsVersionInfo& info);
// 0 when the version query fails.
std::uint8_t DetectOsKind();

} // namespace shell
