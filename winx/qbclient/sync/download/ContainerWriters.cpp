// The writer tasks and savers of notebooks, tags and saved searches.

#include "qbclient/sync/download/ContainerWriters.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/RestrictionMasks.h"
#include "qbclient/sync/download/WriterBatch.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <map>
#include <memory>
#include <set>

namespace qbsync {

using quillbox::orbis::Notebook;
using quillbox::orbis::SavedSearch;
using quillbox::orbis::Tag;

namespace {

constexpr UINT kNameLogLimit = 40;
constexpr UINT kDefaultNotebookFlag = 0x1;
constexpr UINT kSpaceNotebookFlag = 0x2;
constexpr UINT kSharedOrPublishedFlag = 0x4;
constexpr UINT kSharedFlag = 0x8;
constexpr UINT kPublishedByUpdateFlag = 0x10;
constexpr UINT kPublishedAscendingFlag = 0x20;
constexpr UINT kSpacesBackingFlag = 0x4000000;
constexpr UINT kQueryFormatBits = 0x0F;
constexpr UINT kSearchScopeBits = 0xF0;
constexpr UINT kListMemberAfl = 0xA0;
constexpr UINT kLinkedTagAfl = 0xE0;
constexpr UINT kGroupspaceBackLinkAfl = 0xA0;

CString LogName(const CString& name)
{
    return TruncateWithEllipsis(name, kNameLogLimit);
}

std::string GuidLogText(const GUID& guid)
{
    return "{" + GuidToStdString(guid) + "}";
}


// The item of the GUID, else the item of the name in `names`.
CItem* FindMatch(CTran& tran, const GUID& guid, const CString& name, const CNameMap& names)
{
    if (guid != GUID_NULL) {
        if (CItem* item = tran.GetItemByGuid(guid))
            return item;
    }
    const auto found = names.find(name);
    return found == names.end() ? nullptr : tran.GetItem(found->second);
}

bool IsMember(CQBBase& base, const CItem& item, AttrDict list)
{
    return ItemIsInList(&item, base.Aid(list), base.Aid(list));
}

// A never-synced item takes the service GUID; a changed name is taken
// too, and the old name leaves the map (the new one is not entered).
bool AdoptIdentity(CQBBase& base, CTran& tran, CItem& item, const GUID& guid, const CString& name, CNameMap& names)
{
    if (item.HasNullGuid() && guid != GUID_NULL && !tran.ChangeItemGuid(&item, guid))
        return false;
    const CString local = base.GetLoadedItemNameString(&item, false);
    if (local != name) {
        names.erase(local);
        if (!item.SetTextAttr(0, name))
            return false;
    }
    return true;
}

void SetOrClearText(CItem& item, UINT aid, bool isSet, const std::string& text)
{
    if (isSet && !text.empty())
        SetItemTextAttr(&item, aid, CString(std::string_view(text)));
    else
        item.DeleteAttrs(aid);
}

}  // namespace

// ---- NotebookSaver -----------------------------------------------------------

NotebookSaver::NotebookSaver(CQBBase& base) : m_base(base)
{
    std::vector<UINT> notebooks;
    m_base.GetForwardLinks(notebooks, m_base.Aid(AttrDict::NOTEBOOKS), m_base.Aid(AttrDict::NOTEBOOKS));
    for (UINT uid : notebooks) {
        if (m_base.GetFlags(uid, m_base.Aid(AttrDict::FLAGS)) & kSpacesBackingFlag) {
            m_spacesBackingNotebook = uid;
            break;
        }
    }
}

CItem* NotebookSaver::SaveNotebook(CTran& tran, const Notebook& notebook, UINT groupspace)
{
    CSharedLockGuard hold(&m_base.GetLock());
    if (m_names.empty())
        FillAccountNotebookNameMap(m_base, tran, m_names);
    const GUID guid = ParseGuid(notebook.guid);
    const CString name(std::string_view(notebook.name));
    CItem* item = FindMatch(tran, guid, name, m_names);
    if (item && !IsMember(m_base, *item, AttrDict::NOTEBOOKS)) {
        if (!tran.KillItem(item))
            return nullptr;
        item = nullptr;
    } else if (item && (m_base.GetItemNotebookTypeFlags(item) & kSpaceNotebookFlag) &&
               item->GetUid() != m_spacesBackingNotebook) {
        // A local space notebook keeps its content under a new name.
        const CString renamed = m_base.GetLoadedItemNameString(item, false) + u" (local)";
        RemoveNameMapEntry(m_names, item->GetUid());
        m_names[renamed] = item->GetUid();
        if (!item->SetTextAttr(0, renamed))
            return nullptr;
        SyncLogInfo(u"[NotebookSaver] Local notebook name conflict, renaming it to \"%s\"", LogName(renamed).GetString());
        item = nullptr;
    }
    if (item) {
        const CString oldName = m_base.GetLoadedItemNameString(item, false);
        if (!AdoptIdentity(m_base, tran, *item, guid, name, m_names))
            return nullptr;
        if (oldName != name)
            m_names[name] = item->GetUid();
        SyncLogInfo(u"[NotebookSaver] Updating local notebook \"%s\"", LogName(name).GetString());
    } else {
        item = CreateNotebook(tran, notebook, guid);
        if (!item)
            return nullptr;
    }
    SyncLogInfo(u"* guid=%S", GuidLogText(item->GetGuid()).c_str());
    (void)groupspace;  // no receiver hands groupspace notebooks yet
    if (!WriteAttributes(tran, *item, notebook))
        return nullptr;
    m_savedUids.push_back(item->GetUid());
    return item;
}

CItem* NotebookSaver::CreateNotebook(CTran& tran, const Notebook& notebook, const GUID& guid)
{
    const CString name(std::string_view(notebook.name));
    CItem* item = m_base.CreateNotebookItem(tran, name, guid == GUID_NULL ? nullptr : &guid);
    if (!item)
        return nullptr;
    if (notebook.__isset.isSpace && notebook.isSpace) {
        if (m_spacesBackingNotebook != 0) {
            CItem* previous = tran.GetItem(m_spacesBackingNotebook);
            if (!previous) {
                SyncLogError(u"[NotebookSaver] SaveNotebook: can't mark groupspaces' backing notebook, error: %s",
                             GetBaseErrorName(CBaseLastError::GetError()).GetString());
                return nullptr;
            }
            m_base.ModifyItemFlags(previous, m_base.Aid(AttrDict::FLAGS), kSpacesBackingFlag, 0);
        }
        m_base.ModifyItemFlags(item, m_base.Aid(AttrDict::FLAGS), 0, kSpacesBackingFlag);
        m_spacesBackingNotebook = item->GetUid();
    }
    m_names[name] = item->GetUid();
    SyncLogInfo(u"[NotebookSaver] Creating local notebook \"%s\"", LogName(name).GetString());
    return item;
}

bool NotebookSaver::WriteAttributes(CTran& tran, CItem& item, const Notebook& notebook)
{
    const UINT flags = m_base.Aid(AttrDict::FLAGS);
    if (notebook.__isset.updateSequenceNum)
        SetItemUIntAttr(&item, m_base.Aid(AttrDict::USN), static_cast<UINT>(notebook.updateSequenceNum));
    SetOrClearText(item, m_base.Aid(AttrDict::NOTEBOOK_STACK), notebook.__isset.stack, notebook.stack);

    const bool isDefault = (notebook.__isset.defaultNotebook && notebook.defaultNotebook) ||
                           (notebook.__isset.recipientSettings && notebook.recipientSettings.__isset.recipientStatus &&
                            notebook.recipientSettings.recipientStatus == 3);
    const bool shared = notebook.__isset.sharedNotebookIds && !notebook.sharedNotebookIds.empty();
    const bool published = notebook.__isset.published && notebook.published;
    UINT set = isDefault ? kDefaultNotebookFlag : 0;
    if (shared)
        set |= kSharedOrPublishedFlag | kSharedFlag;
    else if (published)
        set |= kSharedOrPublishedFlag;
    m_base.ModifyItemFlags(&item, flags, kDefaultNotebookFlag | kSpaceNotebookFlag | kSharedOrPublishedFlag | kSharedFlag,
                           set);

    double date = 0;
    double stored = 0;
    if (notebook.__isset.serviceCreated && notebook.serviceCreated != 0 &&
        TimestampToDate(notebook.serviceCreated, date) &&
        !(item.GetDateAttr(m_base.Aid(AttrDict::DATE_CREATED), stored) && stored == date))
        SetItemDateAttr(&item, m_base.Aid(AttrDict::DATE_CREATED), date);
    if (notebook.__isset.serviceUpdated && notebook.serviceUpdated != 0 &&
        TimestampToDate(notebook.serviceUpdated, date) &&
        !(item.GetDateAttr(m_base.Aid(AttrDict::DATE_UPDATED), stored) && stored == date))
        SetItemDateAttr(&item, m_base.Aid(AttrDict::DATE_UPDATED), date);

    if (notebook.__isset.publishing) {
        const auto& publishing = notebook.publishing;
        SetOrClearText(item, m_base.Aid(AttrDict::URI), publishing.__isset.uri, publishing.uri);
        if (publishing.__isset.order && publishing.order == 1)
            m_base.ModifyItemFlags(&item, flags, kPublishedByUpdateFlag, 0);
        else if (publishing.__isset.order && publishing.order == 2)
            m_base.ModifyItemFlags(&item, flags, 0, kPublishedByUpdateFlag);
        const bool ascending = publishing.__isset.ascending && publishing.ascending;
        m_base.ModifyItemFlags(&item, flags, kPublishedAscendingFlag, ascending ? kPublishedAscendingFlag : 0);
        SetOrClearText(item, m_base.Aid(AttrDict::DESCRIPTION), publishing.__isset.publicDescription,
                       publishing.publicDescription);
    }

    // Container: a notebook that names a local workspace is a space
    // notebook linked to it; without one it leaves any container.
    const UINT containerLink = m_base.Aid(AttrDict::GROUPSPACE_NOTEBOOKLINK);
    UINT workspace = 0;
    if (notebook.__isset.workspaceGuid && !notebook.workspaceGuid.empty() &&
        m_base.GetItemUid(ParseGuid(notebook.workspaceGuid), workspace) && workspace != 0) {
        m_base.ModifyItemFlags(&item, flags, 0, kSpaceNotebookFlag);
        const UINT target = workspace;
        if (!tran.SetLinks(&item, containerLink, kGroupspaceBackLinkAfl, &target, 1))
            return false;
    } else if (!notebook.__isset.workspaceGuid && GetFirstItemLink(&item, containerLink, kGroupspaceBackLinkAfl) != 0) {
        tran.RemoveLink(&item, containerLink, kGroupspaceBackLinkAfl);
    }
    if (notebook.__isset.isSpace && notebook.isSpace)
        m_base.ModifyItemFlags(&item, flags, 0, kSpaceNotebookFlag);
    SetItemBoolAttr(&item, m_base.Aid(AttrDict::NOTEBOOK_INGROUPSPACE), notebook.__isset.inWorkspace && notebook.inWorkspace);

    if (notebook.__isset.restrictions) {
        const auto& r = notebook.restrictions;
        const UINT restrictions = NotebookRestrictionsToMask(r);
        SetItemUIntAttr(&item, m_base.Aid(AttrDict::NOTEBOOK_RESTRICTIONS), restrictions);
        if (r.__isset.canMoveToContainerRestrictions && r.canMoveToContainerRestrictions.__isset.canMoveToContainer) {
            const int status = static_cast<int>(r.canMoveToContainerRestrictions.canMoveToContainer);
            SetItemUIntAttr(&item, m_base.Aid(AttrDict::CANMOVETOCONTAINERSTATUS),
                            status >= 1 && status <= 3 ? static_cast<UINT>(status) : 0);
        }
    } else {
        SetItemUIntAttr(&item, m_base.Aid(AttrDict::NOTEBOOK_RESTRICTIONS), 0);
        SetItemUIntAttr(&item, m_base.Aid(AttrDict::CANMOVETOCONTAINERSTATUS), 0);
    }

    if (!WriteSharedNotebooks(tran, item, notebook))
        return false;

    // The whole service record, for what the columns above do not keep.
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    notebook.write(&protocol);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    buffer->getBuffer(&bytes, &size);
    return m_base.SetItemBlobAttr(&item, m_base.Aid(AttrDict::ORBIS_NOTEBOOK), bytes, size);
}

namespace {

// Each shared-notebook value is written when its field is set and removed
// when it is not.
class CShareValues {
public:
    CShareValues(CQBBase& base, CItem& share) : m_base(base), m_share(share) {}

