#pragma once
// Reads the Hershey vector fonts (Debian's hershey-fonts-data, .jhf files):
// real pen strokes drawn by hand long ago, for the tests of code that takes
// ink. Coordinates are the font's small integers (about -50 … 50, y down).

#include <string>
#include <vector>

namespace coralink::testing {

inline constexpr char kHersheyFontFolder[] = "/usr/share/hershey-fonts";

struct HersheyPoint {
    int x;
    int y;
};

struct HersheyGlyph {
    int number = 0;
    int left = 0;
    int right = 0;
    std::vector<std::vector<HersheyPoint>> strokes;  // pen-down runs, in order
};

// The glyphs of one font file; empty when the file cannot be read.
std::vector<HersheyGlyph> ReadHersheyFont(const std::string& path);

}  // namespace coralink::testing
