/*
 * Derives and checks the drive's password verifier. makeVerifier hashes the eight bytes with a
 * salt, normally one from freshSalt, and verify repeats that hash with the stored salt and
 * compares the two digests.
 */
#include "emulator/passwordverifier.h"

#include <fcntl.h>
#include <random>
#include <unistd.h>

#include "emulator/sha256.h"

namespace emulator {

namespace {

// This is the total number of hashes per derivation. Changing it changes every digest, so a
// verifier made with another count no longer matches.
constexpr int kRounds = 2048;

std::array<std::uint8_t, 32> stretch(const PasswordBytes& password,
                                     const std::array<std::uint8_t, 16>& salt) {
    Sha256 first;
    first.update(salt.data(), salt.size());
    first.update(password.data(), password.size());
    Digest d = first.finish();
    // Rounds 2 to 2048 hash the previous digest followed by the salt, so the password bytes enter
    // only the first round.
    for (int i = 1; i < kRounds; ++i) {
        Sha256 next;
        next.update(d.data(), d.size());
        next.update(salt.data(), salt.size());
        d = next.finish();
    }
    return d;
}

} // namespace

std::array<std::uint8_t, 16> freshSalt() {
    std::array<std::uint8_t, 16> salt{};
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    if (fd >= 0) {
        ssize_t n = ::read(fd, salt.data(), salt.size());
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
        ::close(fd);
    }
    // A failed open or a short read discards the partial bytes and refills all 16 from
    // std::random_device, keeping the low byte of each draw.
    if (got != salt.size()) {
        std::random_device random;
        for (auto& b : salt) {
            b = static_cast<std::uint8_t>(random());
        }
    }
    return salt;
}

Verifier makeVerifier(const PasswordBytes& password, const std::array<std::uint8_t, 16>& salt) {
    return Verifier{salt, stretch(password, salt)};
}

bool verify(const PasswordBytes& password, const Verifier& verifier) {
    auto d = stretch(password, verifier.salt);
    // Differences are ORed together over all 32 bytes, so the loop never stops early at the first
    // mismatch.
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        diff |= static_cast<std::uint8_t>(d[i] ^ verifier.digest[i]);
    }
    return diff == 0;
}

} // namespace emulator
