/*
 * Gives each test a temporary folder, clears old reports before a conversion and builds the
 * expected lines.
 */
#include "conversion_fixture.h"

#include "convert.h"
#include "cp932_text.h"

std::string ExpectedLine(const char* utf8Format, const std::string& path)
{
    std::string format = utf8Format;
    size_t placeholder = format.find("%s");
    // Adding 2 steps over the "%s", which the format must contain.
    return Cp932FromUtf8(format.substr(0, placeholder)) + path + Cp932FromUtf8(format.substr(placeholder + 2));
}

void ConversionTest::SetUp()
{
    folder = MakeTempFolder();
    ClearReports();
}

void ConversionTest::TearDown() { RemoveTempFolder(folder); }

std::string ConversionTest::Put(const std::string& name, const Bytes& bytes)
{
    std::string path = PathOf(name);
    WriteFileBytes(path, bytes);
    return path;
}

void ConversionTest::Convert(const std::string& path)
{
    ClearReports();
    ConvertBitmapFile(path.c_str());
}

Bytes ConversionTest::PalmPixelsOf(const std::string& pdbPath) const
{
    Bytes file = ReadFileBytes(pdbPath);
    if (file.size() != 25704) return Bytes();
    // The pixels follow the first 104 bytes: 25,704 - 104 = 25,600, or 160 x 160 at one byte each.
    return Bytes(file.begin() + 104, file.end());
}
