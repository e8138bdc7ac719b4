#include "qbclient/markup/QBMLToBuffer.h"

#include "qbclient/markup/QBMLWriter.h"

namespace {

bool AppendTo(CBuffer& buffer, CQBMLWriter& writer, const char* bytes, UINT length)
{
    if (length == 0) {
        return true;
    }
    if (!buffer.Append(bytes, length)) {
        writer.SetError(1);
        return false;
    }
    return true;
}

}  // namespace

bool CQBMLToBuffer::Write(CQBMLWriter& writer, const char* bytes, UINT length)
{
    return AppendTo(*this, writer, bytes, length);
}

bool CQBMLToBufRef::Write(CQBMLWriter& writer, const char* bytes, UINT length)
{
    return AppendTo(*m_buffer, writer, bytes, length);
}
