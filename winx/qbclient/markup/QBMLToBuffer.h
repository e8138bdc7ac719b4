#pragma once
// The two streams of a QBML conversion that collect its bytes in a CBuffer.
// Both grow the buffer as needed; when it cannot grow they set the writer's
// error flag to 1, append nothing and return false.

#include "qbclient/markup/QBMLConvertorCallback.h"

#include "qbclient/core/buffers/Buffer.h"

// A stream that is itself the buffer.
class CQBMLToBuffer : public IQBMLConvertorStream, public CBuffer {
public:
    bool Write(CQBMLWriter& writer, const char* bytes, UINT length) override;
};

// A stream that appends to a buffer its caller owns.
class CQBMLToBufRef : public IQBMLConvertorStream {
public:
    explicit CQBMLToBufRef(CBuffer& buffer) : m_buffer(&buffer) {}
    bool Write(CQBMLWriter& writer, const char* bytes, UINT length) override;

private:
    CBuffer* m_buffer;
};
