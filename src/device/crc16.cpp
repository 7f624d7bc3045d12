/*
 * Folds each byte into the register's high byte, then shifts eight times, XORing 1021h whenever a
 * set bit leaves the top.
 */
#include "device/crc16.h"

namespace device {

std::uint16_t crc16Ccitt(const std::uint8_t* data, std::size_t length, std::uint16_t crc) {
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

} // namespace device
