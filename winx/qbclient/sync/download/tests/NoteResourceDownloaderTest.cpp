// The record of a note's resource download: the note's notebook becomes
// its linked notebook only when it is one of the account's linked
// notebooks, also for a note in the trash (its former notebook).

#include "qbclient/sync/download/NoteResourceDownloader.h"

#include "qbclient/store/tests/AttrTablesFixture.h"

#include <gtest/gtest.h>

namespace {

class NoteResourceDownloaderTest : public attrtest::CAttrTablesTest {
protected:
    UINT Notebook(bool linked)
    {
        return Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"book"); },
                      [&](CTran& t, CItem& notebook) {
                          if (linked) {
                              ASSERT_TRUE(t.AddLink(&notebook, Aid(AttrDict::LINKED_NOTEBOOKS), 0xA0,
                                                    Aid(AttrDict::LINKED_NOTEBOOKS)));
                          }
                      });
    }
    // A note (list kind 0 active, 1 trash) in `notebook` (0: none).
    UINT Note(UINT listKind, UINT notebook)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"note", nullptr, listKind); },
                      [&](CTran& t, CItem& note) {
                          if (notebook) {
                              const AttrDict link = listKind == 1 ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK;
                              ASSERT_TRUE(t.AddLink(&note, Aid(link), 0x90, notebook));
                          }
                      });
    }
};

TEST_F(NoteResourceDownloaderTest, LinkedNotebookOnlyWhenTheNotesNotebookIsLinked)
{
    const UINT own = Notebook(false);
    const UINT linked = Notebook(true);
    const struct {
        const char* name;
        UINT listKind;
        UINT notebook;
        std::optional<UINT> expected;
    } cases[] = {
        {"own notebook", 0, own, std::nullopt},
        {"linked notebook", 0, linked, linked},
        {"trashed note of a linked notebook", 1, linked, linked},
        {"trashed note of an own notebook", 1, own, std::nullopt},
        {"no notebook", 0, 0, std::nullopt},
    };
    int companion = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UINT note = Note(c.listKind, c.notebook);
        const CNoteResourceDownloader record(m_base, &companion, note);
        EXPECT_EQ(record.GetLinkedNotebook(), c.expected);
        EXPECT_EQ(record.GetNote(), note);
        EXPECT_EQ(record.GetSyncCompanion(), &companion);
        EXPECT_EQ(&record.GetDatabase(), &m_base);
    }
}

}  // namespace
