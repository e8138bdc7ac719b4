#pragma once
// A small note database for the search tests: two notebooks, four tags,
// six notes (one in the trash) with resources, and the attribute-table
// columns the keywords read set to known values.
//
//   note  notebook    tags             created     other columns
//   n1    My Notes    work             2026-03-01  author "Matthias Klose", source "mobile.ios", latitude 40.5
//   n2    My Notes    workshop, home   2025-06-01  author "Mat Smith", source_url "http://x/50%_off"
//   n3    Work Stuff  home             2026-03-04  resource image/png "Photo.PNG" inline, latitude 10 on it
//   n4    Work Stuff  -                2020-01-01  resource application/pdf attachment, has_todo 3, reminder_time set
//   n5    (trash)     work             2026-03-02
//   n6    My Notes    My Tag           2024-12-31  has_encryption 1, content_class "qb.food.meal"

#include "qbclient/store/tests/AttrTablesFixture.h"

#include "qbclient/search/Search.h"
#include "qbclient/store/values/UidVector.h"

#include <map>
#include <string>
#include <vector>

namespace searchtest {

class CSearchFixture : public attrtest::CAttrTablesTest {
protected:
    void SetUp() override
    {
        CAttrTablesTest::SetUp();
        myNotes = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"My Notes"); });
        workStuff = Create([&](CTran& t) { return m_base.CreateNotebookItem(t, u"Work Stuff"); });
        for (const char16_t* name : {u"work", u"workshop", u"home", u"My Tag"})
            tags[name] = Create([&](CTran& t) { return m_base.CreateTagItem(t, name); });
        n1 = Note(u"alpha", myNotes, {u"work"});
        n2 = Note(u"beta", myNotes, {u"workshop", u"home"});
        n3 = Note(u"gamma", workStuff, {u"home"}, "image/png");
        n4 = Note(u"delta", workStuff, {}, "application/pdf");
        n5 = Note(u"epsilon", myNotes, {u"work"}, nullptr, true);
        n6 = Note(u"zeta", myNotes, {u"My Tag"});
        Rows("UPDATE note_attr SET date_created = julianday('2026-03-01') - 1721424.5 WHERE uid = " + Uid(n1));
        Rows("UPDATE note_attr SET date_created = julianday('2025-06-01') - 1721424.5 WHERE uid = " + Uid(n2));
        Rows("UPDATE note_attr SET date_created = julianday('2026-03-04') - 1721424.5 WHERE uid = " + Uid(n3));
        Rows("UPDATE note_attr SET date_created = julianday('2020-01-01') - 1721424.5 WHERE uid = " + Uid(n4));
        Rows("UPDATE note_attr SET date_created = julianday('2026-03-02') - 1721424.5 WHERE uid = " + Uid(n5));
        Rows("UPDATE note_attr SET date_created = julianday('2024-12-31') - 1721424.5 WHERE uid = " + Uid(n6));
        Rows("UPDATE note_attr SET author = 'Matthias Klose', source = 'mobile.ios', latitude = 40.5 WHERE uid = " +
             Uid(n1));
        Rows("UPDATE note_attr SET author = 'Mat Smith', source_url = 'http://x/50%_off' WHERE uid = " + Uid(n2));
        Rows("UPDATE note_attr SET has_todo = 3, reminder_time = 45000 WHERE uid = " + Uid(n4));
        Rows("UPDATE note_attr SET has_encryption = 1, content_class = 'qb.food.meal' WHERE uid = " + Uid(n6));
        Rows("UPDATE resource_attr SET file_name = 'Photo.PNG', is_attachment = 0, latitude = 10 WHERE note = " +
             Uid(n3));
        Rows("UPDATE resource_attr SET file_name = 'report.pdf', is_attachment = 1 WHERE note = " + Uid(n4));
    }

    static std::string Uid(UINT uid) { return std::to_string(uid); }

    UINT Note(const char16_t* title, UINT notebook, std::vector<const char16_t*> tagNames,
              const char* mime = nullptr, bool trashed = false)
    {
        return Create([&](CTran& t) { return m_base.CreateNote(t, title, nullptr, trashed ? 1 : 0); },
                      [&](CTran& t, CItem& note) {
                          t.AddLink(&note, Aid(trashed ? AttrDict::NOTEBOOKOLD : AttrDict::NOTEBOOK), 0x90, notebook,
                                    true);
                          std::vector<UINT> uids;
                          for (const char16_t* name : tagNames)
                              uids.push_back(tags[name]);
                          // A note in the trash keeps its tags as former ones.
                          for (const UINT tag : uids) {
                              if (trashed) {
                                  ASSERT_NE(t.AddLink(&note, Aid(AttrDict::CATEGORYOLD), 0xD0, tag, true), nullptr);
                              }
                          }
                          if (!trashed && !uids.empty()) {
                              ASSERT_TRUE(m_base.SetNoteTagsInTran(t, &note, uids, 0));
                          }
                          if (mime) {
                              CItem* resource = m_base.CreateResource(t, &note, u"r", "data", 4);
                              ASSERT_NE(resource, nullptr);
                              resource->SetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), CString(mime).GetString());
                          }
                      });
    }

    // The uids a query finds in all notes (personal), or "error C K".
    std::vector<UINT> Find(const char16_t* query, UINT scope = kSearchScopeAllPersonal)
    {
        CSearch search(&m_base);
        if (!search.Parse(query))
            return {0xFFFFFFFF, static_cast<UINT>(search.m_nError), static_cast<UINT>(search.m_nErrorKeyword)};
        search.SetScopeKind(1);
        if (scope == kSearchScopeNothing)
            search.m_uNotebook = scope;
        else if (scope != kSearchScopeAllPersonal)
            search.SetNotebook(scope);
        CUidVector found;
        search.Execute(found);
        return found.GetUids();
    }

    UINT myNotes = 0;
    UINT workStuff = 0;
    std::map<std::u16string, UINT> tags;
    UINT n1 = 0, n2 = 0, n3 = 0, n4 = 0, n5 = 0, n6 = 0;
};

}  // namespace searchtest
