// Reading a picture file whole through the file seam, up to a cap.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "file_io.h"
#include "test_files.h"
#include "convert_picture.h"

namespace {

Bytes Counting(size_t size)
{
    Bytes bytes(size);
    // i * 7 alone repeats every 256 bytes; adding i / 251 shifts the pattern from block to block,
    // so a block read twice or put in the wrong place shows.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(ReadWholeFile, ReadsEveryByteUpToTheCap)
{
    std::string folder = MakeTempFolder();
    // The cap itself is allowed: 100 bytes pass under a cap of 100, and 101 do not.
    struct Row {
        size_t size, cap;
        WholeFileOutcome outcome;
    } rows[] = {
        {0, 100, kWholeFileRead},
        {100, 100, kWholeFileRead},
        {101, 100, kWholeFileTooLarge},
        {(size_t(3) << 20) + 5, size_t(4) << 20, kWholeFileRead},  // past two doublings of the buffer
        {(size_t(3) << 20) + 5, size_t(3) << 20, kWholeFileTooLarge},
    };
    for (const Row& row : rows) {
        std::string path = JoinPath(folder, "file");
        Bytes written = Counting(row.size);
        WriteFileBytes(path, written);
        FileHandle file = OpenForReading(path.c_str());
        ASSERT_NE(file, kNoFile);
        uint8_t* bytes = nullptr;
        size_t size = 0;
        WholeFileOutcome outcome = ReadWholeFile(file, row.cap, &bytes, &size);
        CloseFile(file);
        EXPECT_EQ(outcome, row.outcome) << row.size << " bytes, cap " << row.cap;
        // The buffer belongs to the caller, who releases it with free. An empty file is a
        // successful read too, with a null pointer and size 0.
        if (outcome == kWholeFileRead) {
            ASSERT_EQ(size, row.size);
            EXPECT_TRUE(size == 0 ? bytes == nullptr : Bytes(bytes, bytes + size) == written) << row.size;
            free(bytes);
        }
    }
    RemoveTempFolder(folder);
}

}  // namespace
