// The C exports of libQBFatInk.so: document import, the HTML exporter, the
// recognition client, the recognition index texts, the version record, and
// the class names and window procedures of the ink controls. No export
// raises; pointer arguments are checked for null.

#include "platform/EditStream.h"
#include "platform/String.h"
#include "platform/Window.h"
#include "qbink/exports/QBInkStream.h"
#include "qbink/include/KvtApi.h"
#include "qbink/ink/import/PenImport.h"
#include "qbink/ink/export/HtmlExporter.h"
#include "qbink/kvt/KvtClient.h"
#include "qbink/kvt/RecoIndex.h"
#include "qbink/kvt/RecoStore.h"

#include <cstring>
#include <iterator>
#include <string>

#define QBINK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The recognizer folder record: size, kind, then from byte 8 the folder as
// NUL-terminated ANSI (A exports) or UTF-16 (W exports) text.
struct INKRECOGNIZERPATH {
    uint32_t size;
    int32_t kind;

    const char* folderA() const { return reinterpret_cast<const char*>(this) + 8; }
    const char16_t* folderW() const { return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(this) + 8); }
};

struct InkVersionA {
    uint32_t size;
    const char* library;
    const char* engine1;
    const char* engine2;
    const char* engine3;
};
struct InkVersionW {
    uint32_t size;
    const char16_t* library;
    const char16_t* engine1;
    const char16_t* engine2;
    const char16_t* engine3;
};

constexpr char kLibraryVersion[] = "Coralink Ink Library v1.00.0";

std::string readAll(kx::io::Stream& in)
{
    std::string bytes;
    char piece[4096];
    for (;;) {
        const int32_t got = in.read(piece, int32_t(sizeof piece));
        if (got <= 0)
            return bytes;
        bytes.append(piece, size_t(got));
    }
}

