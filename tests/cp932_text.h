// Code page 932 text for the tests, made from readable UTF-8 by the
// platform's own converter (iconv, or WideCharToMultiByte on Windows), so the
// expected bytes never come from the code under test.
#pragma once

#include <string>

std::string Cp932FromUtf8(const std::string& utf8);
