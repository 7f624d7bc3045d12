#pragma once
// Runs a helper program of the system (fusermount3, for example) with an argument vector, never
// through a shell, and waits for it a bounded time.
#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct ChildResult {
    bool started = false;
    bool finished = false; // ended within the limit (else it was killed)
    int exitCode = -1;     // when finished normally
    std::string output;    // what it wrote on standard error and standard output, cut to 4 KiB
};

// Looks `argv[0]` up in PATH. Standard input is /dev/null.
ChildResult runChildProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

} // namespace platform
