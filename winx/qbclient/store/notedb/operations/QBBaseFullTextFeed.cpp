// CQBBase: the commit's feed of the fts index. Each changed item's texts
// (a note's title, plain text, tags, file names and application data keys;
// a chat message's text, attachments and participants; a thread's name) are
// written again for the kinds whose attributes changed.
//
// Replaced and deleted texts are deleted, not detached: a detached row would
// keep every saved version of a note, and every deleted note's text, in the
// file for good, where no search can find them and nothing removes them.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/MessageText.h"
#include "qbclient/store/search/NoteTextBuilder.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/threads/Lock.h"
#include "qbcrashrep/QbCrashRep.h"

#include "platform/Com.h"

#include <optional>

namespace {

constexpr UINT kNameAid = 0;
constexpr UINT kNoteType = 1;
constexpr UINT kTagType = 2;
constexpr UINT kResourceType = 4;
constexpr UINT kMessageType = 50;
constexpr UINT kThreadType = 52;
constexpr UINT kOwnerAfl = 0xA0;
constexpr UINT kManyAfl = 0x50;
constexpr UINT kNoteTagAfl = 0xD0;
constexpr UINT kTagNoteAfl = 0xE0;

// Kinds of text in the index.
constexpr UINT kPlainTextKind = 1;
constexpr UINT kTitleKind = 2;
constexpr UINT kTagsKind = 3;
constexpr UINT kFileNamesKind = 4;
constexpr UINT kMessageTextKind = 0x101;
constexpr UINT kAttachmentsKind = 0x102;
constexpr UINT kParticipantsKind = 0x103;
constexpr UINT kThreadNameKind = 0x104;
constexpr UINT kAppDataKind = 0x200;

// New, changed, or set for this commit only.
bool CountsForFeed(const CAttr& value)
{
    const int status = value.GetStatus();
    return status == asCreated || status == asUpdated || status == asMemOnly;
}

bool IsIndexZero(const CAttr& value)
{
    return (value.GetAfl() >> 16) == 0;
}

void Join(CString& text, const CString& piece, const char16_t* separator)
{
    if (piece.IsEmpty())
        return;
    if (!text.IsEmpty())
        text += separator;
    text += piece;
}

// The TEXT `aid` (index 0) of each target loaded in the transaction, joined.
CString JoinTargetTexts(CTran& tran, const std::vector<UINT>& targets, UINT aid, const char16_t* separator)
{
    CString text;
    for (const UINT target : targets) {
        if (const CItem* item = tran.GetItem(target))
            Join(text, GetItemTextAttr(item, aid), separator);
    }
    return text;
}

CString JoinAllTexts(const CItem& item, UINT aid)
{
    CString text;
    for (const auto& value : item.GetAttrs()) {
        if (value->GetAid() != aid || value->GetType() != atText)
            continue;
        CString piece;
        item.GetTextAttr(aid, piece, value->GetAfl() >> 16);
        Join(text, piece, kFullTextJoin);
    }
    return text;
}

}  // namespace

// ---- one item's texts written again (the reindex queue, the optimizer) ----

namespace {

// Item 9 of the crash report names the note being reindexed while its texts
// are gathered.
class CReindexCrashInfo {
public:
    explicit CReindexCrashInfo(const GUID& guid)
    {
        CString text;
        text.Format(u"Reindexing note %s", winx::GuidToString(guid, false).GetString());
        QbCrashRepSetInfo(QBCRASHREP_INFO_LONG_OPERATION, text.GetString());
    }
    ~CReindexCrashInfo() { QbCrashRepSetInfo(QBCRASHREP_INFO_LONG_OPERATION, nullptr); }
    CReindexCrashInfo(const CReindexCrashInfo&) = delete;
    CReindexCrashInfo& operator=(const CReindexCrashInfo&) = delete;
};

using IndexTexts = std::vector<std::pair<UINT, CString>>;

// One item of `type` reindexed: `gather` (transaction, item) gives its texts,
// read under the store's read lock in a transaction that is never committed;
// then the item's earlier rows are deleted when asked and its non-empty
// texts written in order, every one tried even after a failed one.
template <class Gather>
CQBBase::FullTextReindex ReindexItemTexts(CQBBase& base, UINT uid, UINT type, bool removeFirst, Gather gather)
{
    CBaseLastErrorKeeper keep;
    IndexTexts texts;
    {
        CTran tran(&base);
        CSharedLockGuard hold(&base.GetLock());
        CItem* item = tran.GetItem(uid);
        if (!item || (item->GetType() & 0xFF) != type)
            return CQBBase::FullTextReindex::Missing;
        texts = gather(tran, *item);
    }
    if (removeFirst)
        base.GetFts().Delete(uid, 0, true);
    bool written = true;
    for (const auto& [kind, text] : texts) {
        if (!text.IsEmpty())
            written = base.InsertLegacyFullText(uid, text, kind) && written;
    }
    return written ? CQBBase::FullTextReindex::Written : CQBBase::FullTextReindex::Failed;
}

}  // namespace

