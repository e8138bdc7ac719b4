#pragma once
// kx::ink::HtmlExporter: an ink page as a series of PNG images for HTML
// (printing, export, the helper's ink notes): the page is scaled to an image
// width and cut into horizontal strips.
//
// The page is fitted as the ink control fits a loaded document, so a hostile
// page size cannot ask for millions of images; more than kMaxImages are
// refused. One thread per exporter.

#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/RmpExtensionMap.h"
#include "qbink/io/Stream.h"

#include <cstdint>
#include <memory>

namespace kx::ink {

class HtmlExporter {
public:
    static constexpr int32_t kDefaultWidth = 640;
    static constexpr int32_t kMaxWidth = 8388608;
    static constexpr int32_t kMaxImages = 65536;

    // W := width, else the fallback, else 640. Null for W below 8 (strips
    // of no height) or above kMaxWidth, an unreadable document, or too many
    // images.
    static std::unique_ptr<HtmlExporter> Create(io::Stream& in, int32_t fallbackWidth, int32_t width);

    int32_t GetStripCount() const;
    // Renders strip `index` and writes it as PNG; false for an index out of
    // range or when the strip cannot be drawn or written.
    bool WriteStrip(int32_t index, io::Stream& out) const;

    int32_t imageWidth() const { return m_width; }
    int32_t stripHeight() const { return m_stripHeight; }
    int32_t pageWidth() const { return m_record.sizeHor; }
    int32_t pageHeight() const { return m_record.sizeVer; }
    const RmpExtensionMap& extensions() const { return m_extensions; }

private:
    HtmlExporter() = default;
    void FitPage();

    std::unique_ptr<InkData> m_ink;
    InkMessage m_record;
    RmpExtensionMap m_extensions;
    int32_t m_width = 0;
    int32_t m_stripHeight = 0;
};

}  // namespace kx::ink
