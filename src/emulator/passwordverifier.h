#pragma once
// The drive never keeps a password: it keeps a random salt and a slow salted hash of the eight
// password bytes, and compares a login's bytes against that.
#include <array>
#include <cstdint>

namespace emulator {

using PasswordBytes = std::array<std::uint8_t, 8>;

struct Verifier {
    std::array<std::uint8_t, 16> salt{};
    std::array<std::uint8_t, 32> digest{};
};

// A fresh salt from the system's random source.
std::array<std::uint8_t, 16> freshSalt();
Verifier makeVerifier(const PasswordBytes& password, const std::array<std::uint8_t, 16>& salt);
bool verify(const PasswordBytes& password, const Verifier& verifier);

} // namespace emulator
