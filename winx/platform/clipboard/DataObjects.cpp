// Storage media, the standard format enumerator and the OLE clipboard calls.
#include "platform/Clipboard.h"

#include "platform/Error.h"
#include "platform/GdiDc.h"  // DeleteObject
#include "platform/clipboard/ClipboardStore.h"

#include <cstring>
#include <utility>

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else {
        switch (medium->tymed) {
        case TYMED_HGLOBAL:
            if (medium->hGlobal)
                ::GlobalFree(medium->hGlobal);
            break;
        case TYMED_ISTREAM:
            if (medium->pstm)
                medium->pstm->Release();
            break;
        case TYMED_GDI:
            if (medium->hBitmap)
                ::DeleteObject(reinterpret_cast<HGDIOBJ>(medium->hBitmap));
            break;
        default:
            break;
        }
    }
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

namespace winx {
namespace {

// Walks a copy of a list of formats.
class CEnumFormatEtc final : public CComRefCounted<IEnumFORMATETC> {
public:
    CEnumFormatEtc(std::vector<FORMATETC> formats, size_t position = 0)
        : m_formats(std::move(formats)), m_position(position)
    {
    }

    HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override
    {
        if (!formats || (count > 1 && !fetched))
            return E_INVALIDARG;
        ULONG given = 0;
        while (given < count && m_position < m_formats.size())
            formats[given++] = m_formats[m_position++];
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        const size_t left = m_formats.size() - m_position;
        m_position += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFORMATETC** clone) override
    {
        if (!clone)
            return E_INVALIDARG;
        *clone = MakeComObject<CEnumFormatEtc>(m_formats, m_position).Detach();
        return S_OK;
    }

private:
    std::vector<FORMATETC> m_formats;
    size_t m_position = 0;
};

FORMATETC GlobalFormat(UINT format)
{
    return {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// What OleGetClipboard hands out: a copy of the clipboard's memory formats.
class CClipboardCopy final : public CComRefCounted<IDataObject> {
public:
    explicit CClipboardCopy(std::vector<ClipboardFormatData> content) : m_content(std::move(content)) {}

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        const ClipboardFormatData* data = Find(*format);
        if (!data)
            return DV_E_FORMATETC;
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, data->bytes.size());
        void* target = block ? ::GlobalLock(block) : nullptr;
        if (!target) {
            if (block)
                ::GlobalFree(block);
            return E_OUTOFMEMORY;
        }
        if (!data->bytes.empty())
            std::memcpy(target, data->bytes.data(), data->bytes.size());
        ::GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        const ClipboardFormatData* data = Find(*format);
        if (!data || medium->tymed != TYMED_HGLOBAL)
            return DV_E_FORMATETC;
        if (::GlobalSize(medium->hGlobal) < data->bytes.size())
            return STG_E_MEDIUMFULL;
        void* target = ::GlobalLock(medium->hGlobal);
        if (!target)
            return E_OUTOFMEMORY;
        if (!data->bytes.empty())
            std::memcpy(target, data->bytes.data(), data->bytes.size());
        ::GlobalUnlock(medium->hGlobal);
        return S_OK;
    }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_INVALIDARG;
        return Find(*format) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override
    {
        if (!in || !out)
            return E_INVALIDARG;
        *out = *in;
        out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override
    {
        if (!formats)
            return E_INVALIDARG;
        *formats = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        std::vector<FORMATETC> list;
        for (const ClipboardFormatData& data : m_content)
            list.push_back(GlobalFormat(data.format));
        *formats = MakeComObject<CEnumFormatEtc>(std::move(list)).Detach();
        return S_OK;
    }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    const ClipboardFormatData* Find(const FORMATETC& format) const
    {
        if (!(format.tymed & TYMED_HGLOBAL) || format.dwAspect != DVASPECT_CONTENT)
            return nullptr;
        for (const ClipboardFormatData& data : m_content) {
            if (data.format == format.cfFormat)
                return &data;
        }
        return nullptr;
    }

    std::vector<ClipboardFormatData> m_content;
};

// The formats a data object offers for reading.
std::vector<FORMATETC> OfferedFormats(IDataObject* data)
{
    std::vector<FORMATETC> formats;
    CComPtr<IEnumFORMATETC> enumerator;
    if (FAILED(data->EnumFormatEtc(DATADIR_GET, &enumerator)) || !enumerator)
        return formats;
    FORMATETC format{};
    ULONG fetched = 0;
    while (enumerator->Next(1, &format, &fetched) == S_OK && fetched == 1)
        formats.push_back(format);
    return formats;
}

}  // namespace
}  // namespace winx

HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** enumerator)
{
    if (!enumerator || (count != 0 && !formats))
        return E_INVALIDARG;
    std::vector<FORMATETC> list(formats, formats + count);
    *enumerator = winx::MakeComObject<winx::CEnumFormatEtc>(std::move(list)).Detach();
    return S_OK;
}

HRESULT OleSetClipboard(IDataObject* data)
{
    if (!::OpenClipboard(nullptr))
        return CLIPBRD_E_CANT_OPEN;
    ::EmptyClipboard();
    if (data) {
        for (FORMATETC format : winx::OfferedFormats(data)) {
            if (!(format.tymed & TYMED_HGLOBAL))
                continue;
            format.tymed = TYMED_HGLOBAL;
            STGMEDIUM medium{};
            if (FAILED(data->GetData(&format, &medium)))
                continue;
            if (medium.tymed == TYMED_HGLOBAL && !medium.pUnkForRelease &&
                ::SetClipboardData(format.cfFormat, medium.hGlobal))
                continue;  // the clipboard owns the block now
            ReleaseStgMedium(&medium);
        }
    }
    winx::detail::RememberOleClipboardObject(data);
    ::CloseClipboard();
    return S_OK;
}

HRESULT OleGetClipboard(IDataObject** data)
{
    if (!data)
        return E_INVALIDARG;
    *data = nullptr;
    if (!::OpenClipboard(nullptr))
        return CLIPBRD_E_CANT_OPEN;
    std::vector<winx::ClipboardFormatData> content;
    for (UINT format = ::EnumClipboardFormats(0); format != 0; format = ::EnumClipboardFormats(format)) {
        if (format == CF_BITMAP)
            continue;
        if (HGLOBAL block = ::GetClipboardData(format)) {
            winx::ClipboardFormatData item{format, {}};
            const SIZE_T size = ::GlobalSize(block);
            const auto* bytes = static_cast<const BYTE*>(::GlobalLock(block));
            if (bytes)
                item.bytes.assign(bytes, bytes + size);
            ::GlobalUnlock(block);
            content.push_back(std::move(item));
        }
    }
    ::CloseClipboard();
    *data = winx::MakeComObject<winx::CClipboardCopy>(std::move(content)).Detach();
    return S_OK;
}

HRESULT OleIsCurrentClipboard(IDataObject* data)
{
    return winx::detail::IsOleClipboardObjectCurrent(data) ? S_OK : S_FALSE;
}

HRESULT OleFlushClipboard()
{
    winx::detail::RememberOleClipboardObject(nullptr);
    return S_OK;
}
