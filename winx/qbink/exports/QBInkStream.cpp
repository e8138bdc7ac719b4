#include "qbink/exports/QBInkStream.h"

int32_t CQBInkStream::Call(void* buffer, int32_t count)
{
    LONG done = 0;
    m_record->dwError = m_record->pfnCallback(m_record->dwCookie, static_cast<unsigned char*>(buffer), count, &done);
    return m_record->dwError != 0 ? -1 : done;
}
