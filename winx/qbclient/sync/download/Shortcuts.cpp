#include "qbclient/sync/download/Shortcuts.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"

#include <algorithm>
#include <array>

namespace qbsync {

namespace {

constexpr UINT kLinkedTagNotebookAfl = 0xE0;
constexpr UINT kLocalNotebookFlags = 0x2;

constexpr std::array<const char16_t*, 7> kKindNames{u"Note",  u"Notebook", u"Tag",          u"SavedSearch",
                                                    u"Stack", u"Trash",    u"BusinessTrash"};

CString GuidText(const GUID& guid)
{
    return Utf8ToCString(GuidToStdString(guid).c_str());
}

// The item's own GUID; false for none.
bool ItemGuid(CQBBase& base, UINT uid, GUID& guid)
{
    return base.GetItemGuid(uid, guid) && guid != GUID_NULL;
}

bool SharedNotebookGuid(CQBBase& base, UINT linkedNotebook, CString& text)
{
    GUID guid = GUID_NULL;
    if (!linkedNotebook || !base.GetGuid(linkedNotebook, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), guid))
        return false;
    text = GuidText(guid);
    return true;
}

bool InAnyList(CQBBase& base, UINT uid, std::initializer_list<AttrDict> lists)
{
    return std::any_of(lists.begin(), lists.end(), [&](AttrDict list) { return base.IsInList(uid, base.Aid(list)); });
}

const char16_t* ShortcutWord(UINT count)
{
    return count == 1 ? u"shortcut" : u"shortcuts";
}

}  // namespace

bool SyncShortcutKindFromName(const CString& name, SyncShortcutKind& kind)
{
    for (size_t i = 0; i < kKindNames.size(); ++i) {
        if (name == kKindNames[i]) {
            kind = static_cast<SyncShortcutKind>(i);
            return true;
        }
    }
    return false;
}

bool SyncShortcutKindName(int32_t kind, CString& name)
{
    if (kind < 0 || static_cast<size_t>(kind) >= kKindNames.size())
        return false;
    name = kKindNames[static_cast<size_t>(kind)];
    return true;
}

// ---- SyncShortcut ----------------------------------------------------------------

bool SyncShortcut::ParseJson(const std::string& text)
{
    if (text.empty())
        return false;
    CJSONReader reader;
    const std::unique_ptr<CJSONArray> array = reader.ParseArrayUtf8(text);
    if (!array || array->GetCount() < 1)
        return false;
    CString name;
    SyncShortcutKind kind = SyncShortcutNote;
    if (!(*array->begin())->IsString() || !array->GetStringAt(0, name) || !SyncShortcutKindFromName(name, kind))
        return false;
    m_kind = kind;
    m_arguments.clear();
    for (int i = 1; i < array->GetCount(); ++i) {
        CString argument;
        array->GetStringAt(i, argument);
        m_arguments.push_back(argument);
    }
    return true;
}

bool SyncShortcut::FromItem(UINT uid)
{
    m_arguments.clear();
    if (!uid || !m_pBase)
        return false;
    CQBBase& base = *m_pBase;
    auto set = [&](SyncShortcutKind kind, std::vector<CString> arguments) {
        m_kind = kind;
        m_arguments = std::move(arguments);
        return true;
    };
    GUID guid = GUID_NULL;
    if (uid == base.Aid(AttrDict::DELETED_NOTES))
        return set(SyncShortcutTrash, {});
    if (uid == base.Aid(AttrDict::DELETED_LINKED_NOTES))
        return set(SyncShortcutBusinessTrash, {});
    if (base.IsInList(uid, base.Aid(AttrDict::SHORTCUT_STACKS))) {
        if (IsLocalOnlyStack(base, uid))
            return false;
        const CString name = base.GetItemLabel(uid);
        return !name.IsEmpty() && set(SyncShortcutStack, {name});
    }
    if (base.IsInList(uid, base.Aid(AttrDict::SAVED_SEARCHES)))
        return ItemGuid(base, uid, guid) && set(SyncShortcutSavedSearch, {GuidText(guid)});
    const bool linkedTag = base.IsInList(uid, base.Aid(AttrDict::LINKED_TAGS));
    if (linkedTag || base.IsInList(uid, base.Aid(AttrDict::CATEGORIES))) {
        if (!ItemGuid(base, uid, guid))
            return false;
        if (!linkedTag || base.IsBusinessTag(uid))
            return set(SyncShortcutTag, {GuidText(guid)});
        CString share;
        const UINT notebook = base.GetFirstLink(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_TAGS), kLinkedTagNotebookAfl);
        return SharedNotebookGuid(base, notebook, share) && set(SyncShortcutTag, {GuidText(guid), share});
    }
    if (base.IsInList(uid, base.Aid(AttrDict::NOTEBOOKS)))
        return ItemGuid(base, uid, guid) && set(SyncShortcutNotebook, {GuidText(guid)});
    if (base.IsInList(uid, base.Aid(AttrDict::LINKED_NOTEBOOKS))) {
        CString share;
        return SharedNotebookGuid(base, uid, share) && set(SyncShortcutNotebook, {share});
    }
    if (base.IsNote(uid)) {
        if (!ItemGuid(base, uid, guid))
            return false;
        if (!InAnyList(base, uid, {AttrDict::LINKED_NOTES, AttrDict::DELETED_LINKED_NOTES}))
            return set(SyncShortcutNote, {GuidText(guid)});
        CString share;
        return SharedNotebookGuid(base, base.GetNoteNotebook(uid), share) &&
               set(SyncShortcutNote, {GuidText(guid), share});
    }
    return false;
}

