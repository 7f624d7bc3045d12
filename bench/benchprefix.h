#pragma once
// A temporary prefix for a benchmark program: $ZENTRIK_PREFIX in /tmp, no host disks, removed
// at exit.
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class BenchPrefix {
public:
    BenchPrefix() {
        char pattern[] = "/tmp/zentrik-bench-XXXXXX";
        path = ::mkdtemp(pattern);
        ::mkdir((path + "/drive_c").c_str(), 0755);
        ::mkdir((path + "/noblock").c_str(), 0755);
        ::setenv("ZENTRIK_PREFIX", path.c_str(), 1);
        ::setenv("ZENTRIK_SYS_BLOCK", (path + "/noblock").c_str(), 1);
    }
    ~BenchPrefix() {
        ::nftw(
            path.c_str(),
            [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    std::string path;
};
