#pragma once
// CDataObject: the program's OLE data object, a list of formats with their
// data, filled by whoever starts a drag or hands data to a drop converter;
// and ReadMediumData, the bytes of a storage medium.
//
// Ownership: reference-counted (the creator holds the first reference);
// HGLOBAL data are the object's own copies.
// Threads: the user-interface thread; the count is interlocked.

#include "qbclient/core/buffers/Buffer.h"

#include "platform/Clipboard.h"
#include "platform/Com.h"

#include <vector>

class CDataObject final : public CComRefCounted<IDataObject> {
public:
    static CComPtr<CDataObject> Create() { return winx::MakeComObject<CDataObject>(); }
    ~CDataObject() override;

    // Adds the format with a global block holding a copy of the bytes.
    bool AddGlobalData(UINT format, const void* bytes, size_t size);
    // Adds CF_HDROP: a DROPFILES head (wide names), each path with its NUL,
    // and a final NUL; at most `maximum` paths.
    bool AddFileList(const std::vector<CString>& paths, size_t maximum);

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT QueryGetData(FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    friend CComPtr<CDataObject> winx::MakeComObject<CDataObject>();
    CDataObject() = default;

    // The first stored format whose medium, format and aspect match.
    int Find(const FORMATETC& request) const;

    std::vector<FORMATETC> m_formats;
    std::vector<HGLOBAL> m_data;  // parallel to m_formats
};

// A copy of a medium's bytes: a global block whole, a stream read to its end
// in 1024-byte steps, the 4 bytes of a GDI handle's value. False for other
// media or when the bytes cannot be had.
bool ReadMediumData(const STGMEDIUM& medium, CBuffer& out);

// The bytes of one format of a data object (as a global block); false when
// it lacks the format.
bool GetDataObjectBytes(IDataObject* data, UINT format, CBuffer& out);
