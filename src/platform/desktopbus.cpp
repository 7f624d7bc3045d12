/*
 * Implements the desktop bus over the system D-Bus with sd-bus. Each operation opens its own
 * connection in a Call, builds one method call to the disk service or the login manager, and waits
 * for the reply within a per-call time-out. Failures become a BusResult whose absent flag
 * separates a missing bus or service from other errors. A mutex-guarded process-wide slot holds
 * the implementation in use, created on first request unless a replacement was set.
 */
#include "platform/desktopbus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace platform {

namespace {

// Unmounting a busy disk and mounting one that needs checking can take a while; nothing else
// should take more than a few seconds.
constexpr std::uint64_t kQuickMicros = 5'000'000;
constexpr std::uint64_t kDiskMicros = 30'000'000;

const char* const kUdisks = "org.freedesktop.UDisks2";
const char* const kLogind = "org.freedesktop.login1";

// The mutex makes a swap by setDesktopBus and a lazy creation by desktopBus happen one at a time.
struct Shared {
    std::mutex mutex;
    std::shared_ptr<DesktopBus> bus;
};

Shared& shared() {
    static Shared* s = new Shared; // never destroyed: used by workers at exit
    return *s;
}

// One call to a method of a service on the system bus.
class Call {
public:
    // A failed connection leaves bus_ null and pre-fills result_ as absent, so callers return
    // failure() before building any message.
    Call() {
        const int rc = sd_bus_open_system(&bus_);
        if (rc < 0) {
            bus_ = nullptr;
            result_.absent = true;
            result_.message = "the system's message bus is not available (" +
                              std::string(std::strerror(-rc)) + ")";
        }
    }
    // Releases in reverse order of use: the error text, the reply, then the connection, which is
    // flushed before closing.
    ~Call() {
        sd_bus_error_free(&error_);
        if (reply_ != nullptr) {
            sd_bus_message_unref(reply_);
        }
        if (bus_ != nullptr) {
            sd_bus_flush_close_unref(bus_);
        }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    bool connected() const { return bus_ != nullptr; }
    const BusResult& failure() const { return result_; }

    // Sends `message` (built by the caller) and waits at most `micros`.
    bool send(sd_bus_message* message, std::uint64_t micros, const char* service) {
        // The message reference is dropped whether or not the call succeeds, so callers must not
        // release it after send.
        const int rc = sd_bus_call(bus_, message, micros, &error_, &reply_);
        sd_bus_message_unref(message);
        if (rc >= 0) {
            result_.ok = true;
            return true;
        }
        // Unknown service, no owner, unknown object or ENOENT all count as the service not being
        // there; any other error leaves absent false.
        const std::string name = error_.name ? error_.name : "";
        result_.absent = name == SD_BUS_ERROR_SERVICE_UNKNOWN ||
                         name == SD_BUS_ERROR_NAME_HAS_NO_OWNER ||
                         name == SD_BUS_ERROR_UNKNOWN_OBJECT || rc == -ENOENT;
        if (result_.absent) {
            result_.message = std::string("the service ") + service + " is not running";
        } else if (rc == -ETIMEDOUT) {
            result_.message = std::string("the service ") + service + " did not answer in time";
        } else {
            // Prefers the bus error's own text and falls back to the errno text for rc.
            result_.message = error_.message ? error_.message : std::strerror(-rc);
        }
        return false;
    }

    // Returns null when the message cannot be made; callers report that through buildFailure.
    sd_bus_message* newCall(const char* service, const std::string& path, const char* interface,
                            const char* member) {
        sd_bus_message* m = nullptr;
        if (sd_bus_message_new_method_call(bus_, &m, service, path.c_str(), interface, member) <
            0) {
            return nullptr;
        }
        return m;
    }

    sd_bus_message* reply() const { return reply_; }
    BusResult& result() { return result_; }

private:
    sd_bus* bus_ = nullptr;
    sd_bus_error error_ = SD_BUS_ERROR_NULL;
    sd_bus_message* reply_ = nullptr;
    BusResult result_;
};

BusResult buildFailure() {
    BusResult r;
    r.message = "a message for the system's message bus could not be built";
    return r;
}

class SystemDesktopBus : public DesktopBus {
public:
    // Each disk-service call appends an empty a{sv} options dictionary, the 0 being its element
    // count.
    BusResult unmount(const std::string& node) override {
        Call call;
        if (!call.connected()) {
            return call.failure();
        }
        sd_bus_message* m = call.newCall(kUdisks, udisksBlockPath(node),
                                         "org.freedesktop.UDisks2.Filesystem", "Unmount");
        // Options a{sv}: none.
        if (m == nullptr || sd_bus_message_append(m, "a{sv}", 0) < 0) {
            return buildFailure();
        }
        call.send(m, kDiskMicros, kUdisks);
        return call.result();
    }

