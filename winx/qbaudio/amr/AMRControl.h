#pragma once
// Parsing an AMR storage file (narrow-band or wide-band) through the
// upstream reader: the magic, the frame count, a seek index of every tenth
// frame and a histogram of frame sizes.

#include "platform/Media.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qbaudio {

class AMRLoadException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EOFException : public std::runtime_error {
public:
    EOFException() : std::runtime_error("end of AMR data") {}
};

// The frame size (header byte included) of a frame type in a mode; 0 for a
// mode other than 0 or 1.
int AmrFrameSize(LONG mode, int frameType);

// A byte reader over the upstream filter's reader.
class AMRStream {
public:
    explicit AMRStream(IAsyncReader* reader);

    // Reads up to `length` bytes at the position and advances; the bytes read.
    // A reader failure reads as the end of the data.
    LONG Read(BYTE* buffer, LONG length);
    LONGLONG Available() const;
    LONGLONG Position() const { return m_position; }
    void SetPosition(LONGLONG position) { m_position = position; }

private:
    CComPtr<IAsyncReader> m_reader;
    LONGLONG m_position = 0;
};

struct AMRFrame {
    std::shared_ptr<std::vector<BYTE>> bytes;
    LONGLONG index = 0;
    LONG mode = 0;
};

class AMRControl {
public:
    // Loads the file; throws AMRLoadException when its magic is not the mode's.
    AMRControl(AMRStream& stream, LONG mode);

    LONGLONG TotalFrames() const { return m_totalFrames; }
    LONGLONG CurrentFrame() const { return m_currentFrame; }
    // The next frame for playback (throws EOFException past the last);
    // frames of another size than the file's usual one become no-data frames.
    AMRFrame NextFrame();
    HRESULT SeekToFrame(LONGLONG frame);

private:
    std::vector<BYTE> ReadFrame();
    LONGLONG FirstFrameOffset() const { return m_mode == 1 ? 9 : 6; }
    int MostCommonSize() const;

    AMRStream& m_stream;
    const LONG m_mode;
    std::vector<LONGLONG> m_seekIndex;
    LONGLONG m_totalFrames = 0;
    LONGLONG m_currentFrame = 0;
    std::map<int, LONGLONG> m_sizes;
};

}  // namespace qbaudio
