#include "testing/HersheyFont.h"

#include <fstream>
#include <string>

namespace coralink::testing {

std::vector<HersheyGlyph> ReadHersheyFont(const std::string& path)
{
    std::vector<HersheyGlyph> glyphs;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 8)
            continue;
        HersheyGlyph glyph;
        int pairs = 0;
        try {
            glyph.number = std::stoi(line.substr(0, 5));
            pairs = std::stoi(line.substr(5, 3));
        } catch (const std::exception&) {
            continue;
        }
        // A long glyph goes on over the next lines.
        std::string data = line.substr(8);
        while (data.size() < size_t(pairs) * 2 && std::getline(file, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            data += line;
        }
        if (data.size() < size_t(pairs) * 2 || pairs < 1)
            continue;
        glyph.left = data[0] - 'R';
        glyph.right = data[1] - 'R';
        std::vector<HersheyPoint> stroke;
        for (int i = 1; i < pairs; ++i) {
            const char a = data[size_t(i) * 2], b = data[size_t(i) * 2 + 1];
            if (a == ' ' && b == 'R') {
                if (!stroke.empty())
                    glyph.strokes.push_back(std::move(stroke));
                stroke.clear();
                continue;
            }
            stroke.push_back(HersheyPoint{a - 'R', b - 'R'});
        }
        if (!stroke.empty())
            glyph.strokes.push_back(std::move(stroke));
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

}  // namespace coralink::testing
