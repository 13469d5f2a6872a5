// A second opinion on the written bitmap: netpbm's palmtopnm, which has its own
// reader of the Palm bitmap format and its own copy of the 8-bit system
// palette, renders the record as the colours the palette table says.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "conversion_fixture.h"
#include "convert.h"
#include "palette.h"
#include "reference_palette.h"

namespace {

// Source entries 0–229 hold exactly the Palm colours, so every Palm index the
// conversion can produce appears; 230–255 hold other colours.
BitmapFields EveryIndexFields()
{
    BitmapFields fields = FixtureFields();
    for (int i = 0; i < 230; ++i) {
        ReferenceColour colour = ReferencePaletteEntry(i);
        fields.palette[4 * i] = uint8_t(colour.blue);
        fields.palette[4 * i + 1] = uint8_t(colour.green);
        fields.palette[4 * i + 2] = uint8_t(colour.red);
    }
    for (int i = 0; i < 160 * 160; ++i) fields.pixelData[i] = uint8_t((i * 37) % 256);
    return fields;
}

TEST_F(ConversionTest, PalmtopnmRendersTheRecordInThePaletteColours)
{
    std::string path = Put("every.bmp", BuildBitmap(EveryIndexFields()));
    Convert(path);
    ASSERT_EQ(g_loggedLines, std::vector<std::string>{ExpectedLine(kDone, path)});
    Bytes database = ReadFileBytes(PathOf("every.pdb"));
    ASSERT_EQ(database.size(), 25704u);

    // The record is everything from its offset, 88, to the end of the file.
    std::string record = PathOf("record.palm"), image = PathOf("record.ppm");
    WriteFileBytes(record, Bytes(database.begin() + 88, database.end()));
    std::string command = "palmtopnm '" + record + "' > '" + image + "'";
    ASSERT_EQ(system(command.c_str()), 0) << "palmtopnm (netpbm) is needed and must accept the record";

    Bytes ppm = ReadFileBytes(image);
    const std::string header = "P6\n160 160\n255\n";
    ASSERT_GE(ppm.size(), header.size());
    ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + header.size()), header);
    ASSERT_EQ(ppm.size(), header.size() + 160 * 160 * 3);

    int indicesSeen[256] = {};
    for (int i = 0; i < 160 * 160; ++i) {
        int index = database[104 + i];
        ++indicesSeen[index];
        const uint8_t* rendered = &ppm[header.size() + 3 * i];
        PaletteColour want = PalmSystemPalette[index];
        // netpbm's table has (17, 17, 17) for entry 215, where the Palm
        // palette has black.
        if (index == 215) want = {17, 17, 17};
        ASSERT_EQ(rendered[0], want.red) << "pixel " << i << ", index " << index;
        ASSERT_EQ(rendered[1], want.green) << "pixel " << i << ", index " << index;
        ASSERT_EQ(rendered[2], want.blue) << "pixel " << i << ", index " << index;
    }
    for (int index = 0; index < 230; ++index) EXPECT_GT(indicesSeen[index], 0) << "index " << index << " never drawn";
}

}  // namespace
