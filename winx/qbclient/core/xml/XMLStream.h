#pragma once
// IXMLStream: the byte stream that documents are read from and written to.
// Sizes and positions are 64-bit; every operation answers whether it worked.

#include "platform/String.h"
#include "platform/Types.h"

class IXMLStream {
public:
    enum SeekOrigin : int { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

    virtual ~IXMLStream() = default;

    // Reads up to `size` bytes; `read` gets the count.
    virtual bool Read(void* buffer, ULONGLONG size, ULONGLONG& read) = 0;
    // Writes UTF-16 text given as bytes; `written` gets the count of bytes
    // the stream stored.
    virtual bool Write(const void* data, ULONGLONG size, ULONGLONG& written) = 0;
    virtual bool Seek(LONGLONG offset, SeekOrigin origin, ULONGLONG& position) = 0;
    // Sets the end of the stream.
    virtual bool SetSize(ULONGLONG size) = 0;
    virtual bool GetSize(ULONGLONG& size) = 0;
    virtual bool GetPosition(ULONGLONG& position) = 0;
    virtual bool IsOpen() const = 0;
    // A name for messages.
    virtual CString GetName() const = 0;
    // The text of the last failure.
    virtual CString GetErrorText() const = 0;
};
