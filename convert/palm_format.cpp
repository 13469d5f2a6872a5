#include "palm_format.h"

#include <cstring>

#include "byte_order.h"

void BuildPalmHeaders(const DatabaseName& name, uint8_t h[kPixelsOffset])
{
    memset(h, 0, kPixelsOffset);

    // Database header
    memcpy(h + 0, name.bytes, kDatabaseNameSize);       // name
    PutBig16(h + 32, 0);                                 // attributes
    PutBig16(h + 34, 0);                                 // version
    PutBig32(h + 36, kPalmFixedDate);                    // creationDate
    PutBig32(h + 40, kPalmFixedDate);                    // modificationDate
    PutBig32(h + 44, 0);                                 // lastBackupDate
    PutBig32(h + 48, 4);                                 // modificationNumber
    PutBig32(h + 52, 0);                                 // appInfoID
    PutBig32(h + 56, 0);                                 // sortInfoID
    PutBig32(h + 60, FourCharCode('B', 'T', 'M', 'P'));  // type
    PutBig32(h + 64, FourCharCode('Q', 'v', '7', 'r'));  // creator
    uint32_t seed = 44;                                  // uniqueIDSeed: little-endian on purpose, the one
    memcpy(h + 68, &seed, sizeof seed);                  // field not big-endian: 2C 00 00 00, the host's order
    PutBig32(h + 72, 0);                                 // nextRecordListID
    PutBig16(h + 76, 1);                                 // numRecords

    // Record list entry 0, then the gap
    PutBig32(h + 78, kBitmapHeaderOffset);  // localChunkID
    h[82] = 0;                              // attributes
    h[83] = 0x00;                           // uniqueID
    h[84] = 0xD0;
    h[85] = 0x01;
    PutBig16(h + 86, 0);  // gap

    // Bitmap header
    PutBig16(h + 88, kBitmapWidth);   // width
    PutBig16(h + 90, kBitmapHeight);  // height
    PutBig16(h + 92, kRowBytes);      // rowBytes
    PutBig16(h + 94, 0);              // flags: not compressed, no colour table
    h[96] = kBitsPerPixel;            // pixelSize
    h[97] = 2;                        // version
    PutBig16(h + 98, 0);              // nextDepthOffset
    h[100] = 0;                       // transparentIndex
    h[101] = 0;                       // compressionType
    PutBig16(h + 102, 0);             // reserved
}
