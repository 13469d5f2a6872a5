// Four floats at a time: GCC's and Clang's vector types, which become the
// machine's vector instructions where it has them (SSE2 on every x86-64).
// Loads and stores go through memcpy, so the arrays need no alignment.
#pragma once

#include <cstring>

typedef float Floats4 __attribute__((vector_size(16)));
typedef int Ints4 __attribute__((vector_size(16)));  // comparisons give -1 (true) or 0

inline Floats4 Load4(const float* from)
{
    Floats4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline Floats4 Splat4(float f) { return Floats4{f, f, f, f}; }
