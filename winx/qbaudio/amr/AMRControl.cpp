#include "qbaudio/amr/AMRControl.h"

#include <algorithm>
#include <cstring>

namespace qbaudio {

namespace {

constexpr int kNarrowSizes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 6, 6, 6, 1, 1, 1, 1};
constexpr int kWideSizes[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 1, 1, 1, 1, 1, 1};
constexpr char kNarrowMagic[] = "#!AMR\n";
constexpr char kWideMagic[] = "#!AMR-WB\n";
// The seek index is reserved by the file's length, but no further than this.
constexpr LONGLONG kMaxIndexReserve = 1 << 20;

}  // namespace

int AmrFrameSize(LONG mode, int frameType)
{
    if (mode == 0)
        return kNarrowSizes[frameType & 15];
    if (mode == 1)
        return kWideSizes[frameType & 15];
    return 0;
}

AMRStream::AMRStream(IAsyncReader* reader) : m_reader(reader)
{
    if (!reader)
        throw std::invalid_argument("Null AsyncReader in AMRStream");
}

LONGLONG AMRStream::Available() const
{
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (FAILED(m_reader->Length(&total, &available)))
        return 0;
    return available;
}

LONG AMRStream::Read(BYTE* buffer, LONG length)
{
    const LONGLONG available = Available();
    const LONG count = static_cast<LONG>(std::clamp<LONGLONG>(available - m_position, 0, length));
    if (count == 0 || FAILED(m_reader->SyncRead(m_position, count, buffer)))
        return 0;
    m_position += count;
    return count;
}

AMRControl::AMRControl(AMRStream& stream, LONG mode) : m_stream(stream), m_mode(mode)
{
    const std::string_view magic = mode == 1 ? std::string_view(kWideMagic) : std::string_view(kNarrowMagic);
    std::vector<BYTE> head(magic.size());
    m_stream.SetPosition(0);
    if (m_stream.Read(head.data(), static_cast<LONG>(head.size())) != static_cast<LONG>(head.size()) ||
        std::memcmp(head.data(), magic.data(), magic.size()) != 0)
        throw AMRLoadException("not an AMR file of this mode");
    m_seekIndex.reserve(static_cast<size_t>(std::min(m_stream.Available() / 60, kMaxIndexReserve)));
    LONGLONG offset = 0;
    try {
        for (;;) {
            if (m_totalFrames % 10 == 0)
                m_seekIndex.push_back(offset);
            const std::vector<BYTE> frame = ReadFrame();
            offset += static_cast<LONGLONG>(frame.size());
            ++m_totalFrames;
            ++m_sizes[static_cast<int>(frame.size())];
        }
    } catch (const EOFException&) {
    }
    m_stream.SetPosition(FirstFrameOffset());
    m_currentFrame = 0;
}

std::vector<BYTE> AMRControl::ReadFrame()
{
    const LONGLONG start = m_stream.Position();
    BYTE header = 0;
    // A read that fails mid-file ends the data like its real end does.
    if (start >= m_stream.Available() || m_stream.Read(&header, 1) != 1)
        throw EOFException();
    const int size = std::max(1, AmrFrameSize(m_mode, header >> 3));
    std::vector<BYTE> frame(static_cast<size_t>(size), 0);
    frame[0] = header;
    m_stream.Read(frame.data() + 1, size - 1);
    if (start + size <= m_stream.Available())
        m_stream.SetPosition(start + size);
    else
        m_stream.SetPosition(m_stream.Available());
    return frame;
}

int AMRControl::MostCommonSize() const
{
    int best = 0;
    LONGLONG count = -1;
    for (const auto& [size, frames] : m_sizes) {
        if (frames > count) {
            best = size;
            count = frames;
        }
    }
    return best;
}

AMRFrame AMRControl::NextFrame()
{
    if (m_currentFrame >= m_totalFrames)
        throw EOFException();
    std::vector<BYTE> bytes = ReadFrame();
    if (!m_sizes.empty() && bytes.size() != 1 && static_cast<int>(bytes.size()) != MostCommonSize())
        bytes.assign(1, 0x78);  // no data: type 15
    AMRFrame frame{std::make_shared<std::vector<BYTE>>(std::move(bytes)), m_currentFrame, m_mode};
    ++m_currentFrame;
    return frame;
}

HRESULT AMRControl::SeekToFrame(LONGLONG frame)
{
    if (frame < 0 || frame > m_totalFrames)
        return E_INVALIDARG;
    if (frame == m_totalFrames)
        frame = 0;
    const size_t entry = static_cast<size_t>(frame / 10);
    if (entry >= m_seekIndex.size()) {
        m_stream.SetPosition(FirstFrameOffset());
        m_currentFrame = 0;
        return S_OK;
    }
    m_stream.SetPosition(m_seekIndex[entry] + FirstFrameOffset());
    m_currentFrame = static_cast<LONGLONG>(entry) * 10;
    return S_OK;
}

}  // namespace qbaudio
