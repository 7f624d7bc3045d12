#pragma once
// SHA-256, for the salted password verifier the drive keeps instead of the password.
#include <array>
#include <cstddef>
#include <cstdint>

namespace emulator {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void update(const std::uint8_t* data, std::size_t length);
    Digest finish();

private:
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 8> h_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t total_ = 0;
};

Digest sha256(const std::uint8_t* data, std::size_t length);

} // namespace emulator