std::string SyncShortcut::ToJson() const
{
    CString name;
    if (!SyncShortcutKindName(m_kind, name))
        return std::string();
    CJSONArray array;
    array.AddString(name.GetString());
    for (const CString& argument : m_arguments)
        array.AddString(argument.GetString());
    std::string text;
    if (!array.ToStdString(text, JSON_COMPACT))
        return std::string();
    return text;
}

UINT SyncShortcut::ResolveItem(CTran& tran) const
{
    if (!m_pBase)
        return 0;
    CQBBase& base = *m_pBase;
    const std::string first = m_arguments.empty() ? std::string() : m_arguments.front().ToUtf8();
    auto itemOfGuid = [&](const GUID& guid) -> UINT {
        if (guid == GUID_NULL)
            return 0;
        const CItem* item = tran.GetItemByGuid(guid);
        return item ? item->GetUid() : 0;
    };
    switch (m_kind) {
    case SyncShortcutNotebook: {
        const GUID guid = ParseGuid(first);
        const UINT uid = itemOfGuid(guid);
        if (uid && InAnyList(base, uid, {AttrDict::NOTEBOOKS, AttrDict::LINKED_NOTEBOOKS}))
            return uid;
        return FindLinkedNotebookByShare(base, guid);
    }
    case SyncShortcutStack: {
        if (m_arguments.empty() || m_arguments.front().IsEmpty())
            return 0;
        const CString& name = m_arguments.front();
        if (const UINT stack = base.FindShortcutStackByNameInTran(tran, name.GetString()))
            return stack;
        CItem* created = base.CreateShortcutStackItem(tran, name.GetString());
        return created ? created->GetUid() : 0;
    }
    case SyncShortcutTrash:
        return base.Aid(AttrDict::DELETED_NOTES);
    case SyncShortcutBusinessTrash:
        return base.Aid(AttrDict::DELETED_LINKED_NOTES);
    case SyncShortcutNote:
    case SyncShortcutTag:
    case SyncShortcutSavedSearch:
        return itemOfGuid(ParseGuid(first));
    default:
        return 0;
    }
}

// ---- SyncShortcutList ------------------------------------------------------------

bool SyncShortcutList::ParsePreference(const std::vector<std::string>& strings)
{
    m_shortcuts.clear();
    m_updated = 0;
    if (strings.empty())
        return false;
    CJSONReader reader;
    const std::unique_ptr<CJSONObject> header = reader.ParseObjectUtf8(strings.front());
    const CJSONValue* updatedValue = header ? header->GetValue(u"updated") : nullptr;
    std::int64_t updated = 0;
    if (!updatedValue || !updatedValue->IsNumber() || !header->GetInt64(u"updated", updated))
        return false;
    TimestampToDate(updated, m_updated);
    for (size_t i = 1; i < strings.size(); ++i) {
        SyncShortcut shortcut(m_pBase);
        if (shortcut.ParseJson(strings[i]))
            m_shortcuts.push_back(std::move(shortcut));
    }
    return true;
}

