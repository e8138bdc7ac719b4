#include "qbclient/store/tables/SQLUpdate.h"

void CSQLUpdate::StartOrContinueSet(const char16_t* column, const char16_t* value)
{
    CString part;
    if (m_sql.IsEmpty())
        part.Format(u"UPDATE %s SET %s=%s", m_table.GetString(), column, value);
    else
        part.Format(u", %s=%s", column, value);
    m_sql += part;
}

void CSQLUpdate::AddSet(const char16_t* column, std::unique_ptr<IBinder> binder)
{
    StartOrContinueSet(column, u"?");
    m_bindings.emplace_back(CString(column), std::move(binder));
}

void CSQLUpdate::AddSetNull(const char16_t* column)
{
    StartOrContinueSet(column, u"null");
}

void CSQLUpdate::AddWhere(const char16_t* column, std::unique_ptr<IBinder> binder, const char16_t* conjunction)
{
    CString part;
    if (!m_whereStarted)
        part.Format(u" WHERE %s=?", column);
    else
        part.Format(u" %s %s=?", conjunction, column);
    m_whereStarted = true;
    m_sql += part;
    m_bindings.emplace_back(CString(column), std::move(binder));
}

bool CSQLUpdate::Bind(CSQLiteStatement& statement)
{
    int index = 1;
    for (auto& [column, binder] : m_bindings) {
        if (!binder->Bind(statement, column, index++))
            return false;
    }
    return true;
}
