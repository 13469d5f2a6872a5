// A temporary folder to convert files in, and the lines the conversion is
// expected to report, written here as readable UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bitmap_fixture.h"
#include "log_capture.h"
#include "test_files.h"

const char kNotABitmap[] = "× ビットマップでない -> %s\r\n";
const char kOddFileName[] = "× ファイル名が変 -> %s\r\n";
const char kCannotOpen[] = "× 開けない -> %s\r\n";
const char kBadSize[] = "× サイズ不良 -> %s\r\n";
const char kBadColourCount[] = "× 色数不良 -> %s\r\n";
const char kCannotCreate[] = "× 作成できない -> %s\r\n";
const char kDone[] = "○ %s 終了。\r\n";
const char kOutOfMemory[] = "メモリー不足で処理中断";

// The code page 932 line for a format above and a path, which goes in unchanged.
std::string ExpectedLine(const char* utf8Format, const std::string& path);

class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string PathOf(const std::string& name) const { return JoinPath(folder, name); }
    std::string Put(const std::string& name, const Bytes& bytes);  // returns the path
    // Converts one path; the lines and alerts are in g_loggedLines and g_alerts.
    void Convert(const std::string& path);
    // The pixels of a written database, or nothing if it is not 25,704 bytes.
    Bytes PalmPixelsOf(const std::string& pdbPath) const;

    std::string folder;
};
