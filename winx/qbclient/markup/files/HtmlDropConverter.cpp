#include "qbclient/markup/files/HtmlDropConverter.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/buffers/BufferStream.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/resources/Images.h"
#include "qbclient/markup/QBMLWriter.h"  // EscapeAttribute
#include "qbclient/markup/clipboard/EditorHost.h"
#include "qbclient/markup/files/FileTypeHelper.h"
#include "qbclient/ui/common/ClipboardGuard.h"
#include "qbclient/ui/common/DataObject.h"
#include "qbclient/ui/common/ImageConversion.h"

#include "platform/File.h"

#include <string>
#include <vector>

namespace {

constexpr size_t kMinDibBytes = 44;
constexpr size_t kMinDropBytes = 21;
constexpr size_t kMaxDroppedFileBytes = 0x7FFFFFFF;

CString EscapeText(const CString& text)
{
    CString escaped;
    for (const char16_t ch : text.View())
        AppendEscapedText(escaped, ch);
    return escaped;
}

CString Attr(const CString& value)
{
    return EscapeAttribute(value.View());
}

bool IsFolder(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The picture of a data object's CF_DIB encoded as `mimeType`.
bool EncodeDib(IDataObject* data, const CString& mimeType, CBuffer& encoded)
{
    CBuffer dib;
    if (!GetDataObjectBytes(data, CF_DIB, dib) || dib.GetSize() < kMinDibBytes)
        return false;
    const std::unique_ptr<Gdiplus::Bitmap> bitmap = DibToBitmap(dib.GetData(), dib.GetSize());
    if (!bitmap)
        return false;
    if (mimeType == u"image/png") {
        CWicImageConverter converter;
        return converter.EncodePng(*bitmap, encoded);
    }
    CLSID encoder{};
    if (!GetEncoderClsid(mimeType.GetString(), encoder))
        return false;
    CComPtr<CBufferStream> stream;
    stream.Attach(new CBufferStream());
    if (bitmap->Save(stream, &encoder) != Gdiplus::Ok)
        return false;
    return encoded.SetBytes(stream->GetData(), stream->GetSize());
}

}  // namespace

bool CRTFController::RtfToHtml(const BYTE*, size_t, CString&, std::vector<CString>&, bool)
{
    QB_LOG_DEBUG(u"CRTFController::RtfToHtml: no RTF converter is installed\n");
    return false;
}

bool CHtmlDropConverter::AddResource(const BYTE* bytes, size_t size, const CString& mimeType, CString& url,
                                     const CString& fileName, const CString& sourceUrl)
{
    UINT uid = 0;
    UINT reference = 0;
    if (!m_target.AddResource(bytes, size, mimeType, fileName, sourceUrl, uid, reference))
        return false;
    m_lastResource = uid;
    url = MakeResourceUrl(uid, reference);
    return true;
}

bool CHtmlDropConverter::ConvertDataObject(IDataObject* data, UINT& format)
{
    format = 0;
    if (!data || !m_target.CanTakeDrop())
        return false;
    if (ConvertBitmap(data)) {
        format = CF_DIB;
        return true;
    }
    CBuffer rtf;
    if (CF_RTF && GetDataObjectBytes(data, CF_RTF, rtf) && ConvertRtf(rtf.GetData(), rtf.GetSize())) {
        format = CF_RTF;
        return true;
    }
    CBuffer files;
    if (GetDataObjectBytes(data, CF_HDROP, files) && ConvertFiles(files.GetData(), files.GetSize())) {
        format = CF_HDROP;
        return true;
    }
    return false;
}

bool CHtmlDropConverter::ConvertBitmap(IDataObject* data)
{
    CBuffer png;
    CString url;
    if (!EncodeDib(data, u"image/png", png) ||
        !AddResource(png.GetData(), png.GetSize(), u"image/png", url, CString(), CString()))
        return false;
    m_html.AppendFormat(u"<img src=\"%s\" type=\"image/png\">", Attr(url).GetString());
    return true;
}

bool CHtmlDropConverter::ConvertBitmapAs(IDataObject* data, const CString& mimeType, const CString& fileName,
                                         UINT& uid)
{
    CBuffer encoded;
    CString url;
    if (!EncodeDib(data, mimeType, encoded) ||
        !AddResource(encoded.GetData(), encoded.GetSize(), mimeType, url, fileName, CString()))
        return false;
    m_html.AppendFormat(u"<img src=\"%s\" type=\"%s\" data-filename=\"%s\" %s>", Attr(url).GetString(),
                        Attr(mimeType).GetString(), Attr(fileName).GetString(), m_extraAttributes.GetString());
    uid = m_lastResource;
    return true;
}

bool CHtmlDropConverter::ConvertRtf(const BYTE* rtf, size_t length)
{
    CString html;
    std::vector<CString> pictures;
    if (!CRTFController::RtfToHtml(rtf, length, html, pictures, false))
        return false;
    m_html += html;
    return true;
}

bool CHtmlDropConverter::ConvertFiles(const BYTE* data, size_t size)
{
    std::vector<CString> paths;
    if (size < kMinDropBytes || !ReadDropFileList(data, size, paths))
        return false;
    for (const CString& path : paths) {
        if (IsFolder(path)) {
            m_html.AppendFormat(u"<a href=\"file://%s\">%s</a>", Attr(path).GetString(), EscapeText(path).GetString());
        } else if (CFileTypeHelper::GetFileTypeFlags(path) & FILETYPE_FLAG_PICTURE) {
            ConvertImageFile(path);  // an unreadable picture is left out
        } else {
            m_target.AttachFile(path);
        }
    }
    return true;
}

bool CHtmlDropConverter::ConvertImageFile(const CString& path)
{
    std::string bytes;
    if (!winx::ReadWholeFile(path, bytes, kMaxDroppedFileBytes))
        return false;
    CString mimeType;
    if (CMimeTypeHelper* helper = CSingletonT<CMimeTypeHelper>::Instance())
        helper->GetMimeType(mimeType, path.GetString());
    const CString fileName(FindFileName(path.GetString()));
    CString url;
    if (!AddResource(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), mimeType, url, fileName,
                     CString(u"file://") + path))
        return false;
    m_html.AppendFormat(u"<img src=\"%s\" type=\"%s\" data-filename=\"%s\">", Attr(url).GetString(),
                        Attr(mimeType).GetString(), Attr(fileName).GetString());
    return true;
}
