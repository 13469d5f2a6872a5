#include "orientation.h"

// EXIF (CIPA DC-008) names each orientation by where the stored picture's
// first row and first column are shown: 6, for instance, has the first row
// on the right and the first column at the top, a picture to be turned a
// quarter clockwise.
int StoredIndexOfShown(int orientation, int size, int x, int y)
{
    int last = size - 1;
    int row, column;
    switch (orientation) {
    case 2: row = y, column = last - x; break;         // first row at the top, first column on the right
    case 3: row = last - y, column = last - x; break;  // bottom, right
    case 4: row = last - y, column = x; break;         // bottom, left
    case 5: row = x, column = y; break;                // first row on the left, first column at the top
    case 6: row = last - x, column = y; break;         // right, top
    case 7: row = last - x, column = last - y; break;  // right, bottom
    case 8: row = x, column = last - y; break;         // left, bottom
    default: row = y, column = x; break;               // 1: top, left
    }
    return row * size + column;
}
