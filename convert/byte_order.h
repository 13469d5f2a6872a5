// Byte order of the file formats. BMP fields are little-endian, Palm fields
// big-endian; the host is little-endian (x86).
#pragma once

#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte swapping assumes a little-endian host");

// The low 16 bits of a number with their two bytes exchanged.
constexpr uint16_t Swap16(uint32_t value)
{
    return static_cast<uint16_t>(((value & 0x00FFu) << 8) | ((value & 0xFF00u) >> 8));
}

// The four bytes of a 32-bit number in reverse order.
constexpr uint32_t Swap32(uint32_t value)
{
    return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) | ((value & 0x00FF0000u) >> 8) |
           ((value & 0xFF000000u) >> 24);
}

// Stores a host integer as a big-endian field.
inline void PutBig16(uint8_t* field, uint32_t value)
{
    uint16_t swapped = Swap16(value);
    memcpy(field, &swapped, sizeof swapped);
}

inline void PutBig32(uint8_t* field, uint32_t value)
{
    uint32_t swapped = Swap32(value);
    memcpy(field, &swapped, sizeof swapped);
}

inline uint16_t GetLittle16(const uint8_t* field)
{
    return static_cast<uint16_t>(static_cast<uint16_t>(field[0]) | static_cast<uint16_t>(field[1]) << 8);
}

inline uint32_t GetLittle32(const uint8_t* field)
{
    return static_cast<uint32_t>(field[0]) | static_cast<uint32_t>(field[1]) << 8 |
           static_cast<uint32_t>(field[2]) << 16 | static_cast<uint32_t>(field[3]) << 24;
}
