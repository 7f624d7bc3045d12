#pragma once
// Which processes use a volume, as `fuser -m` finds them: open files, working folders, root
// folders, programs and mapped files that lie on the volume's device or under one of its
// folders, or that are one of the given device nodes themselves. Reads /proc (or a tree laid out
// like it); processes whose entries cannot be read (another user's) are passed over.
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct HolderQuery {
    std::vector<std::string> folders; // anything at or below these paths
    std::vector<dev_t> devices;       // anything on a file system of these device numbers
    std::vector<std::string> nodes;   // these files themselves (a disk's device nodes)
    bool includeSelf = false;         // the scanning process is left out unless asked
};

struct ProcessHolder {
    int pid = 0;
    std::string name;             // the command name (/proc/PID/comm)
    std::vector<std::string> how; // "file", "folder" (working folder), "root", "program", "mapped"
};

// Sorted by PID. `procRoot` empty: /proc.
std::vector<ProcessHolder> scanHolders(const HolderQuery& query, const std::string& procRoot = {});

// "name (PID n)" for each, joined with ", ".
std::string describeHolders(const std::vector<ProcessHolder>& holders);

} // namespace platform
