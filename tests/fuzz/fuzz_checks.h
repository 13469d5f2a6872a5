// What both fuzzers need: a broken rule reported as a crash, and a file read
// back whole with the C library alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Prints the broken rule and aborts, which libFuzzer keeps as a crash.
[[noreturn]] void Broken(const char* format, ...);

// The whole file, or false when it cannot be read.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes);
