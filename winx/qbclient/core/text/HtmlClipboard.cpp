#include "qbclient/core/text/HtmlClipboard.h"

#include "qbclient/core/buffers/Buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kHeader =
    "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\n"
    "StartFragment:0000000000\r\nEndFragment:0000000000\r\n";
constexpr std::string_view kZeros = "0000000000";

constexpr std::string_view kHtmlStart = "<html>";
constexpr std::string_view kHtmlEnd = "</html>";
constexpr std::string_view kFragmentStart = "<!--StartFragment-->";
constexpr std::string_view kFragmentEnd = "<!--EndFragment-->";

bool AppendText(CBuffer& out, std::string_view text)
{
    return out.Append(text.data(), static_cast<UINT>(text.size()));
}

bool AppendUtf8(CBuffer& out, const CString& text)
{
    return text.IsEmpty() || out.AppendUtf8(text.GetString(), static_cast<UINT>(text.GetLength())) != 0;
}

// Writes the offset over the ten zeros after `field` in the header that
// starts at `headerStart`, keeping the leading zeros (171 gives 0000000171).
void PatchOffset(CBuffer& out, UINT headerStart, std::string_view field, std::optional<UINT> offset)
{
    if (!offset)
        return;
    const UINT fieldAt = headerStart + static_cast<UINT>(kHeader.find(field) + field.size());
    char* digits = reinterpret_cast<char*>(out.GetData()) + fieldAt;
    if (std::string_view(digits, kZeros.size()) != kZeros)
        return;
    char text[16] = {};
    const int length = std::snprintf(text, sizeof(text), "%u", *offset);
    if (length <= 0 || length > static_cast<int>(kZeros.size()))
        return;
    std::memcpy(digits + kZeros.size() - static_cast<size_t>(length), text, static_cast<size_t>(length));
}

CString WithoutControlCharacters(const CString& text)
{
    CString clean;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] >= 0x20 && text[i] != 0x7F)
            clean.AppendChar(text[i]);
    return clean;
}

}  // namespace

bool BuildHtmlClipboardFragment(CBuffer& out, const char16_t* fragment, const CHtmlClipboardContext& context)
{
    // The offsets are those of the tags written here: the first occurrence of
    // a tag could also lie in the source URL, the head or the fragment itself.
    const UINT headerStart = out.GetSize();
    std::optional<UINT> htmlStart, htmlEnd, fragmentStart, fragmentEnd;

    if (!AppendText(out, kHeader))
        return false;
    if (!context.sourceUrl.IsEmpty()) {
        CString line;
        line.Format(u"SourceURL:%s\r\n", WithoutControlCharacters(context.sourceUrl));
        if (!AppendUtf8(out, line))
            return false;
    }

    const std::string utf8 = fragment ? CString(fragment).ToUtf8() : std::string();
    std::string_view text = utf8;
    text.remove_prefix(std::min(text.size(), text.find_first_not_of("\r\n\t ")));

    if (fragment && *fragment) {
        htmlStart = out.GetSize();
        if (!AppendText(out, kHtmlStart) || !AppendText(out, "\r\n"))
            return false;
        if (!context.head.IsEmpty() &&
            (!AppendText(out, "<head>\r\n") || !AppendUtf8(out, context.head) || !AppendText(out, "</head>\r\n")))
            return false;
        if (!AppendText(out, "<body>\r\n"))
            return false;
        fragmentStart = out.GetSize() + static_cast<UINT>(kFragmentStart.size());
        if (!AppendText(out, kFragmentStart) || !AppendText(out, "\r\n") || !AppendText(out, text) ||
            !AppendText(out, "\r\n"))
            return false;
        fragmentEnd = out.GetSize();
        if (!AppendText(out, kFragmentEnd) || !AppendText(out, "\r\n</body>\r\n"))
            return false;
        htmlEnd = out.GetSize() + static_cast<UINT>(kHtmlEnd.size());
        if (!AppendText(out, kHtmlEnd) || !AppendText(out, "\r\n"))
            return false;
    }
    if (!AppendText(out, std::string_view("\0", 1)))
        return false;

    PatchOffset(out, headerStart, "StartHTML:", htmlStart);
    PatchOffset(out, headerStart, "EndHTML:", htmlEnd);
    PatchOffset(out, headerStart, "StartFragment:", fragmentStart);
    PatchOffset(out, headerStart, "EndFragment:", fragmentEnd);
    return true;
}
