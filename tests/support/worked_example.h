// The write of one data byte, word for word, as a reference for sample indices. Each word is
// SCL + 2 * SDA; every bit takes three samples. START at sample 2, the address byte 0xA0 at 26,
// its ACK at 29, data byte 0x5A at 53 with its ACK at 56, STOP at 60.
#pragma once

#include <cstdint>
#include <vector>

namespace i2c::testing {

inline const std::vector<std::uint16_t> kWorkedExampleWords = {
    3, 3, 1, 0,                                                              // idle, START
    2, 3, 2, 0, 1, 0, 2, 3, 2, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0,  // 0xA0
    0, 1, 0,                                                                 // ACK
    0, 1, 0, 2, 3, 2, 0, 1, 0, 2, 3, 2, 2, 3, 2, 0, 1, 0, 2, 3, 2, 0, 1, 0,  // 0x5A
    0, 1, 0,                                                                 // ACK
    0, 1, 3,                                                                 // STOP
    3};

// Two samples a bit, SDA set in the very sample in which SCL rises: 0xA0 written and acknowledged
// by a bus that means data bits there, and four STOPs and STARTs to the control file's rule.
inline const std::vector<std::uint16_t> kUndersampledWords = {
    3, 3, 1, 0,              // START at 2
    3, 2, 1, 0, 3, 2, 1, 0,  // 1 0 1 0, SDA with SCL
    1, 0, 1, 0, 1, 0, 1, 0,  // 0 0 0 0
    1, 0, 1, 0, 1, 3, 3};    // ACK, a bit, STOP

}  // namespace i2c::testing
