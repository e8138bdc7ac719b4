// CGIF: splitting a GIF into frames, drawing them with their disposals, and
// the animation thread.

#include "qbclient/ui/common/GifAnimation.h"

#include "platform/Display.h"
#include "qbclient/core/resources/ResourceData.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 13;

int Le16(const BYTE* at)
{
    return at[0] | (at[1] << 8);
}

size_t ColorTableSize(BYTE packed)
{
    return (packed & 0x80) ? 3u * (1u << ((packed & 7) + 1)) : 0u;
}

// Skips data sub-blocks from `pos` up to and past the zero length byte;
// false when they run past the end.
bool SkipSubBlocks(const BYTE* data, size_t size, size_t& pos)
{
    while (pos < size) {
        const BYTE length = data[pos++];
        if (length == 0)
            return true;
        if (size - pos < length)
            return false;
        pos += length;
    }
    return false;
}

struct MemoryReader {
    const BYTE* data;
    size_t size;
    size_t pos;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), reader->size - reader->pos);
    std::memcpy(out, reader->data + reader->pos, n);
    reader->pos += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

// Decodes a one-frame GIF into straight BGRA pixels, the transparent index
// (if any) with alpha 0.
bool DecodeFrame(const std::vector<BYTE>& bytes, CImage& picture)
{
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, &ReadMemory, &error));
    if (!gif || DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount < 1)
        return false;
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* colors = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const int width = image.ImageDesc.Width;
    const int height = image.ImageDesc.Height;
    if (!colors || !image.RasterBits || width <= 0 || height <= 0 ||
        static_cast<long long>(width) * height > CGIF::kMaxPixels)
        return false;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif.get(), 0, &control);
    if (!picture.Create(width, height, 32, CImage::createAlphaChannel))
        return false;
    auto* out = static_cast<DWORD*>(picture.GetBits());
    for (long long i = 0; i < static_cast<long long>(width) * height; ++i) {
        const int index = image.RasterBits[i];
        if (index == control.TransparentColor || index >= colors->ColorCount) {
            out[i] = 0;
            continue;
        }
        const GifColorType& c = colors->Colors[index];
        out[i] = 0xFF000000u | (DWORD{c.Red} << 16) | (DWORD{c.Green} << 8) | c.Blue;
    }
    return true;
}

}  // namespace

CGIF::CGIF()
{
    m_thread.SetName(CString(u"gifAnimationThread"));
}

CGIF::~CGIF()
{
    Stop();
    std::lock_guard lock(m_lock);
    ResetLocked();
}

bool CGIF::Load(const char16_t* name, bool tryFileFirst)
{
    if (tryFileFirst && LoadFromFile(name, true))
        return true;
    CBuffer buffer;
    return LoadResourceData(buffer, name) && LoadData(buffer.GetData(), buffer.GetSize());
}

bool CGIF::LoadFromFile(const char16_t* name, bool relative)
{
    CBuffer buffer;
    return LoadFromAppFolder(buffer, name, relative) && LoadData(buffer.GetData(), buffer.GetSize());
}

