#pragma once
// What the clipboard tests share: a note database in the test's home, and
// an editor that records what a paste asks of it.

#include "qbclient/markup/clipboard/EditorHost.h"

#include "qbclient/app/base/options/Options.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

class CClipboardDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitProgramStatics();
        m_folder = coralink::testing::TestHome() + "/clipboard";
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        ASSERT_TRUE(m_base.Open(CString((m_folder + "/notes.lnb").c_str()), QBBASE_OPEN_CREATE));
    }
    void TearDown() override
    {
        m_base.Close();
        TermProgramStatics();
    }

    // A new note holding one resource with these bytes; the resource's uid.
    UINT StoreResource(const std::string& bytes, const char16_t* mime, const char16_t* fileName)
    {
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        CItem* note = m_base.CreateNote(tran, nullptr, nullptr, 0);
        if (!note || !m_base.SetNoteContentUtf8(note, "<qb-note/>"))
            return 0;
        CItem* resource =
            m_base.CreateResource(tran, note, fileName, bytes.data(), static_cast<UINT>(bytes.size()));
        if (!resource || !resource->SetTextAttr(m_base.Aid(AttrDict::RESOURCE_DATA_TYPE), mime) ||
            !resource->SetTextAttr(m_base.Aid(AttrDict::FILE_NAME), fileName))
            return 0;
        const UINT uid = resource->GetUid();
        return tran.Commit() ? uid : 0;
    }

    CQBBase m_base;
    std::string m_folder;
    Options m_options{Options::DefaultsOnlyTag{}};
};

// An editor whose note takes every resource it is given.
class CRecordingEditor : public IEditorPasteTarget {
public:
    explicit CRecordingEditor(CQBBase& base) : m_base(base) {}

    CQBBase& GetDatabase() override { return m_base; }
    CEditorResource* FindResource(const CString& hash) override
    {
        const auto found = resources.find(hash);
        return found == resources.end() ? nullptr : &found->second;
    }
    CEditorResource* CreateResource(const CResourceData& record) override
    {
        CString hash = record.hash;
        hash.MakeLower();
        created.push_back(hash);
        CEditorResource& entry = resources[hash];
        entry = CEditorResource{m_nextUid++, record.mime, record.fileName, record.isAttachment != 0, 0, false};
        return &entry;
    }
    void RegisterCryptBlock(const CString& cipherText, const CString& hint, const CString&, const CString&,
                            UINT& number) override
    {
        crypts.push_back(cipherText + u"|" + hint);
        number += 40;
    }
    UINT& TodoCounter() override { return todos; }

    std::map<CString, CEditorResource> resources;
    std::vector<CString> created;
    std::vector<CString> crypts;
    UINT todos = 0;

private:
    CQBBase& m_base;
    UINT m_nextUid = 500;
};
