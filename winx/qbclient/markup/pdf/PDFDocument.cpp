#include "qbclient/markup/pdf/PDFDocument.h"

#include "qbclient/core/diagnostics/Logger.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

// The engine reports damaged documents on standard error; the program
// reports failures itself.
void QuietEngine()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

CPDFDocument::CPDFDocument(std::vector<char> bytes, std::unique_ptr<poppler::document> document)
    : m_bytes(std::move(bytes)), m_document(std::move(document))
{
}

CPDFDocument::~CPDFDocument()
{
    QB_LOG_DEBUG(u"CPDFDocument::dtor: %08x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
}

std::shared_ptr<CPDFDocument> CPDFDocument::Open(const BYTE* bytes, size_t length)
{
    if (!bytes || length == 0 || length > static_cast<size_t>(INT_MAX))
        return nullptr;
    QuietEngine();
    std::vector<char> copy(reinterpret_cast<const char*>(bytes), reinterpret_cast<const char*>(bytes) + length);
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(copy.data(), static_cast<int>(copy.size())));
    if (!document || document->is_locked())
        return nullptr;
    return std::shared_ptr<CPDFDocument>(new CPDFDocument(std::move(copy), std::move(document)));
}

int CPDFDocument::GetPageCount() const
{
    return m_document->pages();
}

bool CPDFDocument::GetPageSize(int index, int& width, int& height) const
{
    if (index < 0 || index >= GetPageCount())
        return false;
    const std::unique_ptr<poppler::page> page(m_document->create_page(index));
    if (!page)
        return false;
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    width = static_cast<int>(box.width() * 100.0 + 0.5);
    height = static_cast<int>(box.height() * 100.0 + 0.5);
    return true;
}

bool CPDFDocument::GetPageText(int index, CString& text) const
{
    if (index < 0 || index >= GetPageCount())
        return false;
    const std::unique_ptr<poppler::page> page(m_document->create_page(index));
    if (!page)
        return false;
    const poppler::byte_array utf8 = page->text().to_utf8();
    text = CString(std::string_view(utf8.data(), utf8.size()));
    return true;
}

bool CPDFDocument::RenderPage(int index, int width, int height, std::vector<std::uint32_t>& pixels) const
{
    if (index < 0 || index >= GetPageCount() || width <= 0 || height <= 0)
        return false;
    const std::unique_ptr<poppler::page> page(m_document->create_page(index));
    if (!page)
        return false;
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    if (box.width() <= 0 || box.height() <= 0)
        return false;
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_paper_color(0xFFFFFFFF);
    const double xres = 72.0 * width / box.width();
    const double yres = 72.0 * height / box.height();
    const poppler::image image = renderer.render_page(page.get(), xres, yres, 0, 0, width, height);
    if (!image.is_valid() || image.width() < width || image.height() < height)
        return false;
    pixels.assign(static_cast<size_t>(width) * height, 0xFFFFFFFF);
    for (int row = 0; row < height; ++row)
        std::memcpy(&pixels[static_cast<size_t>(row) * width], image.const_data() + static_cast<size_t>(row) * image.bytes_per_row(),
                    static_cast<size_t>(width) * sizeof(std::uint32_t));
    return true;
}
