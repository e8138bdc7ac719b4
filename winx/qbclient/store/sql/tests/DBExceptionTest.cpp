#include "qbclient/store/sql/DBException.h"

#include <gtest/gtest.h>

namespace {

TEST(DBExceptionTest, TextNamesTheKindAndTheMessage)
{
    const struct {
        DWORD kind;
        const char16_t* message;
        const char16_t* text;
    } cases[] = {
        {CDBException::CantBindParameter, u"uid=5", u"Database exception: CantBindParameter uid=5"},
        {CDBException::CantGetConnection, u"", u"Database exception: CantGetConnection"},
        {CDBException::None, u"", u"Database exception: None"},
        {CDBException::CantRollbackTransaction, u"x", u"Database exception: CantRollbackTransaction x"},
        {9, u"", u"Database exception: 9"},
        {12, u"m", u"Database exception: 12 m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDBException(c.kind, c.message).GetText(), CString(c.text)) << c.kind;
}

}  // namespace
