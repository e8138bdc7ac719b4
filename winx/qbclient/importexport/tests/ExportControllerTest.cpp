// The export of notes into QBEX files: unique names, splitting by size, and
// no half-written file when an export cannot be made.

#include "qbclient/importexport/ExportController.h"

#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ExportControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitProgramStatics();
        m_folder = coralink::testing::TestHome() + "/export";
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        ASSERT_TRUE(m_base.Open(CString((m_folder + "/notes.lnb").c_str()).GetString(), QBBASE_OPEN_CREATE));
        CSharedLockGuard hold(&m_base.GetLock());
        CTran tran(&m_base);
        for (int i = 0; i < 3; ++i) {
            CItem* note = m_base.CreateNote(tran, u"note", nullptr, 0);
            ASSERT_TRUE(m_base.SetNoteContent(note, u"<qb-note><div>some words of the note</div></qb-note>"));
            m_notes.push_back(note->GetUid());
        }
        ASSERT_TRUE(tran.Commit());
    }
    void TearDown() override
    {
        m_base.Close();
        TermProgramStatics();
    }

    std::set<std::string> Listing() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder + "/out"))
            names.insert(entry.path().filename().string());
        return names;
    }

    CString Target() const { return CString((m_folder + "/out/Work.qbex").c_str()); }

    CQBBase m_base;
    std::string m_folder;
    std::vector<UINT> m_notes;
};

TEST_F(ExportControllerTest, ExistingFilesAreKeptAndTheSizeLimitSplitsTheNotes)
{
    fs::create_directories(m_folder + "/out");
    CExportController exporter;
    std::vector<CString> written;
    ASSERT_TRUE(exporter.ExportNotes(m_base, m_notes, Target(), true, true, false, &written));
    ASSERT_EQ(written.size(), 1u);
    ASSERT_TRUE(exporter.ExportNotes(m_base, m_notes, Target(), true, true, false));
    EXPECT_EQ(Listing(), (std::set<std::string>{"Work.qbex", "Work [2].qbex"}));

    // Every note alone passes a tiny limit: one file each, at least one note.
    exporter.SetSizeLimit(1);
    written.clear();
    ASSERT_TRUE(exporter.ExportNotes(m_base, m_notes, Target(), true, true, false, &written));
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(Listing().size(), 5u);
    const std::string lint = "xmllint --noout '" + m_folder + "/out/Work [5].qbex'";
    EXPECT_EQ(std::system(lint.c_str()), 0);
}

TEST_F(ExportControllerTest, AFolderThatCannotBeWrittenLeavesNoFile)
{
    CExportController exporter;
    EXPECT_FALSE(exporter.ExportNotes(m_base, m_notes, Target(), true, false, false)) << "no such folder";
    EXPECT_FALSE(exporter.ExportNotes(m_base, {}, Target(), true, false, false));
    fs::create_directories(m_folder + "/out");
    m_base.Close();
    EXPECT_FALSE(exporter.ExportNotes(m_base, m_notes, Target(), true, false, false)) << "a closed database";
    EXPECT_TRUE(Listing().empty()) << "no partial file stays";
}

}  // namespace