bool CGIF::LoadData(const BYTE* data, size_t size)
{
    if (!data || size <= 12 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
        return false;
    Stop();  // never while holding the lock: the thread takes it per frame
    std::lock_guard lock(m_lock);
    ResetLocked();
    const int width = Le16(data + 6);
    const int height = Le16(data + 8);
    if (width > kMaxSide || height > kMaxSide || static_cast<long long>(width) * height > kMaxPixels)
        return false;
    std::vector<Frame> frames;
    if (!SplitFrames(data, size, frames))
        return false;
    m_frames = std::move(frames);
    m_width = width;
    m_height = height;
    if (data[10] & 0x80) {
        const BYTE* entry = data + kHeaderSize + 3 * static_cast<size_t>(data[11]);
        if (static_cast<size_t>(data[11]) * 3 + 3 <= ColorTableSize(data[10]))
            m_background = RGB(entry[0], entry[1], entry[2]);
    }
    return true;
}

void CGIF::Unload()
{
    Stop();
    std::lock_guard lock(m_lock);
    ResetLocked();
}

void CGIF::ResetLocked()
{
    if (m_window && m_width > 0 && m_height > 0) {
        const RECT area{m_x, m_y, m_x + m_width, m_y + m_height};
        InvalidateRect(m_window, &area, TRUE);
    }
    m_window = nullptr;
    m_x = m_y = m_width = m_height = 0;
    m_background = CLR_INVALID;
    if (m_backgroundBrush)
        DeleteObject(m_backgroundBrush);
    m_backgroundBrush = nullptr;
    m_offscreen.Release(true);
    m_saved.Release(true);
    m_savedSize = SIZE{0, 0};
    m_frames.clear();
    m_index = 0;
    m_previous = nullptr;
}

bool CGIF::SplitFrames(const BYTE* data, size_t size, std::vector<Frame>& frames) const
{
    const size_t header = kHeaderSize + ColorTableSize(data[10]);
    if (size < header)
        return false;
    size_t pos = header;
    size_t extensionStart = 0;
    bool haveExtension = false;
    int delay = 10;
    int disposal = 0;
    const auto addFrame = [&](size_t start, size_t end) {
        if (frames.size() >= kMaxFrames)
            return false;
        std::vector<BYTE> mini(data, data + header);
        mini.insert(mini.end(), data + start, data + end);
        mini.push_back(0x3B);
        Frame frame;
        frame.disposal = disposal;
        frame.delay = delay;
        static_cast<void>(DecodeFrame(mini, frame.picture));  // a frame without picture draws nothing
        frames.push_back(std::move(frame));
        delay = 10;
        disposal = 0;
        haveExtension = false;
        return true;
    };
    while (pos < size) {
        const BYTE kind = data[pos];
        if (kind == 0x3B)
            return true;
        if (kind == 0x21) {
            if (size - pos < 3)
                return false;
            const size_t start = pos;
            const BYTE label = data[pos + 1];
            const BYTE blockSize = data[pos + 2];
            if (size - pos - 3 < blockSize)
                return false;
            pos += 3 + blockSize;
            if (!SkipSubBlocks(data, size, pos))
                return false;
            if (label == 0xF9 && blockSize >= 4) {
                extensionStart = start;
                haveExtension = true;
                delay = Le16(data + start + 4);
                disposal = (data[start + 3] >> 2) & 7;
            } else if (label == 0x01) {
                if (!addFrame(haveExtension ? extensionStart : start, pos))
                    return false;
            }
            continue;
        }
        if (kind == 0x2C) {
            if (size - pos < 11)
                return false;
            const size_t descriptor = pos;
            pos += 10 + ColorTableSize(data[descriptor + 9]);
            if (pos >= size)
                return false;
            ++pos;  // the LZW minimum code size
            if (!SkipSubBlocks(data, size, pos))
                return false;
            const RECT rect{Le16(data + descriptor + 1), Le16(data + descriptor + 3),
                            Le16(data + descriptor + 1) + Le16(data + descriptor + 5),
                            Le16(data + descriptor + 3) + Le16(data + descriptor + 7)};
            if (!addFrame(haveExtension ? extensionStart : descriptor, pos))
                return false;
            frames.back().rect = rect;
            continue;
        }
        return false;
    }
    return pos == size;
}

// ---- Playing -------------------------------------------------------------------------

bool CGIF::Start(HWND window, int x, int y)
{
    Stop();
    std::unique_lock lock(m_lock);
    if (m_window && m_width > 0 && m_height > 0) {
        const RECT area{m_x, m_y, m_x + m_width, m_y + m_height};
        InvalidateRect(m_window, &area, TRUE);
    }
    m_x = x;
    m_y = y;
    m_window = window;
    if (m_frames.size() < 2) {
        m_index = 0;
        if (!IsWindow(window) || !IsWindowVisible(window))
            return true;
        const HDC dc = GetDC(window);
        if (dc) {
            static_cast<void>(DrawNextFrame(dc, true));
            ReleaseDC(window, dc);
        }
        return true;
    }
    lock.unlock();
    return m_thread.Start(&CGIF::ThreadMain, this);
}

bool CGIF::Stop()
{
    return m_thread.Stop();
}

DWORD CGIF::ThreadMain(void* self)
{
    static_cast<CGIF*>(self)->Run();
    return 0;
}

void CGIF::Run()
{
    while (!m_thread.IsStopRequested()) {
        bool drew = false;
        int delay = 0;
        bool hasPrevious = false;
        {
            std::lock_guard lock(m_lock);
            if (IsWindow(m_window) && IsWindowVisible(m_window)) {
                const HDC dc = GetDC(m_window);
                if (dc) {
                    drew = DrawNextFrame(dc, true);
                    ReleaseDC(m_window, dc);
                }
            } else {
                m_index = 0;
            }
            hasPrevious = m_previous != nullptr;
            delay = hasPrevious ? m_previous->delay : 0;
        }
        // Waits happen outside the lock, in steps of 10 ms on the stop event.
        if (drew && hasPrevious) {
            for (DWORD waited = 0; waited < FrameWaitMilliseconds(delay); waited += 10) {
                if (m_thread.WaitForStopEvent(10))
                    break;
            }
        } else {
            m_thread.WaitForStopEvent(250);
        }
    }
}

bool CGIF::Paint(HDC dc, int x, int y)
{
    std::lock_guard lock(m_lock);
    if (m_thread.IsRunning() && m_frames.size() >= 2) {
        m_x = x;
        m_y = y;
        return DrawNextFrame(dc, false);
    }
    if (m_frames.empty())
        return false;
    return DrawFrame(m_frames.front(), dc, x, y);
}

bool CGIF::Draw(HDC dc, int x, int y)
{
    std::lock_guard lock(m_lock);
    m_x = x;
    m_y = y;
    return DrawNextFrame(dc, true);
}

bool CGIF::DrawNextFrame(HDC dc, bool advance)
{
    if (m_frames.empty()) {
        m_index = 0;
        return false;
    }
    if (m_index >= m_frames.size()) {
        if (m_callback && !m_callback->OnGIFLoopEnd(this))
            return false;
        m_index = 0;
    }
    const bool drawn = DrawFrame(m_frames[m_index], dc, m_x, m_y);
    if (advance && m_frames.size() > 1)
        ++m_index;
    return drawn;
}

HBRUSH CGIF::BackgroundBrushLocked()
{
    if (m_background == CLR_INVALID)
        return GetSysColorBrush(COLOR_WINDOW);
    if (!m_backgroundBrush)
        m_backgroundBrush = CreateSolidBrush(m_background);
    return m_backgroundBrush;
}

bool CGIF::DrawFrame(Frame& frame, HDC dc, int x, int y)
{
    if (!m_drawingEnabled || m_width <= 0 || m_height <= 0)
        return false;
    if (!m_offscreen.Dc()) {
        if (!m_offscreen.Create(dc, m_width, m_height))
            return false;
        BitBlt(m_offscreen, 0, 0, m_width, m_height, dc, x, y, SRCCOPY);
    }
    if (&frame == &m_frames.front()) {
        const RECT all{0, 0, m_width, m_height};
        FillRect(m_offscreen, &all, BackgroundBrushLocked());
    }
    if (m_previous) {
        if (m_previous->disposal == 2)
            FillRect(m_offscreen, &m_previous->rect, BackgroundBrushLocked());
        else if (m_previous->disposal == 3 && m_saved.Dc())
            BitBlt(m_offscreen, m_previous->rect.left, m_previous->rect.top, m_savedSize.cx, m_savedSize.cy, m_saved,
                   0, 0, SRCCOPY);
    }
    const int w = frame.rect.right - frame.rect.left;
    const int h = frame.rect.bottom - frame.rect.top;
    if (frame.disposal == 3 && w > 0 && h > 0) {
        if (!m_saved.Dc() || m_savedSize.cx != w || m_savedSize.cy != h) {
            if (!m_saved.Create(dc, w, h))
                return false;
            m_savedSize = SIZE{w, h};
        }
        BitBlt(m_saved, 0, 0, w, h, m_offscreen, frame.rect.left, frame.rect.top, SRCCOPY);
    }
    if (frame.picture.IsNull() || w <= 0 || h <= 0)
        return false;
    const HDC picture = frame.picture.GetDC();
    if (!picture)
        return false;
    const BOOL rendered = AlphaBlend(m_offscreen, frame.rect.left, frame.rect.top, w, h, picture, 0, 0,
                                     frame.picture.GetWidth(), frame.picture.GetHeight(),
                                     BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    frame.picture.ReleaseDC();
    if (!rendered)
        return false;
    BitBlt(dc, x, y, m_width, m_height, m_offscreen, 0, 0, SRCCOPY);
    m_previous = &frame;
    return true;
}

bool CGIF::HasMultipleFrames() const
{
    std::lock_guard lock(m_lock);
    return m_frames.size() >= 2;
}

void CGIF::SetCallback(IGIFCallback* callback)
{
    std::lock_guard lock(m_lock);
    m_callback = callback;
}

void CGIF::SetBackgroundColor(COLORREF color)
{
    std::lock_guard lock(m_lock);
    m_background = color;
    if (m_backgroundBrush)
        DeleteObject(m_backgroundBrush);
    m_backgroundBrush = nullptr;
}

COLORREF CGIF::GetBackgroundColor() const
{
    std::lock_guard lock(m_lock);
    return m_background;
}

SIZE CGIF::GetSize() const
{
    std::lock_guard lock(m_lock);
    return SIZE{m_width, m_height};
}

size_t CGIF::GetFrameCount() const
{
    std::lock_guard lock(m_lock);
    return m_frames.size();
}

void CGIF::EnableDrawing(bool enable)
{
    std::lock_guard lock(m_lock);
    m_drawingEnabled = enable;
}
