/*
 * Builds what a good or refused conversion should leave: the printed lines, and the database bytes
 * assembled from the golden header and pixels, which both the file check and the expected folder
 * state compare against.
 */
#include "cli_fixture.h"

#include <sys/stat.h>

#include <cstring>

#include "palm_golden.h"

std::string NotABitmapLine(const std::string& path) { return "× ビットマップでない -> " + path + "\n"; }
std::string CannotOpenLine(const std::string& path) { return "× 開けない -> " + path + "\n"; }
std::string CannotCreateLine(const std::string& path) { return "× 作成できない -> " + path + "\n"; }
std::string DoneLine(const std::string& path) { return "○ " + path + " 終了。\n"; }

static Bytes FixtureDatabase(const std::string& stem)
{
    Bytes database(104, 0);
    // At most 31 bytes are copied, so byte 31 stays zero and ends the name: a 40-byte stem loses
    // its last 9.
    memcpy(database.data(), stem.data(), stem.size() < 31 ? stem.size() : 31);
    memcpy(database.data() + 32, kConstantHeaderBytes, sizeof kConstantHeaderBytes);
    Bytes pixels = ExpectedFixturePixels();
    database.insert(database.end(), pixels.begin(), pixels.end());
    return database;
}

void ExpectFixtureDatabase(const std::string& pdbPath, const std::string& stem)
{
    Bytes written = ReadFileBytes(pdbPath);
    ASSERT_EQ(written.size(), 25704u) << pdbPath;
    EXPECT_TRUE(written == FixtureDatabase(stem)) << pdbPath << " is not the fixture's database named " << stem;
}

FolderState WithDatabase(FolderState state, const std::string& relativePdbPath, const std::string& stem)
{
    Bytes database = FixtureDatabase(stem);
    // umask can be read only by setting it, so the second call puts the old value back. A mask of
    // 022 gives 0644.
    mode_t mask = umask(0);  // the tool creates its files with 0666 less the umask
    umask(mask);
    state[relativePdbPath] = EntryState{'f', 0666u & ~unsigned(mask), 25704, std::string(database.begin(), database.end())};
    return state;
}

std::string CliFaultTest::PutBitmap(const std::string& name)
{
    WriteFileBytes(PathOf(name), BuildBitmap(FixtureFields()));
    return PathOf(name);
}
