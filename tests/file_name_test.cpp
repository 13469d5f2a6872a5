#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#ifndef _WIN32
#include <iconv.h>
#endif

#include "cp932_text.h"
#include "file_name.h"

namespace {

int NameStartAfterBackslash(const std::string& path) { return FindFileNameAfterBackslash(path.c_str(), int(path.size()) - 4); }

TEST(FindFileNameAfterBackslash, FindsTheLastSeparatorThatIsACharacterOfItsOwn)
{
    const std::string hyo = "\x95\x5C", so = "\x83\x5C";  // 表 and ソ: second byte 0x5C
    struct Row {
        std::string path;
        int want;
    } rows[] = {
        {"C:\\pics\\Cat.bmp", 8},
        {"C:\\Cat.bmp", 3},
        {"\\\\server\\share\\x.bmp", 15},
        {"cat.bmp", -1},                      // no backslash at all
        {"\\cat.bmp", -1},                    // the only one is the first byte
        {"C:/pics/cat.bmp", -1},              // a forward slash separates nothing
        {"C:\\" + hyo + ".bmp", 3},           // stem 表, not an empty one
        {"C:\\" + hyo + so + ".bmp", 3},
        {"C:\\" + hyo + "\\a.bmp", 6},        // a real separator after a double-byte character
        {"C:\\x\\" + hyo + "a" + so + ".bmp", 5},
        {"C:\\x\\a.b\\" + hyo + ".bmp", 9},
        {hyo + ".bmp", -1},                   // 表's second byte is not a separator
    };
    for (const Row& row : rows) EXPECT_EQ(NameStartAfterBackslash(row.path), row.want) << row.path;
}

TEST(FindFileNameAfterSlash, TakesTheCurrentFolderWithoutOne)
{
    struct Row {
        std::string path;
        int want;
    } rows[] = {{"/home/me/cat.bmp", 9}, {"cat.bmp", 0}, {"/cat.bmp", 1}, {"a\\b.bmp", 0}, {"./.bmp", 2}};
    for (const Row& row : rows)
        EXPECT_EQ(FindFileNameAfterSlash(row.path.c_str(), int(row.path.size()) - 4), row.want) << row.path;
}

std::string NameOf(const DatabaseName& name)
{
    for (int i = static_cast<int>(strnlen(name.bytes, 32)); i < 32; ++i)
        if (name.bytes[i] != 0) return "(not zero after the name)";
    return std::string(name.bytes, strnlen(name.bytes, 32));
}

TEST(FillDatabaseName, KeepsWholeCharactersOfAtMost31Bytes)
{
    const std::string hyo = "\x95\x5C";
    const std::string thirty(30, 'a');
    struct Row {
        std::string stem, want;
    } rows[] = {
        {"Cat", "Cat"},
        {std::string(31, 'x'), std::string(31, 'x')},
        {std::string(40, 'x'), std::string(31, 'x')},
        {"", ""},
        {thirty + "b", thirty + "b"},
        {thirty + hyo, thirty},          // 表 would need bytes 31 and 32: left out whole
        {"a" + thirty + hyo, "a" + thirty},
        {std::string(29, 'a') + hyo + "z", std::string(29, 'a') + hyo},
        {hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo,
         hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo + hyo},  // 30 of 32 bytes
        {"\xB1\xB2\xB3", "\xB1\xB2\xB3"},  // half-width katakana are single bytes
    };
    for (const Row& row : rows) {
        DatabaseName name;
        memset(name.bytes, 0x7F, sizeof name.bytes);
        FillDatabaseName(row.stem.data(), int(row.stem.size()), &name);
        EXPECT_EQ(NameOf(name), row.want) << row.stem;
        EXPECT_EQ(name.bytes[31], 0);
    }
}

#ifndef _WIN32

// POSIX file names are UTF-8; the database name is their code page 932 form.
TEST(DatabaseNameFromStem, ConvertsUtf8ToCodePage932)
{
    struct Row {
        std::string stem, want;
    } rows[] = {
        {"cat", "cat"},
        {"表ソ", Cp932FromUtf8("表ソ")},
        {"猫の写真", Cp932FromUtf8("猫の写真")},
        {"cat😀dog", "cat?dog"},                        // no code page 932 form
        {"a\xE3\x81z", "a?z"},                          // a broken sequence
        {"ab\xFF", "ab?"},
        {"ﾊﾝｶｸ", "\xCA\xDD\xB6\xB8"},                     // half-width katakana: one byte each
        {"日本語のとても長いファイル名です", Cp932FromUtf8("日本語のとても長いファイル名で")},  // 32 bytes: the first 30
    };
    for (const Row& row : rows) {
        DatabaseName name;
        DatabaseNameFromStem(row.stem.data(), int(row.stem.size()), &name);
        EXPECT_EQ(NameOf(name), row.want) << row.stem;
    }
}

// The name as glibc's iconv makes it, the way the tool made it before the
// table: iconv over the stem, '?' for each character it stops at (the whole
// sequence, or as much of a broken one as hangs together), then the field's
// whole characters.
std::string NameByIconv(iconv_t converter, const std::string& stem)
{
    std::string converted;
    char* in = const_cast<char*>(stem.data());
    size_t inLeft = stem.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        char bytes[1024];
        char* out = bytes;
        size_t outLeft = sizeof bytes;
        size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        converted.append(bytes, out - bytes);
        if (result != static_cast<size_t>(-1)) break;
        unsigned char lead = static_cast<unsigned char>(*in);
        size_t expected = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
        size_t skip = 1;
        while (skip < expected && skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
        in += skip;
        inLeft -= skip;
        converted += '?';
    }
    DatabaseName name;
    FillDatabaseName(converted.data(), int(converted.size()), &name);
    return NameOf(name);
}

std::string NameByTable(const std::string& stem)
{
    DatabaseName name;
    DatabaseNameFromStem(stem.data(), int(stem.size()), &name);
    return NameOf(name);
}

std::string Utf8Of(uint32_t codePoint)
{
    std::string utf8;
    if (codePoint < 0x80) {
        utf8 += char(codePoint);
    } else if (codePoint < 0x800) {
        utf8 += char(0xC0 | codePoint >> 6);
        utf8 += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        utf8 += char(0xE0 | codePoint >> 12);
        utf8 += char(0x80 | (codePoint >> 6 & 0x3F));
        utf8 += char(0x80 | (codePoint & 0x3F));
    } else {
        utf8 += char(0xF0 | codePoint >> 18);
        utf8 += char(0x80 | (codePoint >> 12 & 0x3F));
        utf8 += char(0x80 | (codePoint >> 6 & 0x3F));
        utf8 += char(0x80 | (codePoint & 0x3F));
    }
    return utf8;
}

// The table is glibc's CP932 for every code point, between other
// characters so that a wrong length shows too, and the walk over broken
// UTF-8 gives iconv's '?'s: every sequence of two bytes, and three- and
// four-byte ones over the edges of each byte's ranges.
TEST(DatabaseNameFromStem, IsGlibcsCodePage932ForEveryCharacter)
{
    iconv_t converter = iconv_open("CP932", "UTF-8");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1)) << "iconv has no CP932";
    int mismatches = 0, mapped = 0;
    for (uint32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
        std::string stem = "a" + Utf8Of(codePoint) + "b";
        std::string want = NameByIconv(converter, stem);
        if (want.size() >= 3 && want[1] != '?') ++mapped;
        std::string got = NameByTable(stem);
        if (got != want && ++mismatches <= 20)
            ADD_FAILURE() << "U+" << std::hex << codePoint << ": " << testing::PrintToString(got) << " instead of "
                          << testing::PrintToString(want);
    }
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int first = 0; first < 256; ++first)
        for (int second = 0; second < 256; ++second) {
            std::string stem = {'x', char(first), char(second), 'y'};
            if (NameByTable(stem) != NameByIconv(converter, stem) && ++mismatches <= 20)
                ADD_FAILURE() << "bytes " << testing::PrintToString(stem);
        }
    for (int first = 0xC0; first < 256; ++first)
        for (unsigned char second : edges)
            for (unsigned char third : edges)
                for (unsigned char fourth : edges) {
                    std::string stem = {char(first), char(second), char(third), char(fourth), 'z'};
                    if (NameByTable(stem) != NameByIconv(converter, stem) && ++mismatches <= 20)
                        ADD_FAILURE() << "bytes " << testing::PrintToString(stem);
                }
    iconv_close(converter);
    EXPECT_EQ(mismatches, 0);
    // glibc's CP932 holds some 9,000 characters beyond ASCII; a table that
    // lost them would still agree on '?'.
    EXPECT_GT(mapped, 9000);
}

// A UTF-8 path is cut before the first byte of a character that would not
// fit whole.
TEST(WholePathPrefix, CutsUtf8BeforeACharacterThatDoesNotFit)
{
    const std::string cat = "\xE7\x8C\xAB", smile = "\xF0\x9F\x98\x80";  // 猫 and 😀
    struct Row {
        std::string path;
        int room, want;
    } rows[] = {
        {"abc", 10, 3},                 // all of it fits
        {"abc", 3, 3},
        {"abcd", 3, 3},
        {"ab" + cat, 5, 5},
        {"ab" + cat, 4, 2},             // 猫 would need a fifth byte
        {"ab" + cat, 3, 2},
        {"ab" + cat + "d", 5, 5},       // the cut falls right after 猫
        {"a" + smile, 4, 1},
        {"a" + smile + "b", 5, 5},
        {cat, 2, 0},
        {"a\x80\x80\x80\x80\x80", 5, 2},  // stray continuation bytes: at most three are given up
    };
    for (const Row& row : rows)
        EXPECT_EQ(WholePathPrefix(row.path.c_str(), int(row.path.size()), row.room), row.want)
            << row.path << " in " << row.room;
}

#endif

}  // namespace
