// The converter's output streams.

#include "qbclient/markup/HtmlToQbml.h"

#include <climits>
#include <new>

namespace {

bool AppendTo(CBuffer& buffer, CHTMLConvertor& convertor, const BYTE* bytes, std::size_t length)
{
    if (length == 0) {
        return true;
    }
    if (length > UINT_MAX - buffer.GetSize() || !buffer.Append(bytes, static_cast<UINT>(length))) {
        convertor.SetErrorCode(CHTMLConvertor::kErrorStream);
        return false;
    }
    return true;
}

}  // namespace

bool CHTMLToBuffer::Put(CHTMLConvertor& convertor, const BYTE* bytes, std::size_t length)
{
    return AppendTo(*this, convertor, bytes, length);
}

bool CHTMLToBufRef::Put(CHTMLConvertor& convertor, const BYTE* bytes, std::size_t length)
{
    return AppendTo(m_buffer, convertor, bytes, length);
}

bool CHTMLToString::Put(CHTMLConvertor& convertor, const BYTE* bytes, std::size_t length)
{
    try {
        m_text.append(reinterpret_cast<const char*>(bytes), length);
    } catch (const std::bad_alloc&) {
        convertor.SetErrorCode(CHTMLConvertor::kErrorStream);
        return false;
    }
    return true;
}
