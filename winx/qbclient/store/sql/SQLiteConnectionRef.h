#pragma once
// CSQLiteConnectionRef: holds the calling thread's connection of an item
// store for one operation.
//
// Construction asks the store's connection manager for the thread's
// connection (opening one on the thread's first use) and takes a reference;
// a store that cannot give one makes it throw CDBException
// (CantGetConnection). A temporary holder also detaches the connection from
// its thread when it lets go, so that the connection closes as soon as no
// other holder uses it and the thread's next request opens a fresh one.

#include "platform/String.h"
#include "platform/Types.h"

#include <string>

struct sqlite3;
class CBase;
class CSQLiteConnection;

class CSQLiteConnectionRef {
public:
    explicit CSQLiteConnectionRef(CBase* base, bool temporary = false);
    explicit CSQLiteConnectionRef(CBase& base, bool temporary = false) : CSQLiteConnectionRef(&base, temporary) {}
    ~CSQLiteConnectionRef();
    CSQLiteConnectionRef(const CSQLiteConnectionRef&) = delete;
    CSQLiteConnectionRef& operator=(const CSQLiteConnectionRef&) = delete;

    CBase* GetBase() const { return m_base; }
    CSQLiteConnection* GetConnection() const { return m_connection; }
    CSQLiteConnection* operator->() const { return m_connection; }
    sqlite3* GetHandle() const;

    // False while the connection is inside an SQL transaction.
    bool IsAutocommit() const;

    // The connection's last error text.
    const CString& GetErrorText() const;
    void SetErrorText(const CString& text);

    // Runs SQL text without a prepared statement; on failure SQLite's
    // message becomes the connection's error text and the result is false.
    bool Exec(const char16_t* sql);
    bool ExecUtf8(const char* sql, int (*callback)(void*, int, char**, char**) = nullptr, void* argument = nullptr);
    // Formats the SQL text (wide printf conventions) and runs it. Only the
    // program's own numbers and names go into such a text, never outside
    // input: that is bound as a parameter instead.
    template <class... Args>
    bool ExecFormat(const char16_t* format, const Args&... args)
    {
        CString sql;
        sql.Format(format, args...);
        return Exec(sql);
    }

private:
    CBase* m_base;
    bool m_temporary;
    CSQLiteConnection* m_connection = nullptr;
};

// Whether the store has a row for the item's attribute id (and, in the
// second form, flag word) whose change sequence number is not 0: a local
// change that sync has not sent yet.
bool HasAttrChange(CBase* base, UINT uid, UINT aid);
bool HasAttrChange(CBase* base, UINT uid, UINT aid, UINT afl);
