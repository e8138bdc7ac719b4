// The entry point SQLite calls when the extension is loaded: the store's SQL
// extras on that connection, as every store connection has them.
//
// The extension calls SQLite through the library it is linked with, which
// is the one the loading process uses (Debian's libsqlite3), so the API
// table SQLite hands over is not needed.

#include "qbclient/store/sql/SqlFunctions.h"

#include <sqlite3.h>

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3* db, char** error,
                                                                                const void* /*api*/)
{
    if (RegisterStoreSqlExtensions(db))
        return SQLITE_OK;
    if (error)
        *error = sqlite3_mprintf("cannot register the store's SQL functions: %s", sqlite3_errmsg(db));
    return SQLITE_ERROR;
}