CQBBase::FullTextReindex CQBBase::ReindexNoteFullText(UINT uid, bool removeFirst)
{
    return ReindexItemTexts(*this, uid, kNoteType, removeFirst, [&](CTran& tran, CItem& note) -> IndexTexts {
        const CReindexCrashInfo crashInfo(note.GetGuid());
        // The plain text is built for the index only and never stored.
        CNoteTextBuilder(*this).BuildNoteText(tran, note);
        // The tags the note has now, or had before it went to the trash.
        CString tagText;
        GetNoteCategoriesTextInTran(tran, uid, tagText, kFullTextJoin);
        std::vector<UINT> resources;
        note.GetLinks(Aid(AttrDict::RESOURCE), kManyAfl, resources);
        // The keys only, each once, in key order.
        CString appDataKeys;
        TextMap appData;
        GetItemAppData(&note, appData);
        for (const auto& [key, value] : appData)
            Join(appDataKeys, key, kFullTextJoin);
        return {
            {kTitleKind, GetItemTextAttr(&note, kNameAid)},
            {kPlainTextKind, GetItemTextAttr(&note, Aid(AttrDict::CONTENT_PLAIN))},
            {kTagsKind, tagText},
            {kFileNamesKind, JoinTargetTexts(tran, resources, Aid(AttrDict::FILE_NAME), kFullTextJoin)},
            {kAppDataKind, appDataKeys},
        };
    });
}

CQBBase::FullTextReindex CQBBase::ReindexMessageFullText(UINT uid, bool removeFirst)
{
    return ReindexItemTexts(*this, uid, kMessageType, removeFirst, [&](CTran& tran, CItem& message) -> IndexTexts {
        CString text;
        ExtractMessageText(GetItemTextAttr(&message, kNameAid), text);
        std::vector<UINT> attachments;
        GetItemMessageAttachments(&message, attachments);
        CString participants;
        GetMessageThreadParticipantsText(participants, tran, message);
        return {
            {kMessageTextKind, text},
            {kAttachmentsKind, JoinTargetTexts(tran, attachments, kNameAid, u" ")},
            {kParticipantsKind, participants},
        };
    });
}

CQBBase::FullTextReindex CQBBase::ReindexThreadFullText(UINT uid, bool removeFirst)
{
    return ReindexItemTexts(*this, uid, kThreadType, removeFirst, [](CTran&, CItem& thread) -> IndexTexts {
        return {{kThreadNameKind, GetItemTextAttr(&thread, kNameAid)}};
    });
}

bool CQBBase::InsertLegacyFullText(UINT uid, const CString& text, UINT kind)
{
    if (text.IsEmpty())
        return false;
    return m_fts.Insert(uid, text.ToUtf8(), kind);
}

