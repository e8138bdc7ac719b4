#include "qbclient/markup/files/ResourceFragments.h"

#include "qbclient/app/base/display/DisplayScale.h"
#include "qbclient/app/base/options/Options.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/core/text/Rounding.h"
#include "qbclient/markup/QBMLWriter.h"  // EscapeAttribute
#include "qbclient/markup/clipboard/EditorHost.h"
#include "qbclient/markup/pdf/PDFDocument.h"
#include "qbclient/store/notedb/QBBase.h"

#include <map>
#include <vector>

namespace {

constexpr INT kBlockWidth = 300;
constexpr INT kBlockHeight = 60;
constexpr INT kLabelWidth = 80;

bool IsPdf(const CString& mimeType)
{
    return (CMimeTypeHelper::GetMimeTypeFlags(mimeType.GetString()) & MIMETYPE_FLAG_PDF) != 0;
}

CString CleanFileName(const CString& fileName)
{
    CString name = fileName;
    if (name.IsEmpty())
        return u"filename.dat";
    return MakeValidFileName(name);
}

// The address with uid and index as query parameters, escaped.
CString AddressOf(const char16_t* base, UINT uid, UINT index)
{
    CString url = base;
    CString number;
    number.Format(u"%u", uid);
    AppendUrlQueryParam(url, u"uid", number, true);
    number.Format(u"%u", index);
    AppendUrlQueryParam(url, u"index", number, true);
    UrlEscape(url, URL_ESCAPE_MODE_DEFAULT);
    return url;
}

// "<img", the attributes (a map keeps them in name order), " />".
void AppendRichImage(CString& html, const std::map<CString, CString>& attributes)
{
    html += u"<img";
    for (const auto& [name, value] : attributes)
        html.AppendFormat(u" %s=\"%s\"", name.GetString(), EscapeAttribute(value.View()).GetString());
    html += u" />";
}

}  // namespace

bool IsShownAsAttachment(const CString& mimeType, bool attachment, const Options& options)
{
    // A PDF follows the user's option whatever its flag says: the option is
    // the one place where PDFs are chosen to be previewed or not.
    const DWORD flags = CMimeTypeHelper::GetMimeTypeFlags(mimeType.GetString());
    if (flags & MIMETYPE_FLAG_PDF)
        return options.ShowPDFAsAttachments.Get() != 0;
    if (attachment)
        return (flags & MIMETYPE_FLAG_IMAGE) == 0 || options.AllowImagesAsAttachments.Get() != 0;
    return (flags & MIMETYPE_FLAG_DISPLAYABLE) == 0;
}

void GetAttachmentBlockSize(UINT& width, UINT& height, bool withLabel)
{
    const INT program = DisplayScalePercent.load();
    if (withLabel) {
        width = static_cast<UINT>(ScaleByPercent(kBlockWidth, program) + ScaleByPercent(kLabelWidth, program));
        height = static_cast<UINT>(ScaleByPercent(kBlockHeight, program));
        return;
    }
    const INT screen = GetScreenDpiPercent();
    if (screen == program || program <= 0) {
        width = kBlockWidth;
        height = kBlockHeight;
        return;
    }
    const double c = static_cast<double>(screen) / program * 100.0;
    width = static_cast<UINT>(RoundHalfDown(kBlockWidth * 100.0 / c)) + 4;
    height = static_cast<UINT>(RoundHalfDown(kBlockHeight * 100.0 / c)) + 4;
}

