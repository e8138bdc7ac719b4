#include "qbink/ink/import/DigiMemoImporter.h"

#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/QBInkParser.h"
#include "qbink/io/Stream.h"
#include "qbink/kx/Error.h"

#include <cmath>
#include <string_view>

namespace kx::ink {

namespace {

constexpr std::string_view kIdentification = "ACECAD_DIGIMEMO_HANDWRITING_____";
constexpr uint32_t kColours[4] = {0x000000, 0xFF0000, 0x0000FF, 0x00FF00};

bool Raise(int32_t code, const char* text)
{
    raiseIn(kInkIoFacility, code, text);
    return false;
}

// The reader's place in the file.
enum class Step { Identification, Version, Width, Height, Ignored, Records, Point, IgnoredByte };

}  // namespace

bool DigiMemoImporter::convert(InkMessage& message)
{
    InkData& ink = *message.ink;
    Step step = Step::Identification;
    size_t stepBytes = 0;  // bytes of the current field read so far
    uint32_t width = 0, height = 0;
    float scale = 0;
    bool penDown = false;
    bool newStroke = false;
    uint32_t colour = 0;
    unsigned char point[4];
    int32_t largestY = 0;

    unsigned char chunk[4096];
    for (;;) {
        const int32_t got = m_in.read(chunk, sizeof chunk);
        if (got < 0)
            return Raise(InkIoCode::ReadFailure, "DigiMemo read failure");
        if (got == 0)
            break;
        for (int32_t i = 0; i < got; ++i) {
            const unsigned char byte = chunk[i];
            switch (step) {
            case Step::Identification:
                if (byte != static_cast<unsigned char>(kIdentification[stepBytes]))
                    return Raise(InkIoCode::NotFound, "DigiMemo ID string not found");
                if (++stepBytes == kIdentification.size()) {
                    step = Step::Version;
                    stepBytes = 0;
                }
                break;
            case Step::Version:
                if (byte != 1)
                    return Raise(InkIoCode::Version, "unsupported DigiMemo format version");
                step = Step::Width;
                break;
            case Step::Width:
                width |= uint32_t(byte) << (8 * stepBytes);
                if (++stepBytes == 2) {
                    // A zero width would scale every point to infinity.
                    if (width == 0)
                        return Raise(InkIoCode::InvalidData, "invalid DigiMemo ink data");
                    scale = 2560.0f / float(width);
                    step = Step::Height;
                    stepBytes = 0;
                }
                break;
            case Step::Height:
                height |= uint32_t(byte) << (8 * stepBytes);
                if (++stepBytes == 2) {
                    step = Step::Ignored;
                    stepBytes = 0;
                }
                break;
            case Step::Ignored:
                if (++stepBytes == 3) {
                    step = Step::Records;
                    stepBytes = 0;
                }
                break;
            case Step::Records:
                if (byte & 0x80) {
                    if (byte <= 0x87) {
                        penDown = byte & 1;
                        colour = kColours[(byte >> 1) & 3];
                        if (penDown)
                            newStroke = true;
                    } else if (byte == 0x88 || byte == 0x90) {
                        step = Step::IgnoredByte;
                    } else {
                        return Raise(InkIoCode::InvalidData, "invalid DigiMemo ink data");
                    }
                } else if (penDown) {
                    point[0] = byte;
                    stepBytes = 1;
                    step = Step::Point;
                }
                break;
            case Step::IgnoredByte:
                step = Step::Records;
                break;
            case Step::Point: {
                if (byte & 0x80)
                    return Raise(InkIoCode::InvalidData, "invalid DigiMemo ink data");
                point[stepBytes++] = byte;
                if (stepBytes < 4)
                    break;
                step = Step::Records;
                stepBytes = 0;
                const uint32_t x = point[0] | (uint32_t(point[1]) << 7);
                const uint32_t y = point[2] | (uint32_t(point[3]) << 7);
                const uint16_t d = static_cast<uint16_t>(height - y);
                const int32_t inkX = clampRealCoordinate(double(float(x) * scale));
                const int32_t inkY = clampRealCoordinate(double(float(d) * scale));
                if (newStroke) {
                    const InkPen pen{BrushType::Pencil, 4, 0, static_cast<int32_t>(colour)};
                    const int32_t index = ink.findOrAddPen(pen);
                    if (index < 0 || ink.beginStroke(index, inkX, inkY, kNoPressure, 0) < 0)
                        return false;  // out of memory
                    newStroke = false;
                } else if (ink.addPoint(inkX, inkY, kNoPressure) < 0) {
                    return false;
                }
                if (inkY > largestY)
                    largestY = inkY;
                break;
            }
            }
        }
    }
    if (step != Step::Records)
        return Raise(InkIoCode::Truncated, "DigiMemo content not finished");
    message.sizeHor = 2560;
    message.sizeVer = largestY + 80;
    return true;
}

}  // namespace kx::ink
