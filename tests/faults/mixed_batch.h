// A batch of files of every kind a drop can hold, good and bad, and the
// lines the command-line tool must print for it.
#pragma once

#include <string>
#include <vector>

struct MixedBatch {
    std::vector<std::string> paths;  // relative to the folder, in the order to convert
    std::vector<std::string> lines;  // the tool's line for each, with its LF
};

// Makes `count` entries in `folder`, the kinds taking turns. The names are
// short ("g0.bmp"), so that a list of thousands of them costs the tool little
// memory of its own.
MixedBatch MakeMixedBatch(const std::string& folder, int count);