bool writeAll(kx::io::Stream& out, std::string_view bytes)
{
    return bytes.empty() || out.write(bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
}

std::string utf16le(std::u16string_view text)
{
    std::string bytes;
    for (const char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

// The engine's three version texts; empty when the engine cannot be bound.
bool engineVersions(const std::string& folder, std::string texts[3])
{
    kx::kvt::Kvt* kvt = nullptr;
    if (kx::kvt::OpenKvt(folder, &kvt) != 0)
        return false;
    for (int32_t kind = 1; kind <= 3; ++kind) {
        char buffer[KVT_VERSION_SIZE + 1] = {};
        if (kvt->GetVersionId(kind, buffer) == 0)
            texts[kind - 1] = buffer;
    }
    kvt->Release();
    // Engine texts are Windows-1252 (read as Latin-1 here); the A exports
    // write UTF-8, and the text engine's "(R)" becomes the registered sign.
    for (int i = 0; i < 3; ++i) {
        std::string utf8;
        for (const unsigned char c : texts[i]) {
            if (c < 0x80) {
                utf8 += char(c);
            } else {
                utf8 += char(0xC0 | (c >> 6));
                utf8 += char(0x80 | (c & 0x3F));
            }
        }
        texts[i] = utf8;
    }
    if (const size_t at = texts[1].find("(R)"); at != std::string::npos)
        texts[1].replace(at, 3, "\xC2\xAE");
    return true;
}

std::u16string widen(const std::string& utf8)
{
    return std::u16string(CString(std::string_view(utf8)).GetString());
}

std::string narrow(const char16_t* text)
{
    std::u16string_view view(text);
    return CString(view).ToUtf8();
}

// The recognised content of an exporter's "KvtStore" as an HTML fragment.
class RecoContentHtml final : public kx::kvt::KvtStoreReaderCallbacks {
public:
    void Text(std::u16string_view text, int32_t styles) override { Run(text, styles); }
    void ActiveText(std::u16string_view text, int32_t styles) override { Run(text, styles); }
    void LineBreak() override
    {
        SetStyles(0);
        html += u"<br>";
    }
    void Finish() { SetStyles(0); }
    std::u16string html;

private:
    void Run(std::u16string_view text, int32_t styles)
    {
        SetStyles(styles);
        html += text;
    }
    void SetStyles(int32_t wanted)
    {
        m_runs.Change(wanted, [this](const char* name, bool opening) {
            html += opening ? u"<" : u"</";
            html += char16_t(name[0]);
            html += u'>';
        });
    }
    kx::kvt::RunTags m_runs{kx::kvt::StoreStyle::Bold, kx::kvt::StoreStyle::Underline,
                            kx::kvt::StoreStyle::Strikeout};
};

int32_t indexText(const char16_t* index, EDITSTREAM* out, int32_t* error, bool searched)
{
    if (!index || !out)
        return 0;
    const auto text = kx::kvt::recoIndexText(index, searched);
    if (!text) {
        if (error)
            *error = 1;
        return 0;
    }
    CQBInkStream stream(out);
    return writeAll(stream, utf16le(*text)) ? 1 : 0;
}

int32_t recognize(void* handle, EDITSTREAM* in, EDITSTREAM* out, intptr_t userData, void* callback, int32_t* result,
                  bool asIndex)
{
    auto* recognizer = static_cast<kx::kvt::KvtRecognizer*>(handle);
    if (!recognizer || !in || !out)
        return 0;
    CQBInkStream input(in);
    const std::string document = readAll(input);
    int32_t code = result ? *result : 0;
    const auto answer = recognizer->Recognize(document, asIndex, code, userData,
                                              reinterpret_cast<kx::kvt::RecognitionCallback>(callback));
    if (result)
        *result = code;
    if (!answer)
        return 0;
    CQBInkStream output(out);
    return writeAll(output, *answer) ? 1 : 0;
}

}  // namespace

// ---- controls (their windows come with the control) ----------------------

QBINK_EXPORT const char* QBFatInkCtrlClassNameA() { return nullptr; }
QBINK_EXPORT const char16_t* QBFatInkCtrlClassNameW() { return nullptr; }
QBINK_EXPORT const char* QBInkCtrlClassNameA() { return nullptr; }
QBINK_EXPORT const char16_t* QBInkCtrlClassNameW() { return nullptr; }

QBINK_EXPORT LRESULT QBFatInkCtrlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

QBINK_EXPORT LRESULT QBInkCtrlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// ---- import and export --------------------------------------------------

QBINK_EXPORT int32_t QBInkCtrlImport(const char* kind, EDITSTREAM* in, EDITSTREAM* out)
{
    if (!kind || !in || !out)
        return 0;
    CQBInkStream input(in);
    CQBInkStream output(out);
    return kx::ink::importPenFile(kind, input, output) ? 1 : 0;
}

QBINK_EXPORT void* QBInkHTMLExporterCreate(EDITSTREAM* in, int32_t fallbackWidth, int32_t width, int32_t* count)
{
    if (!in)
        return nullptr;
    CQBInkStream input(in);
    auto exporter = kx::ink::HtmlExporter::Create(input, fallbackWidth, width);
    if (!exporter)
        return nullptr;
    if (count)
        *count = exporter->GetStripCount();
    return exporter.release();
}

QBINK_EXPORT int32_t QBInkHTMLExporterDelete(void* exporter)
{
    if (!exporter)
        return 0;
    delete static_cast<kx::ink::HtmlExporter*>(exporter);
    return 1;
}

QBINK_EXPORT int32_t QBInkHTMLExporterGetAttach(void* exporter, int32_t index, EDITSTREAM* out)
{
    if (!exporter || !out)
        return 0;
    CQBInkStream output(out);
    return static_cast<kx::ink::HtmlExporter*>(exporter)->WriteStrip(index, output) ? 1 : 0;
}

QBINK_EXPORT int32_t QBInkHTMLExporterGetRecoContent(void* exporter, EDITSTREAM* out)
{
    if (!exporter || !out)
        return 0;
    const std::string* store = static_cast<kx::ink::HtmlExporter*>(exporter)->extensions().get("KvtStore");
    if (!store)
        return 1;
    kx::io::MemReader in(*store);
    RecoContentHtml html;
    kx::kvt::KvtStoreReader::Read(in, html);
    html.Finish();
    CQBInkStream output(out);
    return writeAll(output, utf16le(html.html)) ? 1 : 0;
}

// ---- recognition --------------------------------------------------------

QBINK_EXPORT void* QBInkRecoOpenA(const INKRECOGNIZERPATH* path, int32_t* error)
{
    if (!path)
        return nullptr;
    int32_t code = 0;
    auto recognizer = kx::kvt::KvtRecognizer::Open(path->folderA(), (path->kind & 1) != 0, code);
    if (!recognizer) {
        if (error)
            *error = 3;
        return nullptr;
    }
    return recognizer.release();
}

QBINK_EXPORT void* QBInkRecoOpenW(const INKRECOGNIZERPATH* path, int32_t* error)
{
    if (!path)
        return nullptr;
    int32_t code = 0;
    auto recognizer = kx::kvt::KvtRecognizer::Open(narrow(path->folderW()), true, code);
    if (!recognizer) {
        if (error)
            *error = 3;
        return nullptr;
    }
    return recognizer.release();
}

QBINK_EXPORT int32_t QBInkRecoClose(void* recognizer)
{
    delete static_cast<kx::kvt::KvtRecognizer*>(recognizer);
    return 1;
}

QBINK_EXPORT int32_t QBInkRecognize(void* recognizer, EDITSTREAM* in, EDITSTREAM* out, intptr_t userData,
                                    void* callback, int32_t* result)
{
    return recognize(recognizer, in, out, userData, callback, result, false);
}

QBINK_EXPORT int32_t QBInkRecognizeText(void* recognizer, EDITSTREAM* in, EDITSTREAM* out, intptr_t userData,
                                        void* callback, int32_t* result)
{
    return recognize(recognizer, in, out, userData, callback, result, true);
}

QBINK_EXPORT int32_t QBInkCtrlGetPlainText(const char16_t* index, EDITSTREAM* out, int32_t* error)
{
    return indexText(index, out, error, false);
}

QBINK_EXPORT int32_t QBInkCtrlGetSearchedText(const char16_t* index, EDITSTREAM* out, int32_t* error)
{
    return indexText(index, out, error, true);
}

QBINK_EXPORT int32_t QBInkGetRecoStamp(char16_t* buffer, int32_t size)
{
    kx::kvt::copyRecoStamp(buffer, size);
    return 1;
}

QBINK_EXPORT int32_t QBInkResultUpdateRequired(void* handle, const char16_t* index)
{
    if (!handle)
        return 0;
    return kx::kvt::resultUpdateRequired(index ? std::u16string_view(index) : std::u16string_view()) ? 1 : 0;
}

// ---- versions -----------------------------------------------------------

QBINK_EXPORT int32_t QBInkCtrlGetVersionA(InkVersionA* version, const INKRECOGNIZERPATH* path)
{
    static thread_local std::string buffers[4];
    if (!version || version->size != sizeof(InkVersionA))
        return 0;
    std::string engine[3];
    const bool engines = path && engineVersions(path->folderA(), engine);
    buffers[0] = kLibraryVersion;
    for (int i = 0; i < 3; ++i)
        buffers[i + 1] = engine[i].substr(0, 255);
    version->library = buffers[0].c_str();
    version->engine1 = engines ? buffers[1].c_str() : nullptr;
    version->engine2 = engines ? buffers[2].c_str() : nullptr;
    version->engine3 = engines ? buffers[3].c_str() : nullptr;
    return 1;
}

QBINK_EXPORT int32_t QBInkCtrlGetVersionW(InkVersionW* version, const INKRECOGNIZERPATH* path)
{
    static thread_local std::u16string buffers[4];
    if (!version || version->size != sizeof(InkVersionW))
        return 0;
    std::string engine[3];
    const bool engines = path && engineVersions(narrow(path->folderW()), engine);
    buffers[0] = widen(kLibraryVersion);
    for (int i = 0; i < 3; ++i)
        buffers[i + 1] = widen(engine[i]).substr(0, 255);
    version->library = buffers[0].c_str();
    version->engine1 = engines ? buffers[1].c_str() : nullptr;
    version->engine2 = engines ? buffers[2].c_str() : nullptr;
    version->engine3 = engines ? buffers[3].c_str() : nullptr;
    return 1;
}
