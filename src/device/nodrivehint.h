#pragma once
// What to add when discovery finds no drive but a USB disk is present that this user cannot
// open: it may well be a Velmo Drive, and the permission doctor says what to do. The main
// window's "no drive" state and `zentrikctl list` show it.
#include <string>

namespace device {

// The sentence, or empty when every USB disk present opens.
std::string NoDriveHint();

} // namespace device
