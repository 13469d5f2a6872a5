// The picture path's front-end hook (picture/decode.h), for the page's
// module: each Worker converts one file at a time, and the browser gives its
// module memory or refuses it, so a file may have what it asks for at once.

#include "decode.h"

bool AwaitMemory(size_t) { return true; }
