#pragma once
// Names on a FAT volume: the 11-byte 8.3 directory name with the NT case flags, long names stored
// in VFAT entries as UTF-16, the aliases Windows gives long names (basis name with a ~n tail) and
// the case-insensitive matching the volume uses.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::fatnames {

using ShortName = std::array<std::uint8_t, 11>; // 8 bytes base, 3 bytes extension, space padded

// Flags byte 12 of a directory entry: Windows NT stores an all-lower-case base or extension as
// upper case in the 8.3 name and remembers the case here, without a long-name entry.
inline constexpr std::uint8_t NtLowerBase = 0x08;
inline constexpr std::uint8_t NtLowerExtension = 0x10;

// The name as a listing shows it: "BASE.EXT", with the NT case flags applied; "." and "..".
std::string displayShortName(const ShortName& raw, std::uint8_t ntFlags);

// A name that is a plain 8.3 name (one case per part, characters allowed in short names) is
// stored in the short entry alone. Returns false when it needs a long-name entry.
bool plainShortName(const std::string& name, ShortName& raw, std::uint8_t& ntFlags);

// The alias of a long name: the basis name, with the first free numeric tail (~1, ~2, ...) when
// the basis lost characters or the basis is taken. taken() says whether an 8.3 name is in use
// in the folder. Returns false when every tail is taken.
bool makeAlias(const std::string& longName, const std::function<bool(const ShortName&)>& taken,
               ShortName& alias);

// Checksum of the short name carried by each long-name entry of the same file.
std::uint8_t checksum(const ShortName& raw);

// Checks a single name component as Windows does after trailing dots and spaces are removed:
// not empty, at most 255 UTF-16 units, no control characters and none of <>:"/\|?*.
bool validLongName(const std::string& name);

// Case-insensitive equality the volume uses for names (ASCII letters fold; other characters
// compare exactly).
bool sameName(const std::string& a, const std::string& b);

// UTF-8 <-> UTF-16 for long-name entries. Invalid input gives false.
bool toUtf16(const std::string& utf8, std::u16string& out);
std::string toUtf8(const std::u16string& utf16);

} // namespace platform::fatnames
