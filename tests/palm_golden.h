// Bytes 32–103 of every database Quorvel writes, worked out by hand from the
// Palm database and bitmap formats.
#pragma once

#include <cstdint>

const uint8_t kConstantHeaderBytes[72] = {
    0x00, 0x00,              // attributes
    0x00, 0x00,              // version
    0xB9, 0x6E, 0xAA, 0xD6,  // creationDate
    0xB9, 0x6E, 0xAA, 0xD6,  // modificationDate
    0x00, 0x00, 0x00, 0x00,  // lastBackupDate
    0x00, 0x00, 0x00, 0x04,  // modificationNumber
    0x00, 0x00, 0x00, 0x00,  // appInfoID
    0x00, 0x00, 0x00, 0x00,  // sortInfoID
    'B',  'T',  'M',  'P',   // type
    'Q',  'v',  '7',  'r',   // creator
    0x2C, 0x00, 0x00, 0x00,  // uniqueIDSeed
    0x00, 0x00, 0x00, 0x00,  // nextRecordListID
    0x00, 0x01,              // numRecords
    0x00, 0x00, 0x00, 0x58,  // record 0 localChunkID
    0x00,                    // record 0 attributes
    0x00, 0xD0, 0x01,        // record 0 uniqueID
    0x00, 0x00,              // gap
    0x00, 0xA0,              // width
    0x00, 0xA0,              // height
    0x00, 0xA0,              // rowBytes
    0x00, 0x00,              // flags
    0x08,                    // pixelSize
    0x02,                    // version
    0x00, 0x00,              // nextDepthOffset
    0x00,                    // transparentIndex
    0x00,                    // compressionType
    0x00, 0x00,              // reserved
};
