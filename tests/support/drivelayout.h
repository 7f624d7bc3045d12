#pragma once
// Emulated drives for the window tests and screenshots: made, plugged into the prefix's drive
// map as zentrikctl does, and laid out as a user would with the sizing form.
#include <cstdint>
#include <string>

namespace testsupport {

// Creates a blank emulated drive of `megabytes` at `imagePath` and plugs it in. The letter, or
// 0 with `error` set.
char plugNewDrive(const std::string& imagePath, const std::string& driveId, std::uint32_t megabytes,
                  std::string& error);

// Lays the drive of `letter` out: one public zone (secureMb 0), or a public and a secure zone
// with `password` and `hint`. 0, or the run's result.
int layOutDrive(char letter, std::uint32_t secureMb, const std::string& password,
                const std::string& hint = "the usual");

} // namespace testsupport
