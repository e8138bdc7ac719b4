#pragma once
// SQLiteCallback<F>: the function F as SQLite may call it. Nothing may unwind
// into SQLite's C code, so the wrapper catches every exception and answers
// the way SQLite expects of that kind of callback:
//   - a method of a module or tokenizer (int F(...)) returns SQLITE_NOMEM for
//     std::bad_alloc and SQLITE_ERROR for anything else;
//   - an SQL function (void F(sqlite3_context*, ...)) sets the statement's
//     error with sqlite3_result_error_nomem or sqlite3_result_error;
//   - a collation (int F(void*, int, const void*, int, const void*)) has no
//     way to fail and orders the two texts by their bytes instead.
//
// Use: `SQLiteCallback<Connect>` where SQLite takes a function pointer.
//
// Threads: whatever thread SQLite calls on; the wrappers keep no state.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>

namespace sqlitecb {

template <auto Function>
struct Guard;

// Methods of virtual tables and tokenizers, and collations (one partial
// specialization for every int-returning signature, so that no compiler
// finds two that match).
template <class... Args, int (*Function)(Args...)>
struct Guard<Function> {
    static constexpr bool kCollation =
        std::is_same_v<std::tuple<Args...>, std::tuple<void*, int, const void*, int, const void*>>;

    static int Call(Args... args) noexcept
    {
        try {
            return Function(args...);
        } catch (const std::bad_alloc&) {
            if constexpr (kCollation)
                return ByteOrder(args...);
            else
                return SQLITE_NOMEM;
        } catch (...) {
            if constexpr (kCollation)
                return ByteOrder(args...);
            else
                return SQLITE_ERROR;
        }
    }

    // A collation has no way to fail: the texts are ordered by their bytes.
    static int ByteOrder(void*, int length1, const void* text1, int length2, const void* text2) noexcept
    {
        const int common = std::min(length1, length2);
        const int order = std::memcmp(text1, text2, static_cast<size_t>(common));
        return order != 0 ? order : length1 - length2;
    }
};

// SQL functions.
template <void (*Function)(sqlite3_context*, int, sqlite3_value**)>
struct Guard<Function> {
    static void Call(sqlite3_context* context, int argc, sqlite3_value** argv) noexcept
    {
        try {
            Function(context, argc, argv);
        } catch (const std::bad_alloc&) {
            sqlite3_result_error_nomem(context);
        } catch (...) {
            sqlite3_result_error(context, "internal error in an SQL function", -1);
        }
    }
};

}  // namespace sqlitecb

template <auto Function>
inline constexpr auto SQLiteCallback = &sqlitecb::Guard<Function>::Call;
