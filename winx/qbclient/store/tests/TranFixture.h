#pragma once
// What the transaction tests share: an open store in the test's home, items
// put there by a committed transaction, and the sqlite3 tool as a witness.

#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include "qbclient/core/threads/Lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace storetest {

inline constexpr UINT kNoteType = 1;
inline constexpr UINT kTitleAid = 0;  // the name attribute

class TranFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_base.Open(StorePath("tran.lnb"), BASE_OPEN_CREATE));
        CBaseLastError::SetError(BaseError::NONE);
    }

    std::string Query(const std::string& sql) { return RunSqliteTool(FilePath("tran.lnb"), sql); }
    static DWORD Error() { return CBaseLastError::GetError(); }

    // Stores items of a type with the given titles; their uids, in order.
    std::vector<UINT> StoreItems(std::vector<const char16_t*> titles, UINT type = kNoteType)
    {
        std::vector<UINT> uids;
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base, u"fixture");
        for (const char16_t* title : titles) {
            CItem* item = tran.CreateItem(GUID_NULL, type);
            EXPECT_NE(item, nullptr);
            if (!item)
                return uids;
            item->SetTextAttr(kTitleAid, title);
            uids.push_back(item->GetUid());
        }
        EXPECT_TRUE(tran.Commit(TRAN_COMMIT_NO_HOOKS)) << tran.GetErrorText().ToUtf8();
        return uids;
    }

    UINT StoreItem(const char16_t* title, UINT type = kNoteType) { return StoreItems({title}, type).at(0); }

    std::string Title(CItem* item)
    {
        CString text;
        item->GetTextAttr(kTitleAid, text);
        return text.ToUtf8();
    }

    CBase m_base;
};

}  // namespace storetest
