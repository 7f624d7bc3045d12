#pragma once
// The 512-byte CRC-framed blocks exchanged with the drive's bridge.
//
// ControlBlock (to the drive): N little-endian at 0, 01h at 2, 00h at 3, flags at 4-5 (2 when a
// password is carried), payload from 6, CRC-16 of bytes 0..N-1 at N high byte first, zero after.
// StatusBlock (from the drive): framed the same way, but the CRC at N is stored low byte first.
#include <cstdint>
#include <string_view>

#include "device/commands.h"

namespace device {

using ControlBlock = std::uint8_t[kBlockSize];

inline constexpr std::size_t kPasswordBytes = 8;
inline constexpr std::size_t kHintBytes = 40;
inline constexpr std::uint16_t kFlagPassword = 2;

// Copies the text as bytes into a zero-padded field of `width`, cut to the width; a zero byte
// ends the text as it would a C string.
void copyTextField(std::string_view text, std::uint8_t* field, std::size_t width);

// Writes N, the fixed bytes 01h 00h, the flags and the CRC around a payload already in place at
// 6..N-1, and clears everything after the CRC. `length` must leave room for the CRC (N + 2 at
// most 512); returns false and leaves the block unchanged otherwise.
bool frameControlBlock(ControlBlock& block, std::uint16_t length, std::uint16_t flags);

// Login: N 14, flags 2, the password at 6-13.
void buildLoginBlock(std::string_view password, ControlBlock& block);

// ChangePassword: N 62, flags 2, current password 6-13, new password 14-21, new hint 22-61.
void buildChangePasswordBlock(std::string_view currentPassword, std::string_view newPassword,
                              std::string_view newHint, ControlBlock& block);

// True when the status block's frame checks: N + 2 within the block and the CRC of 0..N-1
// equal to the little-endian word at N.
bool statusBlockValid(const std::uint8_t (&raw)[kBlockSize]);

// Fills `status` from `raw`. The raw copy, write-protect and hint always; failure kind, secure
// zone present, zone count and locked only when the frame checks. A frame that does not check
// gives failure kind 7 and leaves those four at 0.
void parseStatusBlock(const std::uint8_t (&raw)[kBlockSize], StatusBlock& status);

inline constexpr std::uint8_t kFailureBadStatusBlock = 7;

} // namespace device
