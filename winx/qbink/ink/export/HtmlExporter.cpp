#include "qbink/ink/export/HtmlExporter.h"

#include "qbink/ink/InkRenderer.h"
#include "qbink/ink/RmpReader.h"
#include "qbink/ink/export/PngWriter.h"
#include "qbink/ink/repar/ReparFilterEngine.h"

#include <algorithm>
#include <new>

namespace kx::ink {

namespace {

// The cap factor of a control that has loaded nothing: pages up to
// 2560 × 61440 document units.
constexpr int64_t kCapFactor = 4;

}  // namespace

std::unique_ptr<HtmlExporter> HtmlExporter::Create(io::Stream& in, int32_t fallbackWidth, int32_t width)
{
    const int32_t w = width != 0 ? width : fallbackWidth != 0 ? fallbackWidth : kDefaultWidth;
    if (w < 8 || w > kMaxWidth)
        return nullptr;
    std::unique_ptr<HtmlExporter> exporter(new HtmlExporter);
    exporter->m_width = w;
    exporter->m_stripHeight = std::min(w / 8, kMaxWidth / w);
    exporter->m_ink = InkData::create();
    if (!exporter->m_ink)
        return nullptr;
    exporter->m_record.ink = exporter->m_ink.get();
    if (!RmpReader(in, true).read(exporter->m_record, &exporter->m_extensions))
        return nullptr;
    exporter->FitPage();
    if (exporter->GetStripCount() > kMaxImages)
        return nullptr;
    return exporter;
}

void HtmlExporter::FitPage()
{
    int64_t pageWidth = m_record.sizeHor, pageHeight = m_record.sizeVer;
    if (pageWidth >= 640 && pageHeight >= 1) {
        pageHeight = std::min(kCapFactor * 15360, pageHeight);
        pageWidth = std::min(kCapFactor * 640, pageWidth);
    } else {
        int64_t right = 0, bottom = 0;
        for (int32_t i = 0; i < m_ink->strokeCount(); ++i) {
            const InkStroke& stroke = m_ink->stroke(i);
            right = std::max<int64_t>(right, stroke.right);
            bottom = std::max<int64_t>(bottom, stroke.bottom);
        }
        // Doubling stops at the cap: a stroke near 2^31 cannot loop forever.
        int64_t c = 640, d = 1;
        while (c + c / 2 < right && c < kCapFactor * 640) {
            c *= 2;
            d *= 2;
        }
        pageHeight = std::min(kCapFactor * 15360, bottom + 20 * d);
        pageWidth = std::min(kCapFactor * 640, c);
    }
    m_record.sizeHor = int32_t(pageWidth);
    m_record.sizeVer = int32_t(std::max<int64_t>(pageHeight, 0));
}

int32_t HtmlExporter::GetStripCount() const
{
    if (m_record.sizeHor <= 0)
        return 0;
    const int64_t height = int64_t(float(m_record.sizeVer) * (float(m_width) / float(m_record.sizeHor)));
    return int32_t((height + m_stripHeight - 1) / m_stripHeight);
}

bool HtmlExporter::WriteStrip(int32_t index, io::Stream& out) const
{
    const int32_t count = GetStripCount();
    if (index < 0 || index >= count)
        return false;
    const float scale = float(m_width) / float(m_record.sizeHor);
    const int32_t height =
        index == count - 1 ? int32_t(float(m_record.sizeVer) * scale) - index * m_stripHeight : m_stripHeight;

    win32::GDIRasterCanvas canvas;
    InkRenderer<win32::GDIRasterCanvas> renderer(canvas);
    renderer.view().setScaleX(scale);
    renderer.view().setScaleY(scale);
    renderer.view().setShiftX(0);
    renderer.view().setShiftY(-(index * m_stripHeight));
    const int32_t lineWidth = m_width / 640 >= 2 ? m_width / 640 : 1;
    canvas.SetLineWidths(lineWidth, lineWidth);
    if (!canvas.Resize(m_width, height))
        return false;
    renderer.paper = m_record.givePaper();
    renderer.unitsPerInch = float(m_width >> 3);
    renderer.unitsPerPixel = float(m_record.sizeHor) / float(m_width);
    const std::unique_ptr<repar::ReparFilterEngine> engine(new (std::nothrow) repar::ReparFilterEngine);
    if (!engine)
        return false;
    renderer.filterEngine = engine.get();

    const geom::Rect all{0, 0, m_width, height};
    renderer.DrawPaper(all);
    renderer.DrawStrokes(*m_ink, all, 0, StrokeFlag::Hidden);
    return Png8Writer(out).Write(canvas.pixels(), m_width, height);
}

}  // namespace kx::ink
