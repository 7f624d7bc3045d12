/*
 * Implements the registry over two hive files, each guarded by a lock file beside it. Each call
 * takes a shared or exclusive flock, loads the whole hive into a Hive, finds the key by its path
 * and, when it changes something, serializes the hive back with writeFileAtomically before the
 * lock goes. A RegKey holds only root, path and access, so each value call finds its key again and
 * answers ERROR_KEY_DELETED when it is gone. Every reg* call returns through finish(), and Run
 * value changes are mirrored to autostart after the lock is released.
 */
#include "platform/registry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/atomicwrite.h"
#include "platform/autostart.h"
#include "platform/hive.h"
#include "platform/lasterror.h"
#include "platform/layerconfig.h"

namespace platform {
namespace {

// The rights that count as writing. KEY_READ (0x20019) shares no bit with this set, while
// KEY_WRITE (0x20006) and KEY_ALL_ACCESS do, so only those are refused on a read-only machine
// hive.
constexpr std::uint32_t kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE_ACCESS | WRITE_DAC | WRITE_OWNER;

// isRunKey compares this path without regard to case, and loadHive creates it in a hive that has
// no file yet.
const char* kRunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Holds the hive's lock file for the duration of one call.
class HiveLock {
public:
    // The lock is "<hive file>.lock". Readers take LOCK_SH and writers LOCK_EX, and flock is
    // retried when a signal interrupts it. If open fails, fd_ stays negative and the call goes on
    // without a lock.
    HiveLock(RootKey root, bool exclusive) {
        makeHostFolders(prefixFolder());
        fd_ = ::open((hiveFile(root) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
        }
    }
    // Closing the descriptor releases the flock, so the lock lasts exactly as long as this
    // object's scope.
    ~HiveLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

private:
    int fd_ = -1;
};

// Loads a hive. A hive that was never written holds the keys every installed system has (the
// Run keys among them). ERROR_BADDB for a damaged one.
long loadHive(RootKey root, Hive& hive, std::string* damage = nullptr) {
    std::string text;
    if (!readHostFile(hiveFile(root), text)) {
        // Only a file that is absent counts as never written and gets the default Run key; one
        // that exists but cannot be read is ERROR_BADDB.
        if (::access(hiveFile(root).c_str(), F_OK) == 0)
            return ERROR_BADDB;
        bool created = false;
        hive.create(kRunKeyPath, created);
        return ERROR_SUCCESS;
    }
    std::string error;
    // The parser's message goes to damage only when asked for; nothing is saved on this path, so
    // the damaged file stays as it is.
    if (!hive.parse(text, error)) {
        if (damage)
            *damage = error;
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

long saveHive(RootKey root, const Hive& hive) {
    return writeFileAtomically(hiveFile(root), hive.serialize()) ? ERROR_SUCCESS
                                                                 : ERROR_ACCESS_DENIED;
}

bool machineReadOnly(RootKey root) {
    // The read-only rule applies only to the machine hive, and the layer configuration is loaded
    // again on every check.
    return root == RootKey::LocalMachine && !loadLayerConfig().administrator;
}

long finish(long result) {
    // ERROR_SUCCESS is stored as well, so a successful call clears the last error left by an
    // earlier failure.
    setLastError(static_cast<std::uint32_t>(result));
    return result;
}

bool isRunKey(const std::string& path) {
    return Hive::upper(path) == Hive::upper(kRunKeyPath);
}

std::string joinPath(const std::string& parent, const std::string& child) {
    // An empty parent, a key opened at the hive root, gives the child alone, with no leading
    // backslash.
    return parent.empty() ? child : parent + "\\" + child;
}

} // namespace

std::string hiveFile(RootKey root) {
    return prefixFolder() + (root == RootKey::LocalMachine ? "/system.reg" : "/user.reg");
}

std::string hiveDamage(RootKey root) {
    // Takes only a shared lock, since nothing is written. A hive that loads gives "", while a
    // missing file gives "" as well because loadHive treats it as never written.
    HiveLock lock(root, false);
    Hive hive;
    std::string damage;
    // An existing file that cannot be read, or a parse failure with no message, is reported as
    // "cannot be read".
    if (loadHive(root, hive, &damage) == ERROR_BADDB && damage.empty())
        damage = "cannot be read";
    return damage;
}

long regOpenKey(RootKey root, const std::string& subKey, std::uint32_t access, RegKey& key) {
    // Reset first, so on every failure the caller holds a key with open false.
    key = RegKey{};
    HiveLock lock(root, false);
    Hive hive;
    // Depends on ERROR_SUCCESS being zero: any nonzero code from loading is returned at once.
    if (long result = loadHive(root, hive))
        return finish(result);
    if (!hive.find(subKey))
        return finish(ERROR_FILE_NOT_FOUND);
    // Existence is checked before rights, so a missing key answers ERROR_FILE_NOT_FOUND even for a
    // write open on a read-only hive.
    if ((access & kWriteRights) && machineReadOnly(root))
        return finish(ERROR_ACCESS_DENIED);
    key = RegKey{root, subKey, access, true};
    return finish(ERROR_SUCCESS);
}

long regCreateKey(RootKey root, const std::string& subKey, std::uint32_t access, RegKey& key,
                  bool* created) {
    key = RegKey{};
    if (created)
        *created = false;
    // A path with no components is refused before locking; the hive root itself cannot be created.
    if (Hive::split(subKey).empty())
        return finish(ERROR_INVALID_PARAMETER);
    // Exclusive, since the call may save; the lock is held through the save.
    HiveLock lock(root, true);
    Hive hive;
    if (long result = loadHive(root, hive))
        return finish(result);
    bool exists = hive.find(subKey) != nullptr;
    // Creating needs write access to the hive; opening an existing key needs it only when the
    // rights asked for include writing.
    if (machineReadOnly(root) && (!exists || (access & kWriteRights)))
        return finish(ERROR_ACCESS_DENIED);
    // The hive is written only for a new key; opening an existing one writes nothing.
    if (!exists) {
        bool made = false;
        hive.create(subKey, made);
        if (long result = saveHive(root, hive))
            return finish(result);
    }
    if (created)
        *created = !exists;
    key = RegKey{root, subKey, access, true};
    return finish(ERROR_SUCCESS);
}

long regCloseKey(RegKey& key) {
    // There is no handle table: closing only resets the struct, so a second close of the same
    // RegKey answers ERROR_INVALID_HANDLE.
    if (!key.open)
        return finish(ERROR_INVALID_HANDLE);
    key = RegKey{};
    return finish(ERROR_SUCCESS);
}

long regSetValue(const RegKey& key, const std::string& name, std::uint32_t type, const void* data,
                 std::uint32_t size) {
    if (!key.open)
        return finish(ERROR_INVALID_HANDLE);
    if (!(key.access & KEY_SET_VALUE))
        return finish(ERROR_ACCESS_DENIED);
    // A size of 0 with null data is allowed and stores an empty value.
    if (size && !data)
        return finish(ERROR_INVALID_PARAMETER);
    {
        HiveLock lock(key.root, true);
        Hive hive;
        if (long result = loadHive(key.root, hive))
            return finish(result);
        RegistryNode* node = hive.find(key.path);
        if (!node)
            return finish(ERROR_KEY_DELETED);
        // Values are keyed by upper-cased name, so names that differ only in case share one slot,
        // and the last call's spelling is kept.
        RegistryValue& value = node->values[Hive::upper(name)];
        value.name = name;
        value.type = type;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        value.data.assign(bytes, bytes + size);
        if (long result = saveHive(key.root, hive))
            return finish(result);
    }
    // Runs after the inner block, so the value is saved and the hive lock released first. Only
    // REG_SZ is mirrored, cut at its first zero: "x\0" mirrors "x".
    if (isRunKey(key.path) && type == REG_SZ) {
        std::string text(static_cast<const char*>(data), size);
        text = text.substr(0, text.find('\0'));
        mirrorRunValue(key.root == RootKey::LocalMachine, name, text);
    }
    return finish(ERROR_SUCCESS);
}

long regQueryValue(const RegKey& key, const std::string& name, std::uint32_t* type, void* data,
                   std::uint32_t* size) {
    if (!key.open)
        return finish(ERROR_INVALID_HANDLE);
    if (!(key.access & KEY_QUERY_VALUE))
        return finish(ERROR_ACCESS_DENIED);
    // A buffer without a size is refused, while a size without a buffer asks for the size alone.
    if (data && !size)
        return finish(ERROR_INVALID_PARAMETER);
    HiveLock lock(key.root, false);
    Hive hive;
    if (long result = loadHive(key.root, hive))
        return finish(result);
    RegistryNode* node = hive.find(key.path);
    if (!node)
        return finish(ERROR_KEY_DELETED);
    auto it = node->values.find(Hive::upper(name));
    if (it == node->values.end())
        return finish(ERROR_FILE_NOT_FOUND);
    const RegistryValue& value = it->second;
    if (type)
        *type = value.type;
    auto needed = static_cast<std::uint32_t>(value.data.size());
    // With no size pointer the call only reports the type, which also tells whether the value
    // exists.
    if (!size)
        return finish(ERROR_SUCCESS);
    // Example: a 10-byte value with *size 8 sets *size to 10, copies nothing and answers
    // ERROR_MORE_DATA.
    if (data && *size < needed) {
        *size = needed;
        return finish(ERROR_MORE_DATA);
    }
    if (data && needed)
        std::memcpy(data, value.data.data(), needed);
    *size = needed;
    return finish(ERROR_SUCCESS);
}

long regDeleteValue(const RegKey& key, const std::string& name) {
    if (!key.open)
        return finish(ERROR_INVALID_HANDLE);
    if (!(key.access & KEY_SET_VALUE))
        return finish(ERROR_ACCESS_DENIED);
    {
        HiveLock lock(key.root, true);
        Hive hive;
        if (long result = loadHive(key.root, hive))
            return finish(result);
        RegistryNode* node = hive.find(key.path);
        if (!node)
            return finish(ERROR_KEY_DELETED);
        // erase returns the count removed; 0 means no such value, and the hive is not rewritten.
        if (node->values.erase(Hive::upper(name)) == 0)
            return finish(ERROR_FILE_NOT_FOUND);
        if (long result = saveHive(key.root, hive))
            return finish(result);
    }
    // Every deleted Run value, whatever its type, is passed on with empty text after the lock is
    // released.
    if (isRunKey(key.path))
        mirrorRunValue(key.root == RootKey::LocalMachine, name, "");
    return finish(ERROR_SUCCESS);
}

long regDeleteKey(const RegKey& key, const std::string& subKeyName) {
    if (!key.open)
        return finish(ERROR_INVALID_HANDLE);
    // The name may have several components: key "Software" with "A\B" deletes B from "Software\A",
    // and the parts build that parent path below.
    std::vector<std::string> parts = Hive::split(subKeyName);
    if (parts.empty())
        return finish(ERROR_INVALID_PARAMETER);
    HiveLock lock(key.root, true);
    Hive hive;
    if (long result = loadHive(key.root, hive))
        return finish(result);
    std::string childPath = joinPath(key.path, subKeyName);
    RegistryNode* child = hive.find(childPath);
    if (!child)
        return finish(ERROR_FILE_NOT_FOUND);
    // Neither key.access nor the type of the deleted key is checked; on a read-only machine hive
    // every delete is refused.
    if (!child->subkeys.empty() || machineReadOnly(key.root))
        return finish(ERROR_ACCESS_DENIED);
    std::string parentPath = key.path;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        parentPath = joinPath(parentPath, parts[i]);
    RegistryNode* parent = hive.find(parentPath);
    if (!parent)
        return finish(ERROR_FILE_NOT_FOUND);
    // Subkeys are stored under upper-cased names, so the erase matches the name in any case.
    parent->subkeys.erase(Hive::upper(parts.back()));
    return finish(saveHive(key.root, hive));
}

} // namespace platform
