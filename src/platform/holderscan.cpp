/*
 * Finds the processes that hold files on given folders, devices or device nodes by walking a
 * /proc-style tree. For each numeric entry it checks the cwd, root and exe links, the open
 * descriptors under fd and the lines of maps against one Matcher built once per scan. The Matcher
 * resolves the query's folders with realpath. Only when device numbers are asked for does it read
 * the mount table once, listing network and FUSE mount points whose files it will not stat. Each
 * matching process gets one holder with its kinds of use listed once each, named from comm, and
 * the result is sorted by PID; describeHolders turns it into text.
 */
#include "platform/holderscan.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/mountinfo.h"

namespace platform {

namespace {

// Reads a symbolic link's target; an empty string comes back when readlink fails or yields
// nothing, and matches() then treats it as no match.
std::string linkTarget(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    std::string target(buffer, static_cast<std::size_t>(n));
    // A file removed while open keeps its old name with this mark.
    static const std::string deleted = " (deleted)";
    // The mark is cut only when something precedes it, so a target that is exactly " (deleted)"
    // stays as it is; example: "/mnt/a/log (deleted)" becomes "/mnt/a/log".
    if (target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0) {
        target.resize(target.size() - deleted.size());
    }
    return target;
}

// True when path is the folder itself or lies below it, compared byte-wise after dropping the
// folder's trailing slashes; a bare string prefix is not enough. Example: folder "/mnt/a/" becomes
// "/mnt/a", which takes "/mnt/a" and "/mnt/a/x" but not "/mnt/ab". Either argument empty gives
// false.
bool under(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.empty()) {
        return false;
    }
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') {
        f.pop_back();
    }
    // A folder of "/" (also "//", which the loop reduces to "/") contains every absolute path.
    if (f == "/") {
        return path[0] == '/';
    }
    return path == f ||
           (path.size() > f.size() && path.compare(0, f.size(), f) == 0 && path[f.size()] == '/');
}

// Decides whether a /proc link target or a maps line concerns the query, trying nodes, then
// folders, then device numbers. It keeps a reference to the query, so the query must outlive it,
// as it does inside scanHolders.
class Matcher {
public:
    explicit Matcher(const HolderQuery& query) : query_(query) {
        // Folders are compared as the kernel names them: without symbolic links.
        for (const std::string& folder : query.folders) {
            char resolved[PATH_MAX];
            // When realpath fails, for example for a missing folder, the path is kept as given.
            folders_.push_back(::realpath(folder.c_str(), resolved) ? resolved : folder);
        }
        if (!query.devices.empty()) {
            // A file on a network or FUSE file system is never on one of our devices, and asking
            // for its device number could wait on a server that does not answer.
            static const char* const remote[] = {"fuse", "nfs", "cifs",  "smb",      "9p",
                                                 "ceph", "afs", "sshfs", "glusterfs"};
            // Mount types are matched by prefix, so "fuse.sshfs" or "nfs4" count as remote; each
            // remote mount point is stored once, at the first kind that matches.
            for (const MountEntry& e : readMountInfo()) {
                for (const char* kind : remote) {
                    if (e.fsType.rfind(kind, 0) == 0) {
                        remoteMounts_.push_back(e.mountPoint);
                        break;
                    }
                }
            }
        }
    }
    // `link` is the /proc entry (followed for the device number), `target` what it names.
    bool matches(const std::string& link, const std::string& target) const {
        if (target.empty()) {
            return false;
        }
        for (const std::string& node : query_.nodes) {
            if (target == node) {
                return true;
            }
        }
        for (const std::string& folder : folders_) {
            if (under(target, folder)) {
                return true;
            }
        }
        // Only absolute targets are stat'ed; targets such as "socket:[123]" or "pipe:[456]" have
        // no path to check. stat is given the /proc entry, so it follows it to the file the
        // process holds rather than to whatever now has that name.
        if (!query_.devices.empty() && target[0] == '/' && !onRemote(target)) {
            struct stat st {};
            if (::stat(link.c_str(), &st) == 0 &&
                std::find(query_.devices.begin(), query_.devices.end(), st.st_dev) !=
                    query_.devices.end()) {
                return true;
            }
        }
        return false;
    }
    // A line of /proc/PID/maps: address perms offset dev inode path.
    bool matchesMap(const std::string& line) const {
        // The five leading fields are read as words; the rest of the line, after its padding
        // spaces, is the path, which may itself contain spaces.
        std::istringstream fields(line);
        std::string address, perms, offset, dev, inode;
        if (!(fields >> address >> perms >> offset >> dev >> inode)) {
            return false;
        }
        std::string path;
        std::getline(fields, path);
        const std::size_t start = path.find_first_not_of(' ');
        path = start == std::string::npos ? std::string() : path.substr(start);
        if (path.empty() || path[0] != '/') {
            return false; // anonymous memory, [heap], [stack]...
        }
        // Same mark as in linkTarget: a deleted mapped file is compared under its old name.
        static const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
            path.resize(path.size() - deleted.size());
        }
        for (const std::string& node : query_.nodes) {
            if (path == node) {
                return true;
            }
        }
        for (const std::string& folder : folders_) {
            if (under(path, folder)) {
                return true;
            }
        }
        // The device field is "major:minor" in hexadecimal.
        const std::size_t colon = dev.find(':');
        // Map lines are checked by device number even for files on remote mounts, because the
        // number comes from the line itself and no stat is made.
        if (colon != std::string::npos && !query_.devices.empty()) {
            const unsigned major =
                static_cast<unsigned>(std::strtoul(dev.substr(0, colon).c_str(), nullptr, 16));
            const unsigned minor =
                static_cast<unsigned>(std::strtoul(dev.substr(colon + 1).c_str(), nullptr, 16));
            const dev_t number = ::makedev(major, minor);
            return std::find(query_.devices.begin(), query_.devices.end(), number) !=
                   query_.devices.end();
        }
        return false;
    }

