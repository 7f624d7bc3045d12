#pragma once
// The product CD as a folder of the host shown as a CD-ROM drive: the program file under its
// CD name "Zentrik.exe", the HTML user guide "UsersGuideHTML" (with its "images" sub-folder)
// and the FreeDOS folder "freeDos" holding the stand-in KERNEL.SYS (tests/kernel/kernel.asm,
// assembled here) and a small COMMAND.COM of our own. Every search for the FreeDOS files or a
// support folder on a CD then finds something real.
#include <string>
#include <vector>

#include "support/fatimage.h" // readHostFile

namespace testsupport {

class ProductCd {
public:
    // Fills `folder` (created). `program` is the host file copied as Zentrik.exe; empty: a small
    // file of our own stands in. `guide` is the host folder copied as UsersGuideHTML; empty: a
    // page and an image of our own. False with `error` set when a part could not be made.
    bool build(const std::string& folder, const std::string& program, const std::string& guide,
               std::string& error);
    // Maps the folder as a CD-ROM drive in the prefix's drive map; `letter` 0 takes the first
    // free one. Returns the letter, or 0 with `error` set.
    char map(char letter, std::string& error);

    const std::string& folder() const { return folder_; }
    // The files as they were put on the CD, to compare copies with.
    const std::vector<unsigned char>& kernel() const { return kernel_; }
    const std::vector<unsigned char>& command() const { return command_; }
    const std::vector<unsigned char>& program() const { return program_; }

    // The build's desktop program and the user guide the build copies next to it.
    static std::string buildProgram();
    static std::string buildGuide();

private:
    std::string folder_;
    std::vector<unsigned char> kernel_;
    std::vector<unsigned char> command_;
    std::vector<unsigned char> program_;
};

} // namespace testsupport
