#pragma once
// CGIF: an animated GIF played at a position of an owner window, without a
// window of its own. The GIF is split into frames, each a one-frame GIF of
// its own decoded with giflib into a picture (its transparent index kept
// transparent, drawn at the frame's rectangle); a worker thread ("gifAnimationThread") draws them with each
// frame's delay and disposal method through the owner's client context.
//
// Outside data is bounded: the logical screen may be at most 8192 pixels on
// a side and 2^24 pixels in all, and at most 1000 frames are kept.

#include "platform/GdiBitmap.h"
#include "platform/GdiImage.h"
#include "platform/Window.h"
#include "qbclient/core/threads/QBThread.h"
#include "qbclient/ui/common/DrawingUtilities.h"

#include <memory>
#include <mutex>
#include <vector>

class CGIF;

class IGIFCallback {
public:
    virtual ~IGIFCallback() = default;
    // The last frame was shown: true starts over at frame 0, false shows no
    // further frame.
    virtual bool OnGIFLoopEnd(CGIF* animation) = 0;
};

class CGIF {
public:
    static constexpr int kMaxSide = 8192;
    static constexpr long long kMaxPixels = 1LL << 24;
    static constexpr size_t kMaxFrames = 1000;

    CGIF();
    CGIF(const CGIF&) = delete;
    CGIF& operator=(const CGIF&) = delete;
    ~CGIF();

    // Named data: with `tryFileFirst`, the file beside the program first;
    // else, or when that fails, the named data (LoadResourceData).
    bool Load(const char16_t* name, bool tryFileFirst);
    // The file (relative to the program's folder when asked), mapped.
    bool LoadFromFile(const char16_t* name, bool relative);
    // Refuses data of 12 bytes or less, without the "GIF87a"/"GIF89a"
    // signature, past the bounds above or not splitting into whole blocks.
    bool LoadData(const BYTE* data, size_t size);
    void Unload();

    // Draws at (x, y) of the window: a single frame at once, more frames
    // from the animation thread.
    bool Start(HWND window, int x, int y);
    bool Stop();
    // For the owner's WM_PAINT: the current frame again (or frame 0).
    bool Paint(HDC dc, int x, int y);
    // For owners that draw every frame themselves: the next frame into `dc`.
    bool Draw(HDC dc, int x, int y);
    bool HasMultipleFrames() const;

    void SetCallback(IGIFCallback* callback);
    // The background colour; CLR_INVALID: the system window colour.
    void SetBackgroundColor(COLORREF color);
    COLORREF GetBackgroundColor() const;
    SIZE GetSize() const;
    size_t GetFrameCount() const;
    void EnableDrawing(bool enable);

    // How long the thread waits after a frame with this delay (hundredths
    // of a second; 0 counts as 10).
    static DWORD FrameWaitMilliseconds(int delay) { return delay == 0 ? 100u : static_cast<DWORD>(delay) * 10u; }

private:
    struct Frame {
        CImage picture;  // the frame's pixels; transparent ones with alpha 0
        RECT rect{};     // left, top, right, bottom in the logical screen
        int disposal = 0;
        int delay = 10;
    };

    static DWORD ThreadMain(void* self);
    void Run();
    void ResetLocked();
    bool SplitFrames(const BYTE* data, size_t size, std::vector<Frame>& frames) const;
    // Both run under m_lock.
    bool DrawNextFrame(HDC dc, bool advance);
    bool DrawFrame(Frame& frame, HDC dc, int x, int y);
    HBRUSH BackgroundBrushLocked();

    mutable std::recursive_mutex m_lock;
    HWND m_window = nullptr;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_drawingEnabled = true;
    COLORREF m_background = CLR_INVALID;
    HBRUSH m_backgroundBrush = nullptr;
    CMemoryBitmapDC m_offscreen;
    CMemoryBitmapDC m_saved;
    SIZE m_savedSize{0, 0};
    CQBThread m_thread;
    std::vector<Frame> m_frames;
    size_t m_index = 0;
    const Frame* m_previous = nullptr;
    IGIFCallback* m_callback = nullptr;
};