private:
    // True when the path is at or below a network or FUSE mount point; matches() then skips the
    // stat that could wait on an unanswering server.
    bool onRemote(const std::string& path) const {
        for (const std::string& point : remoteMounts_) {
            if (under(path, point)) {
                return true;
            }
        }
        return false;
    }

    const HolderQuery& query_;
    std::vector<std::string> folders_;
    std::vector<std::string> remoteMounts_;
};

// Keeps each kind of use at most once in `how`, in the order it was first found.
void add(std::vector<std::string>& how, const char* what) {
    if (std::find(how.begin(), how.end(), what) == how.end()) {
        how.emplace_back(what);
    }
}

} // namespace

// An unreadable procRoot gives an empty list. A process whose entries vanish or cannot be read
// yields empty targets, no fd listing and an empty maps stream, so it simply does not match.
std::vector<ProcessHolder> scanHolders(const HolderQuery& query, const std::string& procRootIn) {
    const std::string procRoot = procRootIn.empty() ? "/proc" : procRootIn;
    const Matcher matcher(query);
    std::vector<ProcessHolder> out;
    DIR* proc = ::opendir(procRoot.c_str());
    if (proc == nullptr) {
        return out;
    }
    // This process is skipped only when scanning the real /proc; with a given procRoot the PIDs
    // belong to that tree and are not compared with our own.
    const int self = static_cast<int>(::getpid());
    while (dirent* d = ::readdir(proc)) {
        const std::string name = d->d_name;
        // Non-numeric entries such as "self" or "sys" are not processes.
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            })) {
            continue;
        }
        const int pid = std::atoi(name.c_str());
        if (pid == self && !query.includeSelf && procRootIn.empty()) {
            continue;
        }
        const std::string base = procRoot + "/" + name;
        ProcessHolder holder;
        holder.pid = pid;
        static const std::pair<const char*, const char*> links[] = {
            {"cwd", "folder"}, {"root", "root"}, {"exe", "program"}};
        // Each link is read and matched on its own, so one process can be reported as "folder",
        // "root" and "program" at once.
        for (const auto& [entry, what] : links) {
            const std::string link = base + "/" + entry;
            // A root of "/" is every process's: it holds a volume only when that is the volume.
            const std::string target = linkTarget(link);
            if (std::string(entry) == "root" && target == "/") {
                continue;
            }
            if (matcher.matches(link, target)) {
                add(holder.how, what);
            }
        }
        // One matching descriptor is enough to mark "file", so the loop stops there. A process
        // whose fd folder cannot be opened is judged only by its links and maps.
        if (DIR* fds = ::opendir((base + "/fd").c_str())) {
            while (dirent* f = ::readdir(fds)) {
                // Skips "." and ".."; descriptor entries are numbers.
                if (f->d_name[0] == '.') {
                    continue;
                }
                const std::string link = base + "/fd/" + f->d_name;
                if (matcher.matches(link, linkTarget(link))) {
                    add(holder.how, "file");
                    break;
                }
            }
            ::closedir(fds);
        }
        {
            // An unopenable maps file reads no lines; as with fd, the first matching line is
            // enough.
            std::ifstream maps(base + "/maps");
            std::string line;
            while (std::getline(maps, line)) {
                if (matcher.matchesMap(line)) {
                    add(holder.how, "mapped");
                    break;
                }
            }
        }
        // Only processes with some match are named and kept, so comm is read just for them.
        if (holder.how.empty()) {
            continue;
        }
        std::ifstream comm(base + "/comm");
        std::getline(comm, holder.name);
        // An empty or unreadable comm shows as "?".
        if (holder.name.empty()) {
            holder.name = "?";
        }
        out.push_back(std::move(holder));
    }
    ::closedir(proc);
    // readdir gives no particular order, hence the sort by PID.
    std::sort(out.begin(), out.end(),
              [](const ProcessHolder& a, const ProcessHolder& b) { return a.pid < b.pid; });
    return out;
}

// Example: two holders give "bash (PID 12), vim (PID 40)"; an empty list gives an empty string.
std::string describeHolders(const std::vector<ProcessHolder>& holders) {
    std::string text;
    for (const ProcessHolder& h : holders) {
        if (!text.empty()) {
            text += ", ";
        }
        text += h.name + " (PID " + std::to_string(h.pid) + ")";
    }
    return text;
}

} // namespace platform
