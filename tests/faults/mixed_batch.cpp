/*
 * Builds test inputs on disk together with the output line expected for each. Every bitmap starts
 * from the same fixture fields, altered in one respect or given run-length pixels, and
 * MakeMixedBatch picks the kind from the index. Files are written under the folder, while the
 * paths and expected lines hold names relative to it, so the tool has to run with that folder as
 * its working directory.
 */
#include "mixed_batch.h"

#include <sys/stat.h>

#include "bitmap_fixture.h"
#include "cli_fixture.h"
#include "test_files.h"

namespace {

// Each row is two runs of 80 pixels, 160 in all: row 3 holds 80 of value 3, then 80 of value 252.
// With 6 bytes for each of 160 rows and the 2-byte end mark, the pixel data comes to 962 bytes.
Bytes RunLengthBitmap()
{
    BitmapFields fields = FixtureFields();
    fields.compression = 1;
    fields.pixelData.clear();
    for (int y = 0; y < 160; ++y) {
        const uint8_t row[] = {80, uint8_t(y), 80, uint8_t(255 - y), 0, 0};  // two runs, end of line
        fields.pixelData.insert(fields.pixelData.end(), row, row + sizeof row);
    }
    fields.pixelData.push_back(0);
    fields.pixelData.push_back(1);  // end of bitmap
    return BuildBitmap(fields);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
Bytes Changed(void (*change)(BitmapFields*))
{
    BitmapFields fields = FixtureFields();
    change(&fields);
    return BuildBitmap(fields);
}

}  // namespace

// The index in each name keeps names distinct across rounds: kind 0 gives g0.bmp, then g11.bmp. A
// count of 11 makes each kind once; 100 makes nine full rounds and one more of kind 0. Entry k of
// paths belongs to entry k of lines.
MixedBatch MakeMixedBatch(const std::string& folder, int count)
{
    MixedBatch batch;
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        std::string path, line;
        switch (i % 11) {
        case 0:
            path = "g" + n + ".bmp";
            WriteFileBytes(JoinPath(folder, path), BuildBitmap(FixtureFields()));
            line = DoneLine(path);
            break;
        case 1:
            path = "r" + n + ".BMP";
            WriteFileBytes(JoinPath(folder, path), RunLengthBitmap());
            line = DoneLine(path);
            break;
        case 2:
            path = "e" + n + ".bmp";
            WriteFileBytes(JoinPath(folder, path), Changed([](BitmapFields* s) { s->infoHeaderSize = 124; }));
            line = DoneLine(path);
            break;
        case 3:
            path = "t" + n + ".bmp";
            WriteFileBytes(JoinPath(folder, path), Changed([](BitmapFields* s) { s->height = 161; }));
            line = "× サイズ不良 -> " + path + "\n";
            break;
        case 4:
            path = "d" + n + ".bmp";
            WriteFileBytes(JoinPath(folder, path), Changed([](BitmapFields* s) { s->bitCount = 24; }));
            line = "× 色数不良 -> " + path + "\n";
            break;
        case 5:
            path = "p" + n + ".bmp";
            WriteFileBytes(JoinPath(folder, path), Changed([](BitmapFields* s) { s->magic[0] = 'P'; }));
            line = NotABitmapLine(path);
            break;
        // Nothing is written here: the path is listed but names no file.
        case 6:
            path = "m" + n + ".bmp";
            line = CannotOpenLine(path);
            break;
        case 7:
            path = "n" + n + ".txt";
            WriteFileBytes(JoinPath(folder, path), Bytes{'h', 'i'});
            line = NotABitmapLine(path);
            break;
        case 8:
            path = "f" + n + ".bmp";
            MakeFolder(JoinPath(folder, path));
            line = CannotOpenLine(path);
            break;
        // The bitmap itself is valid, but a folder already holds the database's name, so the
        // expected line names the .pdb and not the input.
        case 9:
            path = "s" + n + ".bmp";
            WriteFileBytes(JoinPath(folder, path), BuildBitmap(FixtureFields()));
            MakeFolder(JoinPath(folder, "s" + n + ".pdb"));
            line = CannotCreateLine("s" + n + ".pdb");
            break;
        default:
            path = "z" + n + ".bmp";
            WriteFileBytes(JoinPath(folder, path), Bytes());
            line = NotABitmapLine(path);
            break;
        }
        batch.paths.push_back(path);
        batch.lines.push_back(line);
    }
    return batch;
}
