// A temporary folder for the command-line tool's fault tests, the lines it is
// expected to print (UTF-8, one per file), and a check of a database it wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bitmap_fixture.h"
#include "cli_process.h"
#include "folder_state.h"
#include "test_files.h"

std::string NotABitmapLine(const std::string& path);
std::string CannotOpenLine(const std::string& path);
std::string CannotCreateLine(const std::string& path);
std::string DoneLine(const std::string& path);

// A 25,704-byte database named after `stem` holding the fixture image.
void ExpectFixtureDatabase(const std::string& pdbPath, const std::string& stem);

// The folder state with the database for `stem` added, as a good conversion
// of the fixture leaves it: nothing but that one file is new.
FolderState WithDatabase(FolderState state, const std::string& relativePdbPath, const std::string& stem);

class CliFaultTest : public ::testing::Test {
protected:
    void SetUp() override { folder = MakeTempFolder(); }
    void TearDown() override { RemoveTempFolder(folder); }

    std::string PathOf(const std::string& name) const { return folder + "/" + name; }
    std::string PutBitmap(const std::string& name);  // the fixture; returns the path
    CliSetup InFolder() const
    {
        CliSetup setup;
        setup.workingFolder = folder;
        return setup;
    }

    std::string folder;
};
