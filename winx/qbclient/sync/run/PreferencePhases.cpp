#include "qbclient/sync/run/PreferencePhases.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ItemStyles.h"
#include "qbclient/sync/download/Shortcuts.h"
#include "qbclient/sync/download/StoredPreferences.h"

#include "platform/String.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace qbsync {

namespace {

// The "updated" of an entry's first value; false when it is no JSON
// object with a number there.
bool ParseUpdated(const std::string& text, double& date)
{
    CJSONReader reader;
    const std::unique_ptr<CJSONObject> header = reader.ParseObjectUtf8(text);
    const CJSONValue* value = header ? header->GetValue(u"updated") : nullptr;
    std::int64_t updated = 0;
    if (!value || !value->IsNumber() || !header->GetInt64(u"updated", updated))
        return false;
    TimestampToDate(updated, date);
    return true;
}

std::string UpdatedHeader(double date)
{
    const int64_t updated = date != 0 ? DateToTimestamp(date) : CurrentTimestamp();
    CJSONObject header;
    header.SetDouble(u"updated", static_cast<double>(updated));
    std::string text;
    (void)header.ToStdString(text, JSON_COMPACT);
    return text;
}

// Queues the writer task and waits for it, however long it takes; its own
// result does not matter to the phase.
bool WriteAndWait(CSyncBaseWriterTask* task)
{
    CSyncBaseWriter* writer = GetSyncBaseWriter();
    if (!writer)
        return false;
    writer->AddTask(task, CSyncLog::GetThreadSyncLogValue());
    return WaitForSingleObject(task->GetDoneEvent(), INFINITE) == WAIT_OBJECT_0;
}

quillbox::orbis::Preferences SingleEntry(const char* name, std::vector<std::string> values)
{
    quillbox::orbis::Preferences preferences;
    preferences.__set_updateSequenceNum(0);
    preferences.preferences[name] = std::move(values);
    preferences.__isset.preferences = true;
    return preferences;
}

// Runs the upload; on success the sent date becomes the change date it
// sent and the traffic counts go to the phase.
bool Upload(CSyncTask& phase, CQBBase& base, CSendPreferenceDelegate* delegate, UINT holder, AttrDict receivedDate,
            double updated)
{
    CRefCountPtr<CSendPreferenceDelegate> hold(delegate);
    CNoteStoreClient client;
    CQBBaseNoteDatabase database(base);
    if (!client.Connect(&database, delegate, std::string()))
        return false;
    base.SetDate(holder, base.Aid(receivedDate), updated);
    phase.m_bytesReceived += client.TakeBytesReceived();
    phase.m_bytesSent += client.TakeBytesSent();
    return true;
}

}  // namespace

// ---- the upload delegates ------------------------------------------------------------

CSendPreferenceDelegate::CSendPreferenceDelegate(CQBBase* base, quillbox::orbis::Preferences preferences,
                                                 const char* entry, const char16_t* one, const char16_t* many)
    : m_pBase(base), m_preferences(std::move(preferences)), m_entry(entry), m_one(one), m_many(many)
{
}

bool CSendPreferenceDelegate::Execute(CNoteStoreClient& client)
{
    m_pClient = &client;
    if (const std::vector<std::string>* values = FindPreference(m_preferences, m_entry)) {
        const UINT count = values->empty() ? 0 : static_cast<UINT>(values->size() - 1);
        SyncLogInfo(u"Uploading %u %s", count, count == 1 ? m_one : m_many);
        client.updatePreferences(m_preferences);
    }
    AfterUpload();
    return true;
}

