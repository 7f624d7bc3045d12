#pragma once
// Standard input, output and error as a program started with them closed finds them.
//
// A program started with descriptor 0, 1 or 2 closed (`prog >&-`) would hand that number to the
// next file it opens: a drive image, a device node or a settings file would then receive what
// the program prints, or be read as its input. Called first thing in main, before anything is
// opened, this puts /dev/null on every one of the three that is closed.
namespace platform {

// False when a closed descriptor could not be given /dev/null; the program should then end
// without opening anything.
bool openStandardStreams();

} // namespace platform