    void UInt(AttrDict attribute, bool isSet, UINT value)
    {
        if (isSet)
            SetItemUIntAttr(&m_share, m_base.Aid(attribute), value);
        else
            m_share.DeleteAttrs(m_base.Aid(attribute));
    }
    void Long(UINT aid, bool isSet, LONGLONG value)
    {
        if (isSet)
            SetItemLongAttr(&m_share, aid, value);
        else
            m_share.DeleteAttrs(aid);
    }
    void Text(AttrDict attribute, bool isSet, const std::string& value)
    {
        SetOrClearText(m_share, m_base.Aid(attribute), isSet, value);
    }
    void Date(AttrDict attribute, bool isSet, int64_t milliseconds)
    {
        double date = 0;
        if (isSet && TimestampToDate(milliseconds, date))
            SetItemDateAttr(&m_share, m_base.Aid(attribute), date);
        else
            m_share.DeleteAttrs(m_base.Aid(attribute));
    }

private:
    CQBBase& m_base;
    CItem& m_share;
};

constexpr UINT kSharedNotebookLinkAfl = 0x50;
// The share's own id is the LONG of attribute id 0.
constexpr UINT kShareIdAid = 0;

}  // namespace

bool WriteSharedNotebookItems(CQBBase& base, CTran& tran, CItem& item, const Notebook& notebook,
                              const std::function<void(CTran&, const quillbox::orbis::SharedNotebook&)>& eachShare)
{
    std::vector<UINT> existing;
    GetItemLinkAttr(&item, base.Aid(AttrDict::SHAREDNOTEBOOK), kSharedNotebookLinkAfl, existing);
    std::map<LONGLONG, UINT> byId;
    for (UINT uid : existing) {
        if (const LONGLONG id = base.GetLongInTran(tran, uid, kShareIdAid))
            byId[id] = uid;
    }
    std::set<UINT> seen;
    if (notebook.__isset.sharedNotebooks) {
        for (const quillbox::orbis::SharedNotebook& shared : notebook.sharedNotebooks) {
            const auto found = shared.__isset.id ? byId.find(shared.id) : byId.end();
            CItem* share = found != byId.end() ? tran.GetItem(found->second)
                                               : base.CreateSharedNotebookItem(tran, item.GetUid());
            if (!share)
                return false;
            seen.insert(share->GetUid());
            CShareValues values(base, *share);
            values.Long(kShareIdAid, shared.__isset.id, shared.id);
            values.UInt(AttrDict::SHAREDNOTEBOOK_USERID, shared.__isset.userId, static_cast<UINT>(shared.userId));
            values.Text(AttrDict::SHAREDNOTEBOOK_EMAIL, shared.__isset.email, shared.email);
            values.Long(base.Aid(AttrDict::SHAREDNOTEBOOK_RECIPIENTIDENTITYID), shared.__isset.recipientIdentityId,
                        shared.recipientIdentityId);
            values.Date(AttrDict::SHAREDNOTEBOOK_CREATED, shared.__isset.serviceCreated, shared.serviceCreated);
            values.Date(AttrDict::SHAREDNOTEBOOK_UPDATED, shared.__isset.serviceUpdated, shared.serviceUpdated);
            values.Text(AttrDict::SHAREDNOTEBOOK_GLOBALID, shared.__isset.globalId, shared.globalId);
            values.Text(AttrDict::SHAREDNOTEBOOK_USERNAME, shared.__isset.username, shared.username);
            // Service privileges 0 to 5 are stored as 1 to 6; 0 is none.
            const int privilege = static_cast<int>(shared.privilege);
            values.UInt(AttrDict::SHAREDNOTEBOOK_PRIVILEGE, shared.__isset.privilege,
                        privilege >= 0 && privilege <= 5 ? static_cast<UINT>(privilege + 1) : 0);
            values.UInt(AttrDict::SHAREDNOTEBOOK_SHARERUSERID, shared.__isset.sharerUserId,
                        static_cast<UINT>(shared.sharerUserId));
            values.Text(AttrDict::SHAREDNOTEBOOK_RECIPIENTUSERNAME, shared.__isset.recipientUsername,
                        shared.recipientUsername);
            values.UInt(AttrDict::SHAREDNOTEBOOK_RECIPIENTUSERID, shared.__isset.recipientUserId,
                        static_cast<UINT>(shared.recipientUserId));
            values.Date(AttrDict::SHAREDNOTEBOOK_SERVICEASSIGNED, shared.__isset.serviceAssigned,
                        shared.serviceAssigned);
            if (eachShare)
                eachShare(tran, shared);
        }
    }
    for (UINT uid : existing) {
        if (!seen.count(uid) && !base.DeleteItem(tran, uid, nullptr))
            return false;
    }
    return true;
}

bool NotebookSaver::WriteSharedNotebooks(CTran& tran, CItem& item, const Notebook& notebook)
{
    return WriteSharedNotebookItems(m_base, tran, item, notebook, {});
}

// ---- TagSaver ----------------------------------------------------------------

CItem* TagSaver::SaveTag(CTran& tran, const Tag& tag, int scope)
{
    CSharedLockGuard hold(&m_base.GetLock());
    if (!std::exchange(m_namesFilled, true))
        FillTagNameMap(m_base, tran, m_names, scope);
    const bool account = scope == kAccountTagScope;
    CString prefix;
    if (scope == kBusinessTagScope || (!account && m_base.IsBusinessNotebook(static_cast<UINT>(scope))))
        prefix = u"business ";
    else if (!account && m_base.IsInList(static_cast<UINT>(scope), m_base.Aid(AttrDict::LINKED_NOTEBOOKS)))
        prefix = u"linked ";
    else if (!account)
        prefix = u"account ";

    const GUID guid = ParseGuid(tag.guid);
    const CString name(std::string_view(tag.name));
    CItem* item = FindMatch(tran, guid, name, m_names);
    const AttrDict list = account ? AttrDict::CATEGORIES : AttrDict::LINKED_TAGS;
    if (item && !IsMember(m_base, *item, list)) {
        if (!tran.KillItem(item))
            return nullptr;
        item = nullptr;
    }
    if (item) {
        if (!account && scope != kBusinessTagScope &&
            !tran.AddLink(item, m_base.Aid(AttrDict::LINKEDNOTEBOOK_TAGS), kLinkedTagAfl, static_cast<UINT>(scope)))
            return nullptr;
        if (!AdoptIdentity(m_base, tran, *item, guid, name, m_names))
            return nullptr;
        SyncLogInfo(u"[TagSaver] Updating local %stag \"%s\"", prefix.GetString(),
                    LogName(m_base.GetLoadedItemNameString(item, false)).GetString());
    } else {
        const GUID* id = guid == GUID_NULL ? nullptr : &guid;
        item = account ? m_base.CreateTagItem(tran, name, id)
                       : m_base.CreateLinkedTagItem(tran, name, scope == kBusinessTagScope ? 0 : static_cast<UINT>(scope), id);
        if (!item)
            return nullptr;
        m_names[name] = item->GetUid();
        SyncLogInfo(u"[TagSaver] Creating local %stag \"%s\"", prefix.GetString(), LogName(name).GetString());
    }
    SyncLogInfo(u"* guid=%S", GuidLogText(item->GetGuid()).c_str());
    if (tag.__isset.updateSequenceNum)
        SetItemUIntAttr(item, m_base.Aid(AttrDict::USN), static_cast<UINT>(tag.updateSequenceNum));
    if (account) {
        const UINT parent = EnsureParentTag(tran, tag.__isset.parentGuid ? tag.parentGuid : std::string());
        if (parent != m_base.GetItemTagParent(item) && !m_base.SetTagParentInTran(tran, item, parent))
            SyncLogInfo(u"[TagSaver] Cannot set the parent of tag \"%s\"", LogName(name).GetString());
    }
    m_savedUids.push_back(item->GetUid());
    return item;
}

UINT TagSaver::EnsureParentTag(CTran& tran, const std::string& parentGuid)
{
    if (parentGuid.empty())
        return 0;
    const GUID guid = ParseGuid(parentGuid);
    if (guid == GUID_NULL)
        return 0;
    if (CItem* existing = tran.GetItemByGuid(guid)) {
        if (IsMember(m_base, *existing, AttrDict::CATEGORIES))
            return existing->GetUid();
        if (!tran.KillItem(existing))
            return 0;
    }
    // A placeholder the parent's own record renames when it arrives.
    const CString noName = GetNoNameText();
    CString name = noName;
    for (UINT number = 1; number <= 9998 && m_base.FindTagByNameInTran(tran, name) != 0; ++number)
        name.Format(u"%s [%u]", noName.GetString(), number);
    CItem* placeholder = m_base.CreateTagItem(tran, name, &guid);
    if (!placeholder)
        return 0;
    SyncLogInfo(u"[TagSaver] Creating no name tag \"%s\"", LogName(name).GetString());
    SyncLogInfo(u"* guid=%S", GuidLogText(guid).c_str());
    return placeholder->GetUid();
}

// ---- SavedSearchSaver --------------------------------------------------------

CItem* SavedSearchSaver::SaveSavedSearch(CTran& tran, const SavedSearch& search)
{
    CSharedLockGuard hold(&m_base.GetLock());
    if (!std::exchange(m_namesFilled, true))
        FillSavedSearchNameMap(m_base, tran, m_names);
    const GUID guid = ParseGuid(search.guid);
    const CString name(std::string_view(search.name));
    CItem* item = FindMatch(tran, guid, name, m_names);
    if (item && !IsMember(m_base, *item, AttrDict::SAVED_SEARCHES)) {
        if (!tran.KillItem(item))
            return nullptr;
        item = nullptr;
    }
    if (item) {
        if (!AdoptIdentity(m_base, tran, *item, guid, name, m_names))
            return nullptr;
        SyncLogInfo(u"[SavedSearchSaver] Updating local saved search \"%s\"",
                    LogName(m_base.GetLoadedItemNameString(item, false)).GetString());
    } else {
        item = m_base.CreateSavedSearchItem(tran, name, guid == GUID_NULL ? nullptr : &guid);
        if (!item)
            return nullptr;
        m_names[name] = item->GetUid();
        SyncLogInfo(u"[SavedSearchSaver] Creating local saved search \"%s\"", LogName(name).GetString());
    }
    SyncLogInfo(u"* guid=%S", GuidLogText(item->GetGuid()).c_str());
    if (search.__isset.updateSequenceNum)
        SetItemUIntAttr(item, m_base.Aid(AttrDict::USN), static_cast<UINT>(search.updateSequenceNum));
    SetItemTextAttr(item, m_base.Aid(AttrDict::QUERY), CString(std::string_view(search.query)));
    UINT scope = 0;
    if (search.scope.includeAccount)
        scope |= 0x10;
    if (search.scope.includePersonalLinkedNotebooks)
        scope |= 0x20;
    if (search.scope.includeBusinessLinkedNotebooks)
        scope |= 0x40;
    const UINT format = static_cast<UINT>(search.format) & kQueryFormatBits;
    m_base.ModifyItemFlags(item, m_base.Aid(AttrDict::FLAGS), kQueryFormatBits | kSearchScopeBits, format | scope);
    m_savedUids.push_back(item->GetUid());
    return item;
}

// ---- writer tasks ------------------------------------------------------------

CSyncNotebookWriterTask::CSyncNotebookWriterTask(CQBBase* base, void* context, std::vector<Notebook> notebooks)
    : CSyncBaseWriterTask(base, context, u"notebookWriterTask"), m_notebooks(std::move(notebooks))
{
}

bool CSyncNotebookWriterTask::Execute()
{
    SyncLogDebug(u"CSyncNotebookWriterTask::Execute: %u notebook(s)\n", static_cast<UINT>(m_notebooks.size()));
    return WriteNotebooks();
}

bool CSyncNotebookWriterTask::WriteNotebooks()
{
    const UINT count = static_cast<UINT>(m_notebooks.size());
    CString prefix;
    prefix.Format(u"CSyncNotebookWriterTask::WriteNotebooks: %u notebook(s) written in ", count);
    CString announcement;
    announcement.Format(u"[NotebookWriter] Synchronizing %u %s", count,
                        Plural(count, u"notebook", u"notebooks").GetString());
    NotebookSaver saver(*m_pBase);
    return StoreBatch(*this, prefix, m_notebooks, announcement, u"writeNotebooks", saver.GetSavedUids(),
                      [&](CTran& tran, const Notebook& notebook) {
                          if (saver.SaveNotebook(tran, notebook, 0))
                              return true;
                          SyncLogError(u"[NotebookWriter] Failed to save notebook \"%S\"", notebook.name.c_str());
                          return false;
                      });
}

CSyncTagWriterTask::CSyncTagWriterTask(CQBBase* base, void* context, std::vector<Tag> tags, int scope)
    : CSyncBaseWriterTask(base, context, u"tagWriterTask"), m_tags(std::move(tags)), m_scope(scope)
{
}

bool CSyncTagWriterTask::Execute()
{
    SyncLogDebug(u"CSyncTagWriterTask::Execute: %u tag(s)\n", static_cast<UINT>(m_tags.size()));
    return WriteTags();
}

bool CSyncTagWriterTask::WriteTags()
{
    const UINT count = static_cast<UINT>(m_tags.size());
    CString prefix;
    prefix.Format(u"CSyncTagWriterTask::WriteTags: %u tag(s) written in ", count);
    const char16_t* scopeWord = m_scope == kAccountTagScope ? u"" : m_scope == kBusinessTagScope ? u"business " : u"linked ";
    CString announcement;
    announcement.Format(u"Synchronizing %u %s%s", count, scopeWord, Plural(count, u"tag", u"tags").GetString());
    TagSaver saver(*m_pBase);
    return StoreBatch(*this, prefix, m_tags, announcement, u"writeTags", saver.GetSavedUids(),
                      [&](CTran& tran, const Tag& tag) {
                          if (!saver.SaveTag(tran, tag, m_scope) && m_scope != kBusinessTagScope)
                              SyncLogError(u"Failed to save tag \"%S\"", tag.name.c_str());
                          return true;
                      });
}

CSyncSavedSearchWriterTask::CSyncSavedSearchWriterTask(CQBBase* base, void* context, std::vector<SavedSearch> searches)
    : CSyncBaseWriterTask(base, context, u"savedSearchWriterTask"), m_searches(std::move(searches))
{
}

bool CSyncSavedSearchWriterTask::Execute()
{
    SyncLogDebug(u"CSyncSavedSearchWriterTask::Execute: %u saved search(es)\n", static_cast<UINT>(m_searches.size()));
    return WriteSavedSearches();
}

bool CSyncSavedSearchWriterTask::WriteSavedSearches()
{
    const UINT count = static_cast<UINT>(m_searches.size());
    CString prefix;
    prefix.Format(u"CSyncSavedSearchWriterTask::WriteSavedSearches: %u saved search(es) written in ", count);
    CString announcement;
    announcement.Format(u"Synchronizing %u %s", count, Plural(count, u"saved search", u"saved searches").GetString());
    SavedSearchSaver saver(*m_pBase);
    return StoreBatch(*this, prefix, m_searches, announcement, u"writeSavedSearches", saver.GetSavedUids(),
                      [&](CTran& tran, const SavedSearch& search) {
                          if (!saver.SaveSavedSearch(tran, search))
                              SyncLogError(u"Failed to save saved search \"%S\"", search.name.c_str());
                          return true;
                      });
}

}  // namespace qbsync
