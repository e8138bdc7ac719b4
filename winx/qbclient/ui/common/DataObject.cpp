#include "qbclient/ui/common/DataObject.h"

#include <cstdint>
#include <cstring>

namespace {

HGLOBAL CopyBlock(const void* bytes, size_t size)
{
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    void* target = block ? ::GlobalLock(block) : nullptr;
    if (!target) {
        if (block)
            ::GlobalFree(block);
        return nullptr;
    }
    if (size)
        std::memcpy(target, bytes, size);
    ::GlobalUnlock(block);
    return block;
}

}  // namespace

CDataObject::~CDataObject()
{
    for (HGLOBAL block : m_data)
        ::GlobalFree(block);
}

bool CDataObject::AddGlobalData(UINT format, const void* bytes, size_t size)
{
    HGLOBAL block = CopyBlock(bytes, size);
    if (!block)
        return false;
    m_formats.push_back({static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    m_data.push_back(block);
    return true;
}

bool CDataObject::AddFileList(const std::vector<CString>& paths, size_t maximum)
{
    DROPFILES head{sizeof(DROPFILES), {0, 0}, FALSE, TRUE};
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(&head), reinterpret_cast<const BYTE*>(&head) + sizeof(head));
    size_t count = 0;
    for (const CString& path : paths) {
        if (path.IsEmpty() || count++ == maximum)
            break;
        const auto* units = reinterpret_cast<const BYTE*>(path.GetString());
        bytes.insert(bytes.end(), units, units + (path.GetLength() + 1) * sizeof(char16_t));
    }
    bytes.insert(bytes.end(), sizeof(char16_t), 0);
    return AddGlobalData(CF_HDROP, bytes.data(), bytes.size());
}

int CDataObject::Find(const FORMATETC& request) const
{
    for (size_t i = 0; i < m_formats.size(); ++i) {
        const FORMATETC& stored = m_formats[i];
        if ((stored.tymed & request.tymed) && stored.cfFormat == request.cfFormat &&
            stored.dwAspect == request.dwAspect)
            return static_cast<int>(i);
    }
    return -1;
}

HRESULT CDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_INVALIDARG;
    const int found = Find(*format);
    if (found < 0)
        return DV_E_FORMATETC;
    HGLOBAL stored = m_data[static_cast<size_t>(found)];
    const void* bytes = ::GlobalLock(stored);
    HGLOBAL copy = bytes ? CopyBlock(bytes, ::GlobalSize(stored)) : nullptr;
    ::GlobalUnlock(stored);
    if (!copy)
        return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT CDataObject::GetDataHere(FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_INVALIDARG;
    const int found = Find(*format);
    if (found < 0 || medium->tymed != TYMED_HGLOBAL)
        return DV_E_FORMATETC;
    HGLOBAL stored = m_data[static_cast<size_t>(found)];
    const SIZE_T size = ::GlobalSize(stored);
    void* target = ::GlobalLock(medium->hGlobal);
    const void* source = ::GlobalLock(stored);
    const bool copied = target && source && ::GlobalSize(medium->hGlobal) >= size;
    if (copied)
        std::memcpy(target, source, size);
    ::GlobalUnlock(stored);
    ::GlobalUnlock(medium->hGlobal);
    return copied ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDataObject::QueryGetData(FORMATETC* format)
{
    if (!format)
        return E_INVALIDARG;
    return Find(*format) >= 0 ? S_OK : DV_E_FORMATETC;
}

HRESULT CDataObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out)
{
    if (!in || !out)
        return E_INVALIDARG;
    *out = *in;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT CDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL)
{
    if (!format || !medium)
        return E_INVALIDARG;
    if (medium->tymed != TYMED_HGLOBAL)
        return DV_E_FORMATETC;
    const void* bytes = ::GlobalLock(medium->hGlobal);
    HGLOBAL copy = bytes ? CopyBlock(bytes, ::GlobalSize(medium->hGlobal)) : nullptr;
    ::GlobalUnlock(medium->hGlobal);
    if (!copy)
        return E_OUTOFMEMORY;
    FORMATETC stored = *format;
    stored.tymed = TYMED_HGLOBAL;
    m_formats.push_back(stored);
    m_data.push_back(copy);
    return S_OK;
}

HRESULT CDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats)
{
    if (!formats)
        return E_INVALIDARG;
    *formats = nullptr;
    if (direction != DATADIR_GET || m_formats.empty())
        return E_NOTIMPL;
    return ::SHCreateStdEnumFmtEtc(static_cast<UINT>(m_formats.size()), m_formats.data(), formats);
}

bool ReadMediumData(const STGMEDIUM& medium, CBuffer& out)
{
    if (medium.tymed == TYMED_HGLOBAL) {
        const void* bytes = ::GlobalLock(medium.hGlobal);
        if (!bytes)
            return false;
        const bool copied = out.SetBytes(bytes, static_cast<UINT>(::GlobalSize(medium.hGlobal)));
        ::GlobalUnlock(medium.hGlobal);
        return copied;
    }
    if (medium.tymed == TYMED_ISTREAM && medium.pstm) {
        out.SetSize(0);
        BYTE chunk[1024];
        for (;;) {
            ULONG read = 0;
            if (FAILED(medium.pstm->Read(chunk, sizeof chunk, &read)) || !out.Append(chunk, read))
                return false;
            if (read < sizeof chunk)
                return true;
        }
    }
    if (medium.tymed == TYMED_GDI) {
        // A handle is a value here, not bytes: its low 32 bits stand for it.
        const DWORD handle = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(medium.hBitmap));
        return out.SetBytes(&handle, sizeof(handle));
    }
    return false;
}

bool GetDataObjectBytes(IDataObject* data, UINT format, CBuffer& out)
{
    if (!data)
        return false;
    FORMATETC request{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&request, &medium)))
        return false;
    const bool read = ReadMediumData(medium, out);
    ReleaseStgMedium(&medium);
    return read;
}