void CQBBase::FeedLegacyFullText(CTran& tran, DWORD)
{
    CBaseLastErrorKeeper keep;
    CSharedLockGuard hold(&GetLock());
    const UINT category = Aid(AttrDict::CATEGORY);
    const UINT categoryOld = Aid(AttrDict::CATEGORYOLD);
    const UINT resourceAid = Aid(AttrDict::RESOURCE);
    const UINT fileName = Aid(AttrDict::FILE_NAME);
    const UINT appDataKey = Aid(AttrDict::APPDATA_KEY);

    // Replaces the item's text of the kind.
    const auto replace = [&](const CItem& item, UINT kind, const CString& text) {
        if (item.GetState() == CItem::stateChanged)
            m_fts.Delete(item.GetUid(), kind, true);
        InsertLegacyFullText(item.GetUid(), text, kind);
    };

    // When the item's TEXT `nameAid` changed, each note it names through
    // (`link`, `toNotes`) gets again the joined `nameAid` texts of the items
    // it names through (`link`, `fromNote`).
    const auto rewriteOwnersText = [&](const CItem& item, UINT nameAid, UINT link, UINT toNotes, UINT fromNote,
                                       UINT kind) {
        const CAttr* name = item.GetAttrs().FindByKey(nameAid, TypedAttrAfl(0, atText));
        if (item.GetState() != CItem::stateChanged || !name || name->GetStatus() != asUpdated)
            return;
        std::vector<UINT> notes;
        item.GetLinks(link, toNotes, notes);
        for (const UINT noteUid : notes) {
            const CItem* note = tran.GetItem(noteUid);
            if (!note)
                continue;
            std::vector<UINT> named;
            note->GetLinks(link, fromNote, named);
            m_fts.Delete(noteUid, kind, true);
            InsertLegacyFullText(noteUid, JoinTargetTexts(tran, named, nameAid, kFullTextJoin), kind);
        }
    };

    for (const auto& [uid, held] : tran.GetLoadedItems().Items()) {
        CItem& item = *held;
        if (item.GetState() != CItem::stateCreated && item.GetState() != CItem::stateChanged)
            continue;
        switch (item.GetType() & 0xFF) {
        case kNoteType: {
            bool appDataDone = false;
            for (const auto& value : item.GetAttrs()) {
                if (!CountsForFeed(*value))
                    continue;
                const UINT aid = value->GetAid();
                const UINT type = value->GetType();
                CString text;
                if (type == atText && (aid == kNameAid || aid == Aid(AttrDict::TAGSLIST) ||
                                       aid == Aid(AttrDict::CONTENT_PLAIN))) {
                    if (!IsIndexZero(*value))
                        continue;
                    item.GetTextAttr(aid, text);
                    replace(item, aid == kNameAid ? kTitleKind : aid == Aid(AttrDict::TAGSLIST) ? kTagsKind
                                                                                              : kPlainTextKind,
                            text);
                } else if (type == atText && aid == appDataKey) {
                    if (!appDataDone)
                        replace(item, kAppDataKind, JoinAllTexts(item, appDataKey));
                    appDataDone = true;
                } else if (type == atLink && (aid == category || aid == categoryOld) && IsIndexZero(*value)) {
                    std::vector<UINT> tags;
                    item.GetLinks(aid, value->GetAfl(), tags);
                    replace(item, kTagsKind, JoinTargetTexts(tran, tags, kNameAid, kFullTextJoin));
                } else if (type == atLink && aid == resourceAid) {
                    std::vector<UINT> resources;
                    item.GetLinks(aid, value->GetAfl(), resources);
                    replace(item, kFileNamesKind, JoinTargetTexts(tran, resources, fileName, kFullTextJoin));
                }
            }
            const auto removed = [&](UINT aid, UINT afl) { return item.HasRemovedAttr(aid, afl); };
            if (removed(kNameAid, TypedAttrAfl(0, atText)))
                m_fts.Delete(uid, kTitleKind, true);
            if (removed(Aid(AttrDict::TAGSLIST), TypedAttrAfl(0, atText)))
                m_fts.Delete(uid, kTagsKind, true);
            if (removed(Aid(AttrDict::CONTENT_PLAIN), TypedAttrAfl(0, atText)))
                m_fts.Delete(uid, kPlainTextKind, true);
            if (removed(appDataKey, TypedAttrAfl(0, atText))) {
                const CString rest = JoinAllTexts(item, appDataKey);
                m_fts.Delete(uid, kAppDataKind, true);
                InsertLegacyFullText(uid, rest, kAppDataKind);
            }
            if ((removed(category, kNoteTagAfl) && item.GetLinkCount(category, kNoteTagAfl) == 0) ||
                (removed(categoryOld, kNoteTagAfl) && item.GetLinkCount(categoryOld, kNoteTagAfl) == 0))
                m_fts.Delete(uid, kTagsKind, true);
            if (removed(resourceAid, kManyAfl) && item.GetLinkCount(resourceAid, kManyAfl) == 0)
                m_fts.Delete(uid, kFileNamesKind, true);
            break;
        }
        case kTagType:
            // A renamed tag: the tag texts of every note that carries it.
            rewriteOwnersText(item, kNameAid, category, kTagNoteAfl, kNoteTagAfl, kTagsKind);
            break;
        case kResourceType:
            // A renamed file: the file names of every note that holds it.
            rewriteOwnersText(item, fileName, resourceAid, kOwnerAfl, kManyAfl, kFileNamesKind);
            break;
        case kMessageType: {
            bool participantsDone = false;
            for (const auto& value : item.GetAttrs()) {
                if (!CountsForFeed(*value))
                    continue;
                const UINT aid = value->GetAid();
                std::optional<UINT> kind;
                CString text;
                if (aid == kNameAid && value->GetType() == atText) {
                    CString markup;
                    item.GetTextAttr(kNameAid, markup, value->GetAfl() >> 16);
                    ExtractMessageText(markup, text);
                    kind = kMessageTextKind;
                } else if (!participantsDone &&
                           ((aid == Aid(AttrDict::MESSAGE_ID) && value->GetType() == atLong) ||
                            (aid == Aid(AttrDict::MESSAGE_THREAD) && value->GetType() == atLink))) {
                    participantsDone = true;
                    GetMessageThreadParticipantsText(text, tran, item);
                    kind = kParticipantsKind;
                } else if (aid == Aid(AttrDict::MESSAGE_ATTACHMENT) && value->GetType() == atLink) {
                    std::vector<UINT> attachments;
                    item.GetLinks(aid, value->GetAfl(), attachments);
                    text = JoinTargetTexts(tran, attachments, kNameAid, u" ");
                    kind = kAttachmentsKind;
                }
                if (kind)
                    replace(item, *kind, text);
            }
            break;
        }
        case kThreadType: {
            for (const auto& value : item.GetAttrs()) {
                if (CountsForFeed(*value) && value->GetAid() == kNameAid && value->GetType() == atText) {
                    CString name;
                    item.GetTextAttr(kNameAid, name);
                    replace(item, kThreadNameKind, name);
                }
            }
            if (item.HasRemovedAttr(kNameAid, TypedAttrAfl(0, atText)))
                m_fts.Delete(uid, kThreadNameKind, true);
            break;
        }
        default:
            break;
        }
    }

    std::vector<UINT> deleted;
    for (const auto& [uid, item] : tran.GetKilledItems().Items())
        deleted.push_back(uid);
    if (!deleted.empty())
        m_fts.DeleteMany(deleted, 0, true);
}