bool SyncShortcutList::FromItems(double updated, const std::vector<UINT>& uids)
{
    m_shortcuts.clear();
    m_updated = updated;
    for (UINT uid : uids) {
        SyncShortcut shortcut(m_pBase);
        if (shortcut.FromItem(uid))
            m_shortcuts.push_back(std::move(shortcut));
    }
    return true;
}

bool SyncShortcutList::ToPreference(std::vector<std::string>& strings) const
{
    CJSONObject header;
    header.SetDouble(u"updated", static_cast<double>(DateToTimestamp(m_updated)));
    std::string text;
    if (!header.ToStdString(text, JSON_COMPACT))
        return false;
    strings.push_back(text);
    for (const SyncShortcut& shortcut : m_shortcuts) {
        std::string json = shortcut.ToJson();
        if (!json.empty())
            strings.push_back(std::move(json));
    }
    return true;
}

bool SyncShortcutList::Store(CTran& tran) const
{
    CQBBase& base = *m_pBase;
    CSharedLockGuard hold(base.GetLock());
    std::vector<UINT> shortcuts;
    for (const SyncShortcut& shortcut : m_shortcuts) {
        if (const UINT uid = shortcut.ResolveItem(tran))
            shortcuts.push_back(uid);
    }
    // Items the service cannot know about (local-only stacks, items never
    // synced) keep their place: the received list does not decide on them.
    std::vector<UINT> local;
    base.GetShortcutTargetsInTran(tran, local);
    for (size_t position = 0; position < local.size(); ++position) {
        const UINT uid = local[position];
        GUID guid = GUID_NULL;
        if (base.GetItemGuid(uid, guid) && guid != GUID_NULL)
            continue;
        if (base.IsInList(uid, base.Aid(AttrDict::SHORTCUT_STACKS)) && !IsLocalOnlyStack(base, uid))
            continue;
        if (std::find(shortcuts.begin(), shortcuts.end(), uid) != shortcuts.end())
            continue;
        if (shortcuts.size() <= position)
            shortcuts.push_back(uid);
        else
            shortcuts.insert(shortcuts.begin() + static_cast<std::ptrdiff_t>(position), uid);
    }
    if (!base.SetShortcutsInTran(tran, shortcuts, m_updated))
        return false;
    CItem* holder = tran.GetItem(base.Aid(AttrDict::SHORTCUT_ITEMS));
    return holder && SetItemDateAttr(holder, base.Aid(AttrDict::DATE_RECEIVED), m_updated);
}

bool IsLocalOnlyStack(CQBBase& base, UINT uid)
{
    GUID guid = GUID_NULL;
    if ((base.GetItemGuid(uid, guid) && guid != GUID_NULL) || !base.IsInList(uid, base.Aid(AttrDict::SHORTCUT_STACKS)))
        return false;
    const CString name = base.GetItemLabel(uid);
    if (name.IsEmpty())
        return false;
    std::vector<UINT> notebooks;
    if (!base.GetStackNotebooks({name, 0}, notebooks))
        return false;
    return std::all_of(notebooks.begin(), notebooks.end(),
                       [&](UINT notebook) { return base.GetNotebookTypeFlags(notebook) == kLocalNotebookFlags; });
}

// ---- CSyncShortcutsWriterTask ----------------------------------------------------

CSyncShortcutsWriterTask::CSyncShortcutsWriterTask(CQBBase* base, void* context, SyncShortcutList shortcuts)
    : CSyncBaseWriterTask(base, context, u"shortcutsWriterTask"), m_shortcuts(std::move(shortcuts))
{
}

bool CSyncShortcutsWriterTask::Execute()
{
    SyncLogDebug(u"CSyncShortcutsWriterTask::Execute: %u shortcut(s)\n",
                 static_cast<UINT>(m_shortcuts.m_shortcuts.size()));
    return WriteShortcuts();
}

bool CSyncShortcutsWriterTask::WriteShortcuts()
{
    const UINT count = static_cast<UINT>(m_shortcuts.m_shortcuts.size());
    CString prefix;
    prefix.Format(u"CSyncShortcutsWriterTask::WriteShortcuts: %u shortcut(s) written in ", count);
    CBlockProfile profile(prefix, u"\n");
    CTran tran(GetBase());
    SyncLogInfo(u"Updating %u local %s", count, ShortcutWord(count));
    if (!m_shortcuts.Store(tran)) {
        SyncLogError(u"Failed to save local shortcuts");
        return false;
    }
    return Commit(tran, u"writeShortcuts", 0);
}

}  // namespace qbsync
