#pragma once
// Writers of small pen-device files for the import tests, and the arithmetic
// their importers must reproduce, written out here on its own.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace pentest {

struct DevicePoint {
    int x;
    int y;
    int pressure = 0;
};
using DeviceStroke = std::vector<DevicePoint>;

inline void PutWord(std::string& out, unsigned value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

// A DigiMemo file: 40 header bytes, then per stroke a pen-down state of the
// colour, its points, and a pen-up state.
inline std::string DigiMemoFile(unsigned width, unsigned height, const std::vector<DeviceStroke>& strokes,
                                int colourIndex = 0)
{
    std::string out = "ACECAD_DIGIMEMO_HANDWRITING_____";
    out += char(1);
    PutWord(out, width);
    PutWord(out, height);
    out += std::string(3, '\0');
    for (const DeviceStroke& stroke : strokes) {
        out += char(0x81 | (colourIndex << 1));
        for (const DevicePoint& p : stroke) {
            out += char(p.x & 0x7F);
            out += char((p.x >> 7) & 0x7F);
            out += char(p.y & 0x7F);
            out += char((p.y >> 7) & 0x7F);
        }
        out += char(0x80 | (colourIndex << 1));
    }
    return out;
}

inline std::string WaltopHeader(unsigned width, unsigned height, unsigned maxPressure, unsigned headerSize = 32)
{
    std::string out = "WALTOP";
    PutWord(out, 1);
    PutWord(out, 0);
    PutWord(out, headerSize);
    PutWord(out, 0);
    PutWord(out, height);
    PutWord(out, width);
    PutWord(out, maxPressure);
    out += std::string(12, '\0');
    out += std::string(headerSize > 32 ? headerSize - 32 : 0, '\0');
    return out;
}

inline void PutWaltopRecord(std::string& out, unsigned status, unsigned v, unsigned h, unsigned pressure)
{
    out += char(status | (pressure & 0x100 ? 0x80 : 0));
    PutWord(out, v);
    PutWord(out, h);
    out += char(pressure & 0xFF);
}

// A Waltop file: touching records per stroke (x along the width, y along the
// height), a lifted record after each.
inline std::string WaltopFile(unsigned width, unsigned height, unsigned maxPressure,
                              const std::vector<DeviceStroke>& strokes)
{
    std::string out = WaltopHeader(width, height, maxPressure);
    for (const DeviceStroke& stroke : strokes) {
        for (const DevicePoint& p : stroke)
            PutWaltopRecord(out, 0x05, unsigned(p.y), unsigned(p.x), unsigned(p.pressure));
        PutWaltopRecord(out, 0x00, 0, 0, 0);
    }
    return out;
}

// A version 2 pen file with one page and one drawing area.
struct PenFileLayout {
    int areaLeft = 30;
    int areaTop = 40;
    int pageLeft = 10;
    int pageTop = 20;
    int pageWidth = 640;
    int pageHeight = 900;
};

inline std::string PenFileStrokes(const std::vector<DeviceStroke>& strokes, bool withPressure)
{
    std::string out;
    for (const DeviceStroke& stroke : strokes) {
        std::string xs, ys, fs;
        for (const DevicePoint& p : stroke) {
            xs += std::to_string(p.x) + " ";
            ys += std::to_string(p.y) + " ";
            fs += std::to_string(p.pressure) + " ";
        }
        out += "<Stroke width=\"3\" color=\"255\"><X>" + xs + "</X><Y>" + ys + "</Y>" +
               (withPressure ? "<F>" + fs + "</F>" : "") + "</Stroke>";
    }
    return out;
}

inline std::string PenFile(const PenFileLayout& layout, const std::string& areaContent)
{
    return "<?xml version=\"1.0\"?>\n<Doc version=\"2.0\">\n  <AreasInfo><AreaInfo name=\"a\" type=\"drawing\" left=\"" +
           std::to_string(layout.areaLeft) + "\" top=\"" + std::to_string(layout.areaTop) +
           "\"/></AreasInfo>\n  <Pages><Page><Paper left=\"" + std::to_string(layout.pageLeft) + "\" top=\"" +
           std::to_string(layout.pageTop) + "\" width=\"" + std::to_string(layout.pageWidth) + "\" height=\"" +
           std::to_string(layout.pageHeight) + "\"/>\n    <Area name=\"a\">" + areaContent +
           "</Area></Page></Pages>\n</Doc>\n";
}

// The importers' arithmetic.
inline int RoundedMulDiv(int64_t a, int64_t b, int64_t c)
{
    const int64_t p = a * b;
    return int((p + (p >= 0 ? c / 2 : -c / 2)) / c);
}

inline int DigiMemoInk(unsigned units, unsigned width)
{
    return int(std::trunc(float(units) * (2560.0f / float(width))));
}

inline int PenFileInk(double n, int areaOrigin, int pageOrigin, int pageWidth)
{
    return int(std::trunc(double(2560.0f / float(pageWidth)) * (n + areaOrigin - pageOrigin)));
}

}  // namespace pentest
