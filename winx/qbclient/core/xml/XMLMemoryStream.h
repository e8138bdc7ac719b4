#pragma once
// CXMLMemoryStream: an IXMLStream that reads bytes in memory. It cannot be
// written; it reads either the caller's bytes (which must outlive it) or a
// block it owns.

#include "qbclient/core/xml/XMLStream.h"

#include <memory>

class CXMLMemoryStream final : public IXMLStream {
public:
    // Reads the caller's bytes.
    CXMLMemoryStream(const void* data, ULONGLONG size);
    // Reads a block it owns.
    CXMLMemoryStream(std::unique_ptr<BYTE[]> data, ULONGLONG size);

    // Copies what remains up to `size` bytes; false at or beyond the end.
    bool Read(void* buffer, ULONGLONG size, ULONGLONG& read) override;
    bool Write(const void*, ULONGLONG, ULONGLONG& written) override { written = 0; return false; }
    // Refuses positions below 0 and from 0xFFFFFFFF up.
    bool Seek(LONGLONG offset, SeekOrigin origin, ULONGLONG& position) override;
    bool SetSize(ULONGLONG) override { return false; }
    bool GetSize(ULONGLONG& size) override { size = m_size; return true; }
    bool GetPosition(ULONGLONG& position) override { position = m_position; return true; }
    bool IsOpen() const override { return false; }
    CString GetName() const override { return u"MemoryStream"; }
    CString GetErrorText() const override { return u"none"; }

private:
    std::unique_ptr<BYTE[]> m_owned;
    const BYTE* m_data;
    ULONGLONG m_size;
    ULONGLONG m_position = 0;
};
