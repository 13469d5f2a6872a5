/*
 * Checks the byte swaps and the fixed header bytes against literal values, so the result does not
 * depend on the code's own constants.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "byte_order.h"
#include "palm_format.h"
#include "palm_golden.h"

namespace {

TEST(ByteOrder, SwapsExchangeTheBytes)
{
    EXPECT_EQ(Swap16(0x1234), 0x3412);
    EXPECT_EQ(Swap16(0xABCD1234), 0x3412);  // only the low 16 bits count
    EXPECT_EQ(Swap16(0x00A0), 0xA000);
    EXPECT_EQ(Swap32(0x12345678u), 0x78563412u);
    EXPECT_EQ(Swap32(0xB96EAAD6u), 0xD6AA6EB9u);
    EXPECT_EQ(Swap32(0x000000FFu), 0xFF000000u);
}

TEST(BuildPalmHeaders, WritesTheNameAndTheConstantBytes)
{
    DatabaseName name;
    memset(name.bytes, 0, sizeof name.bytes);
    memcpy(name.bytes, "Cat", 3);
    uint8_t headers[kPixelsOffset];
    // The filler makes any header byte that BuildPalmHeaders leaves unwritten differ from the
    // expected ones.
    memset(headers, 0xEE, sizeof headers);
    BuildPalmHeaders(name, headers);
    EXPECT_EQ(0, memcmp(headers, name.bytes, 32));
    for (int i = 0; i < 72; ++i) EXPECT_EQ(headers[32 + i], kConstantHeaderBytes[i]) << "byte " << 32 + i;
    // 104 header bytes and 160 x 160 pixels of one byte each.
    EXPECT_EQ(kPalmFileSize, 25704);
}

}  // namespace
