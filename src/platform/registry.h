#pragma once
// The registry: the machine hive (HKEY_LOCAL_MACHINE) and the user hive (HKEY_CURRENT_USER),
// each a file in the prefix ("system.reg", "user.reg"). Results are Windows error codes
// (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_MORE_DATA, ERROR_BADDB, ...).
//
// Every call loads the hive, acts and, when it changed something, writes the hive back
// atomically under a file lock, so several copies of the program see one registry and each
// read sees the latest write. A hive file that cannot be parsed is never overwritten: every
// call on that hive answers ERROR_BADDB and hiveDamage() tells what is wrong.
//
// When the layer's configuration says the user is no administrator, the machine hive is
// read-only: opening or creating one of its keys with any write right fails with
// ERROR_ACCESS_DENIED, as does deleting one of its keys.
//
// Values under Software\Microsoft\Windows\CurrentVersion\Run of either hive are mirrored as
// XDG autostart entries, so that what runs at log-on on Windows runs at log-on here.
#include <cstdint>
#include <string>

namespace platform {

enum class RootKey { LocalMachine, CurrentUser };

inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr std::uint32_t DELETE_ACCESS = 0x00010000;
inline constexpr std::uint32_t READ_CONTROL = 0x00020000;
inline constexpr std::uint32_t WRITE_DAC = 0x00040000;
inline constexpr std::uint32_t WRITE_OWNER = 0x00080000;
inline constexpr std::uint32_t KEY_READ = 0x00020019;
inline constexpr std::uint32_t KEY_WRITE = 0x00020006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0x000F003F;

inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_DWORD = 4;

// An open key: which hive, its path and the rights it was opened with.
struct RegKey {
    RootKey root = RootKey::LocalMachine;
    std::string path;
    std::uint32_t access = 0;
    bool open = false;
};

long regOpenKey(RootKey root, const std::string& subKey, std::uint32_t access, RegKey& key);
// Opens the key, creating it and every missing parent.
long regCreateKey(RootKey root, const std::string& subKey, std::uint32_t access, RegKey& key,
                  bool* created = nullptr);
long regCloseKey(RegKey& key);

// Stores exactly `size` bytes of `data` (a REG_SZ written without its zero stays without it).
long regSetValue(const RegKey& key, const std::string& name, std::uint32_t type, const void* data,
                 std::uint32_t size);
// `size` holds the buffer's size on entry and the value's size on return. With a buffer too
// small the answer is ERROR_MORE_DATA and `size` is the size needed; with data == nullptr the
// size alone is returned. Nothing beyond the value's bytes is written into the buffer.
long regQueryValue(const RegKey& key, const std::string& name, std::uint32_t* type, void* data,
                   std::uint32_t* size);
long regDeleteValue(const RegKey& key, const std::string& name);
// Deletes a subkey of `key` that has no subkeys of its own (ERROR_ACCESS_DENIED otherwise).
long regDeleteKey(const RegKey& key, const std::string& subKeyName);

// The host file of a hive, and what is wrong with it ("" when it loads).
std::string hiveFile(RootKey root);
std::string hiveDamage(RootKey root);

} // namespace platform
