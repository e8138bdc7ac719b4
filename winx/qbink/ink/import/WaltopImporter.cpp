#include "qbink/ink/import/WaltopImporter.h"

#include "qbink/geom/Numeric.h"
#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/QBInkParser.h"
#include "qbink/io/Stream.h"
#include "qbink/kx/Error.h"

#include <cstdlib>
#include <cstring>

namespace kx::ink {

namespace {

constexpr int32_t kHeaderBytes = 32;
constexpr int32_t kRecordBytes = 6;
constexpr int32_t kPieceBytes = 4092;  // a whole number of records

bool Raise(int32_t code, const char* text)
{
    raiseIn(kInkIoFacility, code, text);
    return false;
}

uint32_t Word(const unsigned char* at)
{
    return at[0] | (uint32_t(at[1]) << 8);
}

// Reads until the buffer is full or the input ends; -1 on an error.
int32_t ReadFull(io::Stream& in, unsigned char* buffer, int32_t count)
{
    int32_t total = 0;
    while (total < count) {
        const int32_t got = in.read(buffer + total, count - total);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

}  // namespace

bool WaltopImporter::convert(InkMessage& message)
{
    InkData& ink = *message.ink;
    unsigned char header[kHeaderBytes];
    if (ReadFull(m_in, header, kHeaderBytes) != kHeaderBytes)
        return Raise(InkIoCode::NotFound, "Cannot read Waltop file header");
    if (std::memcmp(header, "WALTOP", 6) != 0)
        return Raise(InkIoCode::NotFound, "Waltop magic string not found");
    if (Word(header + 6) != 1)
        return Raise(InkIoCode::Version, "Waltop format version not supported");
    const int32_t headerSize = static_cast<int32_t>(Word(header + 10));
    const int32_t areaHeight = static_cast<int32_t>(Word(header + 14));
    const int32_t areaWidth = static_cast<int32_t>(Word(header + 16));
    const int32_t maxPressure = static_cast<int32_t>(Word(header + 18));
    if (areaWidth == 0)
        return Raise(InkIoCode::InvalidData, "Waltop input area width is not valid");
    if (maxPressure == 0)
        return Raise(InkIoCode::InvalidData, "Waltop input pressure maximum is not valid");
    if (headerSize < kHeaderBytes)
        return Raise(InkIoCode::InvalidData, "Waltop header size is not valid");
    unsigned char piece[kPieceBytes];
    for (int32_t rest = headerSize - kHeaderBytes; rest > 0;) {
        const int32_t got = ReadFull(m_in, piece, rest < kPieceBytes ? rest : kPieceBytes);
        if (got < 0)
            return Raise(InkIoCode::ReadFailure, "Waltop format read failure");
        if (got == 0)
            return Raise(InkIoCode::Truncated, "Waltop header unfinished");
        rest -= got;
    }

    const int32_t pen = ink.appendPen(InkPen{BrushType::Pencil, 4, 0, 0x000000});
    if (pen < 0)
        return false;
    const int32_t jump = areaWidth / 10;
    bool open = false;
    int32_t previousH = 0, previousV = 0;
    int32_t largestY = 0;
    for (;;) {
        const int32_t got = ReadFull(m_in, piece, kPieceBytes);
        if (got < 0)
            return Raise(InkIoCode::ReadFailure, "Waltop format read failure");
        if (got == 0)
            break;
        if (got % kRecordBytes != 0)
            return Raise(InkIoCode::Truncated, "Waltop data unfinished");
        for (int32_t at = 0; at < got; at += kRecordBytes) {
            const unsigned char* record = piece + at;
            const unsigned char status = record[0];
            if ((status & 0x05) != 0x05) {
                open = false;
                continue;
            }
            const int32_t v = static_cast<int32_t>(Word(record + 1));
            const int32_t h = static_cast<int32_t>(Word(record + 3));
            if (!open ? (h > areaWidth || v > areaHeight)
                      : (std::abs(h - previousH) > jump || std::abs(v - previousV) > jump))
                continue;
            const int32_t p = ((status & 0x80) ? 256 : 0) + record[5];
            const int32_t pressure = geom::mulDiv(p, 255, maxPressure);
            const int32_t x = clampCoordinate(geom::mulDiv(h, 2560, areaWidth));
            const int32_t y = clampCoordinate(geom::mulDiv(areaHeight - v, 2560, areaWidth));
            const uint8_t byte = static_cast<uint8_t>(pressure < 0 || pressure > 255 ? 255 : pressure);
            if (!open) {
                if (ink.beginStroke(pen, x, y, byte, 0) < 0)
                    return false;  // out of memory
                open = true;
            } else if (ink.addPoint(x, y, byte) < 0) {
                return false;
            }
            previousH = h;
            previousV = v;
            if (y > largestY)
                largestY = y;
        }
    }
    message.sizeHor = 2560;
    message.sizeVer = largestY + 80;
    return true;
}

}  // namespace kx::ink