    BusResult mount(const std::string& node, std::string& mountPoint) override {
        Call call;
        if (!call.connected()) {
            return call.failure();
        }
        sd_bus_message* m = call.newCall(kUdisks, udisksBlockPath(node),
                                         "org.freedesktop.UDisks2.Filesystem", "Mount");
        if (m == nullptr || sd_bus_message_append(m, "a{sv}", 0) < 0) {
            return buildFailure();
        }
        if (call.send(m, kDiskMicros, kUdisks)) {
            const char* path = nullptr;
            // The mount point is copied while this Call still owns the reply; on failure
            // mountPoint is left as the caller passed it.
            if (sd_bus_message_read(call.reply(), "s", &path) >= 0 && path != nullptr) {
                mountPoint = path;
            }
        }
        return call.result();
    }

    BusResult rescan(const std::string& node) override {
        Call call;
        if (!call.connected()) {
            return call.failure();
        }
        sd_bus_message* m =
            call.newCall(kUdisks, udisksBlockPath(node), "org.freedesktop.UDisks2.Block", "Rescan");
        if (m == nullptr || sd_bus_message_append(m, "a{sv}", 0) < 0) {
            return buildFailure();
        }
        call.send(m, kQuickMicros, kUdisks);
        return call.result();
    }

    // fd is reset first so every early return leaves it at -1.
    BusResult inhibit(const std::string& what, const std::string& why, int& fd) override {
        fd = -1;
        Call call;
        if (!call.connected()) {
            return call.failure();
        }
        sd_bus_message* m = call.newCall(kLogind, "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "Inhibit");
        // what, who, why, mode: "block" holds the machine awake until the descriptor closes.
        if (m == nullptr ||
            sd_bus_message_append(m, "ssss", what.c_str(), "Zentrik", why.c_str(), "block") < 0) {
            return buildFailure();
        }
        if (call.send(m, kQuickMicros, kLogind)) {
            int received = -1;
            // F_DUPFD_CLOEXEC with 3 gives a descriptor numbered 3 or higher, never a standard
            // stream, and closed across exec.
            if (sd_bus_message_read(call.reply(), "h", &received) >= 0 && received >= 0) {
                // The reply owns its descriptor: keep a copy of our own.
                fd = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
            }
            // A successful call without a usable descriptor becomes a failure, so an ok result
            // implies fd is open.
            if (fd < 0) {
                call.result().ok = false;
                call.result().message = "the login manager gave no inhibitor";
            }
        }
        return call.result();
    }
};

} // namespace

// For example, "/dev/sdb1" becomes ".../block_devices/sdb1", and "/dev/dm-0" escapes '-' as "_2d",
// giving "dm_2d0".
std::string udisksBlockPath(const std::string& node) {
    std::string name = node;
    if (name.rfind("/dev/", 0) == 0) {
        name = name.substr(5);
    }
    std::string path = "/org/freedesktop/UDisks2/block_devices/";
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '_') {
            path += static_cast<char>(c);
        } else {
            char escaped[4];
            // Each escape is '_' plus two hexadecimal digits, which with the terminator fills the
            // four-byte buffer exactly.
            std::snprintf(escaped, sizeof escaped, "_%02x", c);
            path += escaped;
        }
    }
    return path;
}

std::shared_ptr<DesktopBus> makeSystemDesktopBus() {
    return std::make_shared<SystemDesktopBus>();
}

// The implementation is created under the lock on first use, so concurrent first callers share one
// instance.
std::shared_ptr<DesktopBus> desktopBus() {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    if (!s.bus) {
        s.bus = makeSystemDesktopBus();
    }
    return s.bus;
}

// A null bus makes the next desktopBus call build a fresh system implementation.
void setDesktopBus(std::shared_ptr<DesktopBus> bus) {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    s.bus = std::move(bus);
}

} // namespace platform
