#pragma once
// Fixtures of the drawing tests: a DIB section in a memory context, and
// named PNG images served to the resource loader.

#include "platform/GdiBitmap.h"
#include "platform/GdiDc.h"
#include "qbclient/core/resources/ResourceData.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace coralink::testing {

// A 32-bit top-down DIB section, every pixel `fill`, selected into a
// memory context.
class Dib {
public:
    Dib(int width, int height, DWORD fill = 0) : width(width), height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* memory = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
        bits = static_cast<DWORD*>(memory);
        std::fill(bits, bits + width * height, fill);
        dc = CreateCompatibleDC(nullptr);
        previous = SelectObject(dc, bitmap);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    ~Dib()
    {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    DWORD& At(int x, int y) { return bits[y * width + x]; }

    int width;
    int height;
    HBITMAP bitmap = nullptr;
    DWORD* bits = nullptr;
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;
};

// PNG images by name, handed to LoadResourceData through its hook while the
// object lives.
class ImageFiles {
public:
    ImageFiles() { m_previous = SetResourceDataHook(&Serve); }
    ImageFiles(const ImageFiles&) = delete;
    ImageFiles& operator=(const ImageFiles&) = delete;
    ~ImageFiles()
    {
        SetResourceDataHook(m_previous);
        Files().clear();
    }

    // A width × height PNG of one pixel value (0xAARRGGBB).
    void Add(const std::u16string& name, int width, int height, DWORD pixel)
    {
        winx::CSurface surface(width, height, winx::CSurface::Kind::Bitmap);
        surface.Fill(RECT{0, 0, width, height}, winx::CRegion(RECT{0, 0, width, height}), pixel);
        AddSurface(name, surface);
    }
    void AddSurface(const std::u16string& name, const winx::CSurface& surface)
    {
        // The test program's own home: test programs run side by side.
        const std::string path = TestHome() + "/drawing-fixture.png";
        ASSERT_TRUE(surface.SavePng(path));
        std::ifstream file(path, std::ios::binary);
        Files()[name] = std::string(std::istreambuf_iterator<char>(file), {});
    }

private:
    static std::map<std::u16string, std::string>& Files()
    {
        static std::map<std::u16string, std::string> files;
        return files;
    }
    static bool Serve(CBuffer& buffer, const char16_t* name, bool)
    {
        const auto found = Files().find(name);
        if (found == Files().end())
            return false;
        buffer.SetSize(0);
        return buffer.Append(found->second.data(), static_cast<UINT>(found->second.size()));
    }

    ResourceDataHook m_previous = nullptr;
};

}  // namespace coralink::testing