bool WriteResourceFragment(CQBBase& database, const Options& options, CString& html, const CString& sourceUrl,
                           const CString& fileName, const CString& mimeType, bool attachment, bool printPages)
{
    int kind = 0;
    std::vector<UINT> numbers;
    if (!ParseResourceUrl(sourceUrl, kind, numbers) || numbers.empty() || numbers[0] == 0)
        return false;
    const UINT uid = numbers[0];
    const UINT index = numbers.size() > 1 ? numbers[1] : 0;
    const bool shownAsAttachment = IsShownAsAttachment(mimeType, attachment, options);
    const bool available = database.IsResourceDataAvailable(uid);
    const bool pdf = IsPdf(mimeType);

    if (pdf && available && !shownAsAttachment) {
        if (!printPages) {
            const CString name = CleanFileName(fileName);
            const CString url = AddressOf((CString(kInternalPdfAddress) + u"/" + name).GetString(), uid, index);
            html.AppendFormat(u"<object data=\"%s\" type=\"application/pdf\" width=\"100%%\" height=\"800px\" "
                              u"style=\"border: 1px solid #BFBFBF;\">",
                              EscapeAttribute(url.View()).GetString());
            html.AppendFormat(u"<param name=\"filename\" value=\"%s\">", EscapeAttribute(name.View()).GetString());
            html += u"</object>";
            return true;
        }
        CBuffer bytes;
        if (!database.GetResourceData(uid, bytes))
            return false;
        const std::shared_ptr<CPDFDocument> document = CPDFDocument::Open(bytes.GetData(), bytes.GetSize());
        if (!document)
            return false;
        for (int page = 0; page < document->GetPageCount(); ++page) {
            if (page > 0)
                html += u"<p style=\"page-break-before: always\">";
            html.AppendFormat(u"<img src=\"%s.%u\" type=\"%s\" />", EscapeAttribute(sourceUrl.View()).GetString(),
                              static_cast<UINT>(page), EscapeAttribute(mimeType.View()).GetString());
        }
        return true;
    }
    if (!pdf && !shownAsAttachment)
        return false;

    UINT width = 0;
    UINT height = 0;
    GetAttachmentBlockSize(width, height, false);
    html.AppendFormat(u"<img src=\"%s\" width=\"%u\" height=\"%u\" type=\"application/octet-stream\" "
                      u"data-filename=\"%s\" data-state=\"%s\">",
                      EscapeAttribute(sourceUrl.View()).GetString(), width, height,
                      EscapeAttribute(CleanFileName(fileName).View()).GetString(), available ? u"loaded" : u"unloaded");
    return true;
}

bool WriteRichEditorResourceFragment(CQBBase& database, const Options& options, CString& html,
                                     const CString& sourceUrl, const CString&, const CString& mimeType,
                                     const CString& hash, bool attachment)
{
    int kind = 0;
    std::vector<UINT> numbers;
    if (!ParseResourceUrl(sourceUrl, kind, numbers) || numbers.empty() || numbers[0] == 0)
        return false;
    const UINT uid = numbers[0];
    const DWORD flags = CMimeTypeHelper::GetMimeTypeFlags(mimeType.GetString());
    const auto embedded = [&](const char16_t* address, const CString& id) {
        CBuffer bytes;
        if (!database.GetResourceData(uid, bytes))
            return false;
        AppendRichImage(html, {{u"hash", hash},
                               {u"height", u"800px"},
                               {u"id", id},
                               {u"src", AddressOf(address, uid, 0)},
                               {u"type", mimeType},
                               {u"width", u"100%"}});
        return true;
    };
    CString id;
    if (flags & MIMETYPE_FLAG_PDF) {
        id.Format(u"qb-media:%s:%s:none:none", mimeType.GetString(), hash.GetString());
        return embedded((CString(kInternalPdfAddress) + u"/pdf").GetString(), id);
    }
    if (!(flags & (MIMETYPE_FLAG_AUDIO | MIMETYPE_FLAG_VIDEO)) && mimeType != u"text/plain") {
        if (!IsShownAsAttachment(mimeType, attachment, options))
            return false;
        UINT width = 0;
        UINT height = 0;
        GetAttachmentBlockSize(width, height, false);
        CString widthText;
        CString heightText;
        widthText.Format(u"%u", width);
        heightText.Format(u"%u", height);
        id.Format(u"embed:%s:%s:none:none", mimeType.GetString(), hash.GetString());
        AppendRichImage(html, {{u"hash", hash},
                               {u"height", heightText},
                               {u"id", id},
                               {u"src", sourceUrl},
                               {u"type", mimeType},
                               {u"width", widthText}});
        return true;
    }
    id.Format(u"qb-media:%s:%s:none:none", mimeType.GetString(), hash.GetString());
    return embedded(kRichEditorMediaAddress, id);
}
