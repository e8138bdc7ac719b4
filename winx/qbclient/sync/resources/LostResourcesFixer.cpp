#include "qbclient/sync/resources/LostResourcesFixer.h"

#include "qbclient/sync/resources/NoteResourceRetriever.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/xml/XMLParser.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

namespace qbsync {

namespace {

constexpr const char16_t* kMediaElement = u"qb-media";
constexpr const char16_t* kLostResourcesTagName = u"[Notes with lost resoures]";
constexpr UINT kTagLinkAfl = 0xD0;  // a note's tags
constexpr int kOrdinaryNoteContent = 1;

}  // namespace

// ---- the scanner ----

bool CLostResourcesFixerQBMLScanner::LoadNoteResources(UINT note)
{
    if (note == 0)
        return false;
    CSharedLockGuard hold(m_base.GetLock());
    CSQLiteConnectionRef connection(&m_base);
    CSQLiteStatement statement(connection, u"SELECT uid, hash, mime FROM resource_attr WHERE note = ?");
    if (BindUInt32(statement, 1, note) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        CString detail;
        detail.Format(u"note=%u", note);
        throw CDBException(CDBException::CantBindParameter, detail);
    }
    while (statement.StepRow()) {
        const UINT uid = static_cast<UINT>(sqlite3_column_int64(statement, 0));
        if (uid == 0)
            continue;
        CString hash;
        CString mime;
        statement.ColumnText(1, hash);
        statement.ColumnText(2, mime);
        m_storedResources[hash] = {uid, mime};
    }
    return true;
}

bool CLostResourcesFixerQBMLScanner::OnStartElement(CXMLParser& parser)
{
    m_elements.emplace_back(parser.GetTokenText());
    if (m_elements.back() == kMediaElement) {
        m_hash.Empty();
        m_type.Empty();
    }
    return true;
}

bool CLostResourcesFixerQBMLScanner::OnAttributeName(CXMLParser& parser)
{
    if (!m_elements.empty() && m_elements.back() == kMediaElement)
        m_attributeName = parser.GetTokenText();
    return true;
}

bool CLostResourcesFixerQBMLScanner::OnAttributeValue(CXMLParser& parser)
{
    if (m_elements.empty() || m_elements.back() != kMediaElement)
        return true;
    if (m_attributeName == u"hash") {
        m_hash = parser.GetTokenText();
        m_hash.MakeLower();
    } else if (m_attributeName == u"type") {
        m_type = parser.GetTokenText();
    }
    return true;
}

bool CLostResourcesFixerQBMLScanner::OnEndElement(CXMLParser&)
{
    if (m_elements.empty())
        return true;
    const bool media = m_elements.back() == kMediaElement;
    m_elements.pop_back();
    if (media)
        JudgeMedia();
    return true;
}

void CLostResourcesFixerQBMLScanner::JudgeMedia()
{
    ILogger& log = qb::ProcessLogger();
    if (m_hash.IsEmpty() && m_type.IsEmpty()) {
        log.Info(u"Missing note %u resource hash and type", m_note);
        return;
    }
    if (m_type.IsEmpty()) {
        log.Info(u"Missing note %u resource type, hash '%s'", m_note, m_hash.GetString());
        return;
    }
    if (m_hash.IsEmpty()) {
        log.Info(u"Missing note %u resource hash, type '%s'", m_note, m_type.GetString());
        return;
    }
    const auto stored = m_storedResources.find(m_hash);
    if (stored == m_storedResources.end()) {
        log.Info(u"Missing note %u resource '%s', type '%s'", m_note, m_hash.GetString(), m_type.GetString());
        m_lostHashes.insert(m_hash);
        return;
    }
    const auto& [uid, storedType] = stored->second;
    if (storedType != m_type)
        log.Info(u"Mismatching note %u resource '%s' type '%s', stored type '%s'", m_note, m_hash.GetString(),
                 m_type.GetString(), storedType.GetString());
    if (m_base.IsResourceDataAvailable(uid))
        return;
    log.Info(u"Missing note %u resource '%s' data, type '%s'", m_note, m_hash.GetString(), m_type.GetString());
    m_lostHashes.insert(m_hash);
}

// ---- the fixer ----

bool CLostResourcesFixer::FixLostResources(const CUidVector& notes)
{
    CBlockProfiler profile(u"CLostResourcesFixer::FixLostResources: executed in ", u"\n");
    if (m_callback)
        m_callback->OnStart(*this);
    qb::ProcessLogger().Info(u"[LostResourcesFixer] Scanning %u notes for lost resources...",
                             static_cast<UINT>(notes.GetCount()));
    m_scannedCount = 0;
    for (UINT note : notes) {
        FixNote(note);
        ++m_scannedCount;
        if (!m_callback)
            continue;
        bool cancel = false;
        m_callback->OnProgress(*this, note, m_scannedCount, static_cast<UINT>(notes.GetCount()), cancel);
        if (cancel)
            break;
    }
    if (!m_flaggedNotes.IsEmpty())
        AssignTag(m_flaggedNotes);
    if (m_callback)
        m_callback->OnFinish(*this);
    qb::ProcessLogger().Info(u"[LostResourcesFixer] Scanned %u notes for lost resources, found %u notes",
                             m_scannedCount, static_cast<UINT>(m_flaggedNotes.GetCount()));
    return !m_flaggedNotes.IsEmpty();
}

bool CLostResourcesFixer::FixNote(UINT note)
{
    if (m_base.GetNoteContentType(note) != kOrdinaryNoteContent)
        return false;
    CString content;
    m_base.GetNoteContent(content, note);
    if (content.IsEmpty()) {
        qb::ProcessLogger().Info(u"[LostResourcesFixer] Missing note %u content", note);
        return false;
    }
    CLostResourcesFixerQBMLScanner scanner(m_base, note);
    scanner.LoadNoteResources(note);
    CXMLParser parser(&scanner);
    if (!parser.ParseText(content.GetString(), static_cast<size_t>(content.GetLength()))) {
        qb::ProcessLogger().Info(u"[LostResourcesFixer] Error parsing note %u QBML content", note);
        return false;
    }
    const std::set<CString>& lost = scanner.GetLostHashes();
    if (lost.empty())
        return true;
    UINT retrieved = 0;
    if (RetrieveNoteResources(m_base, note, note, lost, true, retrieved) && retrieved < lost.size())
        m_flaggedNotes.Insert(note);
    return true;
}

bool CLostResourcesFixer::AssignTag(const CUidVector& notes)
{
    CTran tran(&m_base);
    {
        CSharedLockGuard hold(m_base.GetLock());
        UINT tag = m_base.FindTagByNameInTran(tran, kLostResourcesTagName);
        if (tag == 0) {
            CItem* created = m_base.CreateTagItem(tran, kLostResourcesTagName);
            tag = created ? created->GetUid() : 0;
        }
        if (tag == 0)
            return false;
        for (UINT uid : notes) {
            CItem* note = tran.GetItem(uid);
            if (!note || !tran.AddLink(note, m_base.Aid(AttrDict::CATEGORY), kTagLinkAfl, tag, true))
                return false;
        }
        m_tagUid = tag;
    }
    if (!tran.Commit()) {
        qb::ProcessLogger().Info(u"[LostResourcesFixer] Could not assign tags, error: %s",
                                 CBaseLastError::GetErrorText().GetString());
        return false;
    }
    return true;
}

}  // namespace qbsync
