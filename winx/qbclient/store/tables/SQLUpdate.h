#pragma once
// CSQLUpdate: builds one UPDATE statement column by column for the typed
// attribute tables, which rewrite only the columns whose attributes changed.
//
// Each "=?" placeholder gets a binder that computes its value when the
// statement is bound; the builder owns the binders and binds them as
// parameters 1, 2, ... in the order they were added. Table and column names
// are the program's own constants; values always travel as parameters.
//
//   CSQLUpdate update(u"tag_attr");
//   update.AddSet(u"name", std::make_unique<TagNameBinder>(...));
//   update.AddSetNull(u"item_style");
//   update.AddWhere(u"uid", std::make_unique<TagUidBinder>(...), u"AND");
//   // update.GetSql() == "UPDATE tag_attr SET name=?, item_style=null WHERE uid=?"

#include "platform/String.h"

#include <memory>
#include <utility>
#include <vector>

class CSQLiteStatement;

class CSQLUpdate {
public:
    // One parameter's value source.
    class IBinder {
    public:
        virtual ~IBinder() = default;
        // Binds the value at the 1-based `index`; on an SQLite error records
        // it on the statement and returns false.
        virtual bool Bind(CSQLiteStatement& statement, const CString& column, int index) = 0;
    };

    explicit CSQLUpdate(const char16_t* table) : m_table(table) {}
    CSQLUpdate(const CSQLUpdate&) = delete;
    CSQLUpdate& operator=(const CSQLUpdate&) = delete;

    // "UPDATE <table> SET <column>=?" for the first column, ", <column>=?"
    // for the others.
    void AddSet(const char16_t* column, std::unique_ptr<IBinder> binder);
    // The same with "=null" and no parameter.
    void AddSetNull(const char16_t* column);
    // " WHERE <column>=?" for the first condition, " <conjunction> <column>=?"
    // for the others.
    void AddWhere(const char16_t* column, std::unique_ptr<IBinder> binder, const char16_t* conjunction);

    // Binds every binder in order; false at the first that fails (the rest
    // are not called). True for no binders.
    bool Bind(CSQLiteStatement& statement);
    // Drops every binder.
    void Clear() { m_bindings.clear(); }

    // Nothing was added: no column changed.
    bool IsEmpty() const { return m_sql.IsEmpty() && m_bindings.empty(); }
    const CString& GetSql() const { return m_sql; }
    size_t GetBindingCount() const { return m_bindings.size(); }

private:
    void StartOrContinueSet(const char16_t* column, const char16_t* value);

    CString m_table;
    bool m_whereStarted = false;
    CString m_sql;
    std::vector<std::pair<CString, std::unique_ptr<IBinder>>> m_bindings;
};