CSendShortcutsDelegate::CSendShortcutsDelegate(CQBBase* base, quillbox::orbis::Preferences preferences)
    : CSendPreferenceDelegate(base, std::move(preferences), kShortcutsPreference, u"shortcut", u"shortcuts")
{
    SyncLogDebug(u"CSendShortcutsDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CSendShortcutsDelegate::~CSendShortcutsDelegate()
{
    SyncLogDebug(u"CSendShortcutsDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

CSendItemStylesDelegate::CSendItemStylesDelegate(CQBBase* base, quillbox::orbis::Preferences preferences)
    : CSendPreferenceDelegate(base, std::move(preferences), kItemStylesPreference, u"item style", u"item styles")
{
    SyncLogDebug(u"CSendItemStylesDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CSendItemStylesDelegate::~CSendItemStylesDelegate()
{
    SyncLogDebug(u"CSendItemStylesDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CSendItemStylesDelegate::ClearItemStyleChanges()
{
    CQBBase& base = *m_pBase;
    CExclusiveLockGuard hold(base.GetLock());
    CSQLiteConnectionRef connection(base);
    CDBTransaction transaction(connection);
    transaction.Begin(u"BEGIN");
    CSQLiteStatement statement(connection, u"UPDATE attrs SET csn = 0 WHERE aid == ? OR aid == ?");
    const UINT styleAid = base.Aid(AttrDict::ITEM_STYLE);
    const UINT colorAid = base.Aid(AttrDict::ITEM_COLOR);
    if (BindUInt32(statement, 1, styleAid) != SQLITE_OK)
        throw CDBException(CDBException::CantBindParameter, CString(winx::FormatWideArgs(u"aisItemStyle()=%u", styleAid)));
    if (BindUInt32(statement, 2, colorAid) != SQLITE_OK)
        throw CDBException(CDBException::CantBindParameter, CString(winx::FormatWideArgs(u"aisItemColor()=%u", colorAid)));
    if (!statement.StepDone()) {
        transaction.Rollback();
        return false;
    }
    transaction.Commit();
    return true;
}

// ---- CSyncShortcutsTask --------------------------------------------------------------

CSyncShortcutsTask::CSyncShortcutsTask(CQBBase* base, void* context)
    : CSyncPhaseTask(base, context, u"syncShortcutsTask", u"CSyncShortcutsTask")
{
}

bool CSyncShortcutsTask::RecvShortcuts()
{
    quillbox::orbis::Preferences preferences;
    if (!LoadStoredPreferences(*m_pBase, preferences))
        return true;
    const std::vector<std::string>* entry = FindPreference(preferences, kShortcutsPreference);
    if (!entry)
        return true;
    SyncShortcutList received(m_pBase);
    if (!received.ParsePreference(*entry)) {
        SyncLogError(u"Could not parse shortcuts received from the service");
        for (const std::string& value : *entry)
            SyncLogInfo(u"%S", value.c_str());
        return false;
    }
    const UINT holder = m_pBase->Aid(AttrDict::SHORTCUT_ITEMS);
    if (received.m_updated <= m_pBase->GetDate(holder, m_pBase->Aid(AttrDict::DATE_UPDATED))) {
        SyncLogDebug(u"CSyncShortcutsTask::RecvShortcuts: server shortcuts are not newer than the local ones\n");
        return true;
    }
    CRefCountPtr<CSyncShortcutsWriterTask> writer(
        new CSyncShortcutsWriterTask(m_pBase, m_pContext, std::move(received)));
    return WriteAndWait(writer.Get());
}

bool CSyncShortcutsTask::SendShortcuts()
{
    const UINT holder = m_pBase->Aid(AttrDict::SHORTCUT_ITEMS);
    const UINT updatedAid = m_pBase->Aid(AttrDict::DATE_UPDATED);
    if (m_pBase->GetDate(holder, updatedAid) <= m_pBase->GetDate(holder, m_pBase->Aid(AttrDict::DATE_RECEIVED)))
        return true;
    std::vector<UINT> targets;
    double updated = 0;
    {
        // The list and its date belong together: a later change gets a
        // later date and goes with the next run.
        CSharedLockGuard hold(m_pBase->GetLock());
        m_pBase->GetShortcutTargets(targets);
        updated = m_pBase->GetDate(holder, updatedAid);
    }
    SyncShortcutList local(m_pBase);
    local.FromItems(updated, targets);
    std::vector<std::string> values;
    if (!local.ToPreference(values))
        return false;
    return Upload(*this, *m_pBase,
                  new CSendShortcutsDelegate(m_pBase, SingleEntry(kShortcutsPreference, std::move(values))), holder,
                  AttrDict::DATE_RECEIVED, updated);
}

// ---- CSyncItemStylesTask -------------------------------------------------------------

CSyncItemStylesTask::CSyncItemStylesTask(CQBBase* base, void* context)
    : CSyncPhaseTask(base, context, u"syncItemStylesTask", u"CSyncItemStylesTask")
{
}

bool CSyncItemStylesTask::RecvItemStyles()
{
    quillbox::orbis::Preferences preferences;
    if (!LoadStoredPreferences(*m_pBase, preferences))
        return true;
    const std::vector<std::string>* entry = FindPreference(preferences, kItemStylesPreference);
    if (!entry)
        return true;
    double received = 0;
    if (entry->empty() || !ParseUpdated(entry->front(), received))
        return false;
    const UINT holder = m_pBase->GetBaseItemUid();
    if (received <= m_pBase->GetDate(holder, m_pBase->Aid(AttrDict::ITEM_STYLES_UPDATED))) {
        SyncLogDebug(u"CSyncItemStylesTask::RecvItemStyles: server item styles are not newer than the local ones\n");
        return true;
    }
    CRefCountPtr<CSyncItemStylesWriterTask> writer(
        new CSyncItemStylesWriterTask(m_pBase, m_pContext, std::vector<std::string>(entry->begin() + 1, entry->end())));
    return WriteAndWait(writer.Get());
}

bool CSyncItemStylesTask::SendItemStyles()
{
    const UINT holder = m_pBase->GetBaseItemUid();
    const double updated = m_pBase->GetDate(holder, m_pBase->Aid(AttrDict::ITEM_STYLES_UPDATED));
    if (updated <= m_pBase->GetDate(holder, m_pBase->Aid(AttrDict::ITEM_STYLES_RECEIVED)))
        return true;
    std::vector<std::string> values;
    if (!BuildItemStyles(values))
        return false;
    return Upload(*this, *m_pBase,
                  new CSendItemStylesDelegate(m_pBase, SingleEntry(kItemStylesPreference, std::move(values))), holder,
                  AttrDict::ITEM_STYLES_RECEIVED, updated);
}

bool CSyncItemStylesTask::BuildItemStyles(std::vector<std::string>& list)
{
    list.clear();
    list.push_back(UpdatedHeader(m_pBase->GetDate(m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::ITEM_STYLES_UPDATED))));
    std::vector<UINT> tags;
    QueryUids(*m_pBase, u"SELECT uid FROM tag_attr WHERE item_color != -1 OR item_style > 0", {}, tags);
    for (UINT tag : tags) {
        std::string text;
        if (ItemStyleToJson(tag, text))
            list.push_back(std::move(text));
    }
    return !list.empty();
}

bool CSyncItemStylesTask::ItemStyleToJson(UINT tag, std::string& text)
{
    GUID guid = GUID_NULL;
    if (!m_pBase->GetItemGuid(tag, guid) || guid == GUID_NULL)
        return false;
    std::string guidText = GuidToStdString(guid);
    std::transform(guidText.begin(), guidText.end(), guidText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    CJSONObject style;
    style.SetString(u"guid", CString(winx::FormatWideArgs(u"%S", guidText.c_str())).GetString());
    const UINT color = m_pBase->GetUIntAttrOrDefault(tag, m_pBase->Aid(AttrDict::ITEM_COLOR), kNoItemColor);
    if (color != kNoItemColor) {
        style.SetString(u"color", CString(winx::FormatWideArgs(u"#%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF,
                                                                (color >> 16) & 0xFF))
                                      .GetString());
    }
    const UINT bits = m_pBase->GetUInt(tag, m_pBase->Aid(AttrDict::ITEM_STYLE));
    if (bits != 0) {
        CJSONArray* words = style.AddArray(u"style");
        for (UINT bit = 1; bit <= 0x8; bit <<= 1) {
            CString word;
            if ((bits & bit) && ItemStyleNameFromBits(bit, word))
                words->AddString(word.GetString());
        }
    }
    return style.ToStdString(text, JSON_COMPACT);
}

}  // namespace qbsync
