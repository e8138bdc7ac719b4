#include "qbclient/sync/download/ContainerNameMaps.h"

#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/threads/Lock.h"

#include <vector>

namespace qbsync {

namespace {

template <class Include>
bool FillFromList(CQBBase& base, CTran& tran, CNameMap& map, AttrDict list, Include&& include)
{
    CSharedLockGuard hold(&base.GetLock());
    std::vector<UINT> members;
    base.GetListMembersInTran(tran, members, base.Aid(list));
    for (UINT uid : members) {
        if (!include(uid))
            continue;
        CString name;
        if (base.GetItemNameInTran(tran, uid, name, false) && !name.IsEmpty())
            map[name] = uid;
    }
    return !map.empty();
}

}  // namespace

bool FillSavedSearchNameMap(CQBBase& base, CTran& tran, CNameMap& map)
{
    return FillFromList(base, tran, map, AttrDict::SAVED_SEARCHES, [](UINT) { return true; });
}

bool FillAccountNotebookNameMap(CQBBase& base, CTran& tran, CNameMap& map)
{
    return FillFromList(base, tran, map, AttrDict::NOTEBOOKS,
                        [&](UINT uid) { return base.GetNotebookGroupspaceInTran(tran, uid, false) == 0; });
}

bool FillWorkspaceNotebookNameMap(CQBBase& base, CTran& tran, CNameMap& map, UINT workspace)
{
    if (workspace == 0)
        return !map.empty();
    CSharedLockGuard hold(&base.GetLock());
    std::vector<UINT> notebooks;
    GetItemLinkAttr(tran.GetItem(workspace), base.Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK), 0x50, notebooks);
    for (UINT uid : notebooks) {
        CString name;
        if (base.GetItemNameInTran(tran, uid, name, false) && !name.IsEmpty())
            map[name] = uid;
    }
    return !map.empty();
}

bool FillBusinessNotebookNameMap(CQBBase& base, CNameMap& map)
{
    CSharedLockGuard hold(&base.GetLock());
    std::vector<UINT> notebooks;
    base.GetBusinessLinkedNotebooks(notebooks);
    for (UINT uid : notebooks) {
        const CString name = base.GetItemNameString(uid, false);
        if (!name.IsEmpty())
            map[name] = uid;
    }
    return !map.empty();
}

bool FillTagNameMap(CQBBase& base, CTran& tran, CNameMap& map, int scope)
{
    if (scope == kAccountTagScope)
        return FillFromList(base, tran, map, AttrDict::CATEGORIES, [](UINT) { return true; });
    const UINT linkedTags = base.Aid(AttrDict::LINKEDNOTEBOOK_TAGS);
    if (scope == kBusinessTagScope) {
        return FillFromList(base, tran, map, AttrDict::LINKED_TAGS,
                            [&](UINT uid) { return base.GetLinkCount(uid, linkedTags, 0xE0) == 0; });
    }
    const UINT notebook = static_cast<UINT>(scope);
    if (base.GetForwardLinkCount(notebook, linkedTags) == 0)
        return !map.empty();
    return FillFromList(base, tran, map, AttrDict::LINKED_TAGS, [](UINT) { return true; });
}

CString GetNoNameText()
{
    return CString(u"<no name>");
}

void RemoveNameMapEntry(CNameMap& map, UINT uid)
{
    std::erase_if(map, [uid](const auto& entry) { return entry.second == uid; });
}

// ---- service records ----------------------------------------------------------

namespace {

std::string TrimSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The GUID text of the item, empty when it has none.
std::string ServiceGuid(CQBBase& base, UINT uid)
{
    GUID guid = GUID_NULL;
    return base.GetItemGuid(uid, guid) && guid != GUID_NULL ? GuidToStdString(guid) : std::string();
}

template <class Record>
void FillCommon(CQBBase& base, Record& record, UINT uid, bool markGuid)
{
    const std::string guid = ServiceGuid(base, uid);
    if (!guid.empty()) {
        record.guid = guid;
        if (markGuid)
            record.__isset.guid = true;
    }
    if (!record.__isset.name || record.name.empty()) {
        std::string name = TrimSpaces(base.GetItemNameString(uid, false).ToUtf8());
        record.__set_name(name.empty() ? GetNoNameText().ToUtf8() : name);
    }
}

}  // namespace

bool BuildServiceTag(CQBBase& base, quillbox::orbis::Tag& tag, UINT uid)
{
    CSharedLockGuard hold(&base.GetLock());
    if (!base.IsInList(uid, base.Aid(AttrDict::CATEGORIES)) && !base.IsInList(uid, base.Aid(AttrDict::LINKED_TAGS)))
        return false;
    FillCommon(base, tag, uid, false);
    if (const UINT parent = base.GetTagParent(uid)) {
        const std::string parentGuid = ServiceGuid(base, parent);
        if (!parentGuid.empty())
            tag.__set_parentGuid(parentGuid);
    }
    return true;
}

bool BuildServiceNotebook(CQBBase& base, quillbox::orbis::Notebook& notebook, UINT uid)
{
    CSharedLockGuard hold(&base.GetLock());
    FillCommon(base, notebook, uid, true);
    const std::string stack = base.GetText(uid, base.Aid(AttrDict::NOTEBOOK_STACK)).ToUtf8();
    if (!stack.empty())
        notebook.__set_stack(TrimSpaces(stack));
    const UINT flags = base.GetFlags(uid, base.Aid(AttrDict::FLAGS));
    notebook.__set_defaultNotebook((flags & 0x1) != 0);
    notebook.__set_published((flags & 0xE) == 0x4);
    if (notebook.__isset.publishing) {
        auto& publishing = notebook.publishing;
        if (publishing.uri.empty()) {
            const std::string uri = TrimSpaces(base.GetText(uid, base.Aid(AttrDict::URI)).ToUtf8());
            publishing.uri = uri.empty() ? "default" : uri;
        }
        publishing.order = (flags & 0x10) ? 2 : 1;
        publishing.ascending = (flags & 0x20) != 0;
        publishing.__isset.uri = publishing.__isset.order = publishing.__isset.ascending = true;
    }
    return true;
}

bool BuildServiceSavedSearch(CQBBase& base, quillbox::orbis::SavedSearch& search, UINT uid)
{
    CSharedLockGuard hold(&base.GetLock());
    FillCommon(base, search, uid, false);
    CString query;
    UINT format = 0;
    if (base.GetSavedSearchQuery(uid, query, format)) {
        search.__set_query(query.ToUtf8());
        search.__set_format(format == 2 ? 2 : 1);
        const UINT flags = base.GetFlags(uid, base.Aid(AttrDict::FLAGS));
        search.__isset.scope = true;
        if (flags & 0x10)
            search.scope.__set_includeAccount(true);
        if (flags & 0x20)
            search.scope.__set_includePersonalLinkedNotebooks(true);
        if (flags & 0x40)
            search.scope.__set_includeBusinessLinkedNotebooks(true);
    }
    return true;
}

}  // namespace qbsync
