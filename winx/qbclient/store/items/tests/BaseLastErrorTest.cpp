#include "qbclient/store/items/BaseLastError.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

TEST(BaseLastErrorTest, EveryCodeHasItsOwnName)
{
    std::set<std::u16string> names;
    for (DWORD code = 0; code < BaseError::kCodeCount; ++code) {
        const CString name = GetBaseErrorName(code);
        EXPECT_FALSE(name.IsEmpty()) << code;
        EXPECT_NE(name, CString(u"<unknown>")) << code;
        names.insert(name.Str());

        // The thread's text is the name when it owns no message.
        CBaseLastError::SetError(code);
        EXPECT_EQ(CBaseLastError::GetError(), code);
        EXPECT_EQ(CBaseLastError::GetErrorText(), name);
    }
    EXPECT_EQ(BaseError::kCodeCount, 251u);
    EXPECT_EQ(names.size(), 251u);
}

TEST(BaseLastErrorTest, KnownRows)
{
    const struct {
        DWORD code;
        const char16_t* name;
    } rows[] = {
        {BaseError::NONE, u"NONE"},
        {23, u"FILE_NOT_FOUND"},
        {37, u"CONNECTION_STILL_OPEN"},
        {73, u"CANT_CREATE_NOTEATTR_TABLE"},
        {78, u"CANT_CREATE_NOTEATTR_TABLE_INDEX"},
        {157, u"CANT_CREATE_SHAREDNOTEBOOKATTR_TABLE"},
        {161, u"CANT_SELECT_SHAREDNOTEBOOKATTR_TABLE"},
        {204, u"CANT_CREATE_ATTACHMENTATTR_TABLE_INDEX"},
        {206, u"CANT_CREATE_MATERIALATTR_TABLE_INDEX"},
        {209, u"CANT_DELETE_MATERIALATTR_TABLE"},
        {210, u"TRAN_SYNC_ERROR"},
        {223, u"ITEM_NOT_FOUND"},
        {238, u"INVALID_CHARACTER"},
        {239, u"EXTRA_CHARACTERS"},
        {247, u"CANT_OBTAIN_LOCK"},
        {250, u"LAST"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GetBaseErrorName(row.code), CString(row.name)) << row.code;
    EXPECT_EQ(BaseError::CANT_OBTAIN_LOCK, 247u);
    EXPECT_EQ(BaseError::QUOTA_EXCEEDED, 248u);
}

TEST(BaseLastErrorTest, CodesOutsideTheTableAreUnknown)
{
    EXPECT_EQ(GetBaseErrorName(251), CString(u"<unknown>"));
    EXPECT_EQ(GetBaseErrorName(0xFFFFFFFF), CString(u"<unknown>"));
    CBaseLastError::SetError(251);
    EXPECT_EQ(CBaseLastError::GetErrorText(), CString(u"<unknown>"));
}

TEST(BaseLastErrorTest, ANewThreadStartsWithoutError)
{
    CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND);
    DWORD code = 99;
    CString text;
    std::thread([&] {
        code = CBaseLastError::GetError();
        text = CBaseLastError::GetErrorText();
    }).join();
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(text, CString(u"NONE"));
}

TEST(BaseLastErrorTest, TheMessageBelongsToTheThreadThatSetItLast)
{
    CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND, u"uid 7");
    CString otherText;
    std::thread([&] {
        CBaseLastError::SetError(BaseError::CANT_OBTAIN_LOCK);
        otherText = CBaseLastError::GetErrorText();
    }).join();
    // Setting a code without a message leaves another thread's message alone.
    EXPECT_EQ(otherText, CString(u"CANT_OBTAIN_LOCK"));
    EXPECT_EQ(CBaseLastError::GetErrorText(), CString(u"ITEM_NOT_FOUND (uid 7)"));

    std::thread([&] { CBaseLastError::SetError(BaseError::LINK_NOT_FOUND, u"theirs"); }).join();
    EXPECT_EQ(CBaseLastError::GetErrorText(), CString(u"ITEM_NOT_FOUND"));
    EXPECT_TRUE(CBaseLastError::GetMessage().IsEmpty());

    CBaseLastError::SetError(BaseError::NONE);
    EXPECT_EQ(CBaseLastError::GetErrorText(), CString(u"NONE"));
}

TEST(BaseLastErrorTest, KeeperRestoresCodeAndMessage)
{
    CBaseLastError::SetError(BaseError::FILE_NOT_FOUND, u"a.lnb");
    {
        CBaseLastErrorKeeper keep;
        CBaseLastError::SetError(BaseError::CANT_CLOSE_DATABASE);
    }
    EXPECT_EQ(CBaseLastError::GetErrorText(), CString(u"FILE_NOT_FOUND (a.lnb)"));
}

}  // namespace
