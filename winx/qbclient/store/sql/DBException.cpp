#include "qbclient/store/sql/DBException.h"

#include "qbclient/core/diagnostics/DebugOutput.h"

#include <iterator>

CString CDBException::GetKindName() const
{
    static const char16_t* const kNames[] = {
        u"None",
        u"CantGetStatement",
        u"CantGetConnection",
        u"CantBindParameter",
        u"CantBeginTransaction",
        u"CantCommitTransaction",
        u"CantRollbackTransaction",
    };
    if (m_kind < std::size(kNames))
        return kNames[m_kind];
    CString number;
    number.Format(u"%u", m_kind);
    return number;
}

CString CDBException::GetText() const
{
    CString text;
    if (m_message.IsEmpty())
        text.Format(u"Database exception: %s", GetKindName());
    else
        text.Format(u"Database exception: %s %s", GetKindName(), m_message);
    return text;
}

void CDBException::TraceText() const
{
    DebugOutput(GetText());
}
