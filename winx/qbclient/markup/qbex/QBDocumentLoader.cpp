#include "qbclient/markup/qbex/QBDocumentLoader.h"

#include "qbclient/app/base/program/LimitsValidator.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/xml/XMLElement.h"
#include "qbclient/core/xml/XMLParser.h"
#include "qbclient/core/xml/XMLProcessorBaseCallback.h"
#include "qbclient/core/xml/XMLStream.h"
#include "qbclient/core/xml/XMLWriter.h"
#include "qbclient/markup/qbex/QBEXFormat.h"
#include "qbclient/markup/qbex/QBImport.h"
#include "qbclient/store/items/BaseErrorCodes.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/NameCompare.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr UINT kLinkForwardMulti = 0x50;
constexpr UINT kLinkTags = 0xD0;
constexpr UINT kLinkNoteBacklinks = 0xE0;
constexpr UINT kTitleImportedFlag = 0x10000000;
constexpr UINT kNotebookImportedFlag = 0x4;
constexpr UINT kNotebookFlagsIndex = 14;

// Writes note content back out as canonical XML, CDATA sections as escaped
// text.
class CQBImportQBMLParserCallback final : public CXMLProcessorBaseCallback {
public:
    using CXMLProcessorBaseCallback::CXMLProcessorBaseCallback;
    bool OnCData(CXMLParser& parser) override { return OnText(parser); }
    // The data of "<?xml ... ?>" ends with the blank before "?>", which the
    // base writes again: without the trim every import would add one.
    bool OnPIData(CXMLParser& parser) override
    {
        std::u16string_view data = parser.GetToken();
        while (!data.empty() && (data.back() == u' ' || data.back() == u'\t' || data.back() == u'\r' ||
                                 data.back() == u'\n'))
            data.remove_suffix(1);
        parser.SetToken(std::u16string(data));
        return CXMLProcessorBaseCallback::OnPIData(parser);
    }
};

CString ElementText(const CXMLElement& element, bool trim)
{
    CString text;
    element.GetText(text, false);
    if (trim)
        TrimXMLSpace(text, true, true);
    return text;
}

bool IsNamed(const CXMLElement& element, const char16_t* name)
{
    return element.GetName() == name;
}

template <class Visit>
void ForEachChildElement(const CXMLElement& element, Visit&& visit)
{
    for (const auto& child : element.GetChildren()) {
        if (child->IsElement())
            visit(static_cast<const CXMLElement&>(*child));
    }
}

}  // namespace

CQBDocumentLoader::CQBDocumentLoader(CQBImport& import, CXMLDocument& tree, IXMLStream& stream, DWORD flags)
    : CXMLDocumentLoader(tree, 0), m_import(import), m_stream(stream), m_importFlags(flags)
{
}

CQBDocumentLoader::~CQBDocumentLoader() = default;

bool CQBDocumentLoader::Fail(int code)
{
    m_import.SetError(code);
    return false;
}

bool CQBDocumentLoader::Load()
{
    IQBImportProgress* progress = m_import.GetProgress();
    if (progress)
        progress->OnImportStart(m_import);
    m_lastPercent = 0;
    m_scale = 100;
    const bool parsed = m_document.LoadStream(m_stream, 0, this);
    if (!parsed && m_import.GetError() == QBEX_IMPORT_NONE) {
        const int code = m_document.GetErrorCode();
        m_import.SetError(code == XML_ERROR_NONE ? XML_ERROR_UNKNOWN_ERROR : code);
        CString text;
        if (code == XML_ERROR_NO_MEMORY)
            text.Format(u"Ran out of memory while processing data. Size: %s", m_document.GetErrorText().GetString());
        else
            text.Format(u"Error in line %u, token \"%s\"", static_cast<UINT>(m_document.GetLineNumber()),
                        m_document.GetErrorText().GetString());
        m_import.SetErrorText(text);
    }
    // A failed parse leaves the pending notes uncommitted; they are lost.
    if (!parsed && m_tran) {
        m_tran.reset();
        m_import.m_importedNotes.resize(m_committedNotes);
    }
    if (progress)
        progress->OnImportEnd(m_import);
    return parsed && m_import.GetError() == QBEX_IMPORT_NONE;
}

bool CQBDocumentLoader::Progress(bool force)
{
    IQBImportProgress* progress = m_import.GetProgress();
    if (!progress)
        return true;
    ULONGLONG position = 0;
    ULONGLONG size = 0;
    m_stream.GetPosition(position);
    m_stream.GetSize(size);
    UINT percent = m_scale;
    if (size != 0) {
        const double exact = static_cast<double>(std::min(position, size)) * m_scale / static_cast<double>(size);
        // Exact halves go down.
        percent = static_cast<UINT>(std::ceil(exact - 0.5));
    }
    if (percent == m_lastPercent && !force)
        return true;
    m_lastPercent = percent;
    bool cancel = false;
    progress->OnImportProgress(m_import, percent, m_scale, cancel);
    return !cancel || Fail(QBEX_IMPORT_IMPORT_CANCELLED);
}

bool CQBDocumentLoader::OnStartElement(CXMLParser& parser)
{
    if (!CXMLDocumentLoader::OnStartElement(parser))
        return false;
    if (!Progress(false))
        return false;
    if (m_openElements.size() == 1) {
        CXMLElement* root = m_openElements.front();
        if (root && root->GetName() != u"qb-export")
            return CXMLDocumentLoader::Fail(XML_ERROR_INVALID_ROOT, root->GetName());
    } else if (m_openElements.size() == 2 && !m_rootAttributesRead) {
        m_rootAttributesRead = true;
        const CXMLElement* root = m_openElements.front();
        m_import.m_application = root->GetAttributeText(u"application");
        m_import.m_version = root->GetAttributeText(u"version");
        double date = 0;
        CString text;
        if (root->GetAttribute(u"export-date", text) && ParseQBEXDate(text, date))
            m_import.m_exportDate = date;
    }
    return true;
}

bool CQBDocumentLoader::OnEndElement(CXMLParser& parser)
{
    if (!Progress(false))
        return false;
    CXMLElement* ending = m_openElements.empty() ? nullptr : m_openElements.back();
    const size_t depth = m_openElements.size();
    if (!CXMLDocumentLoader::OnEndElement(parser))
        return false;
    if (!ending)
        return true;
    if (depth == 2 && IsNamed(*ending, u"note")) {
        if (!m_tran)
            m_tran = std::make_unique<CTran>(&m_import.GetDatabase());
        const bool imported = ImportNote(*ending);
        if (CXMLElement* root = m_document.GetRoot())
            root->GetChildren().RemoveAndDelete(ending);
        return imported && CommitTran(false);
    }
    if (depth == 1) {
        // The root's end: its failure is left in the error alone.
        (void)CommitTran(true);
    }
    return true;
}

bool CQBDocumentLoader::CommitTran(bool force)
{
    if (!m_tran)
        return true;
    if (!Progress(true))
        return false;
    if (!force) {
        ULONGLONG pending = 0;
        for (const auto& [uid, item] : m_tran->GetLoadedItems().Items()) {
            const int state = item->GetState();
            if (state == CItem::stateCreated || state == CItem::stateChanged)
                pending += item->GetSize();
        }
        if (pending <= kCommitThreshold)
            return true;
    }
    bool committed = false;
    {
        CBlockProfiler profile(u"CQBDocumentLoader::CommitTran: transaction committed in ", u"\n");
        committed = m_tran->Commit();
    }
    if (committed) {
        m_tran.reset();
        m_committedNotes = m_import.m_importedNotes.size();
        return true;
    }
    const DWORD error = CBaseLastError::GetError();
    m_import.SetError(error == BaseError::TRAN_LIMIT_CHECK_FAILED ? QBEX_IMPORT_COMMIT_LIMIT_REACHED
                      : error == BaseError::QUOTA_EXCEEDED         ? QBEX_IMPORT_COMMIT_QUOTA_EXCEEDED
                                                        : QBEX_IMPORT_COMMIT_FAILED);
    m_import.SetErrorText(m_tran->GetErrorText());
    m_tran.reset();
    // The notes of the failed commit are gone; the list names only notes
    // that exist.
    m_import.m_importedNotes.resize(m_committedNotes);
    return false;
}

bool CQBDocumentLoader::ResolveNotebook()
{
    if (m_notebookResolved)
        return m_import.m_notebook != 0;
    m_notebookResolved = true;
    CQBBase& base = m_import.GetDatabase();
    CTran& tran = *m_tran;
    if (m_import.m_notebook == 0) {
        CString name = m_import.m_notebookName;
        name.Trim();
        // A business import lands among the business notebooks, any other
        // among the personal ones; without a name, in that side's default.
        const bool business = m_import.m_business;
        if (name.IsEmpty())
            m_import.m_notebook = business ? base.GetDefaultBusinessNotebook(false) : base.GetDefaultNotebook(false);
        else
            m_import.m_notebook = business ? base.FindBusinessLinkedNotebookByNameInTran(tran, name.GetString())
                                           : base.FindNotebookByNameInTran(tran, name.GetString());
        if (m_import.m_notebook == 0 && name.IsEmpty())
            return Fail(QBEX_IMPORT_MISSING_TARGET_NOTEBOOK);
        if (m_import.m_notebook == 0) {
            if (CLimitsValidator::ValidateNotebookName(name) != LIMITS_VALID)
                return Fail(QBEX_IMPORT_INVALID_NOTEBOOK_NAME);
            CSharedLockGuard hold(base.GetLock());
            CItem* notebook = business ? base.CreateBusinessNotebookItem(tran, name.GetString())
                                       : base.CreateNotebookItem(tran, name.GetString());
            if (!notebook)
                return Fail(QBEX_IMPORT_CANT_CREATE_NOTEBOOK);
            if (!business)
                base.ModifyItemFlags(notebook, base.Aid(AttrDict::FLAGS), 0, kNotebookImportedFlag,
                                     kNotebookFlagsIndex);
            m_import.m_notebook = notebook->GetUid();
        }
    }
    m_linkedNotebook = base.IsInList(m_import.m_notebook, base.Aid(AttrDict::LINKED_NOTEBOOKS)) ||
                       base.IsLinkedNotebookInTran(tran, m_import.m_notebook);
    return true;
}

CItem* CQBDocumentLoader::CreateTargetNote()
{
    CQBBase& base = m_import.GetDatabase();
    CTran& tran = *m_tran;
    auto& targets = m_import.m_targetNotes;
    if (!targets.empty()) {
        const UINT uid = targets.back();
        targets.pop_back();
        CSharedLockGuard hold(base.GetLock());
        if (CItem* existing = uid ? tran.GetItem(uid) : nullptr)
            return existing;
    }
    if (!ResolveNotebook())
        return nullptr;
    CSharedLockGuard hold(base.GetLock());
    if (!tran.GetItem(m_import.m_notebook)) {
        Fail(QBEX_IMPORT_CANT_SET_NOTEBOOK);
        return nullptr;
    }
    CItem* note = base.CreateNote(tran, nullptr, nullptr, m_linkedNotebook ? 2 : 0);
    if (!note) {
        Fail(QBEX_IMPORT_CANT_CREATE_NOTE_ITEM);
        return nullptr;
    }
    if (!base.MoveNoteToNotebook(tran, note, m_import.m_notebook, nullptr)) {
        (void)tran.KillItem(note);
        Fail(QBEX_IMPORT_CANT_SET_NOTEBOOK);
        return nullptr;
    }
    if ((m_importFlags & 0x2) && !note->SetDateAttr(base.Aid(AttrDict::DATE_CREATED), GetCurrentUtcDate())) {
        (void)tran.KillItem(note);
        Fail(QBEX_IMPORT_CANT_SET_NOTE_CREATED_DATE);
        return nullptr;
    }
    return note;
}

bool CQBDocumentLoader::ImportNote(CXMLElement& element)
{
    CItem* note = CreateTargetNote();
    if (!note)
        return false;
    CQBBase& base = m_import.GetDatabase();
    ForEachChildElement(element, [&](const CXMLElement& child) {
        const CString& name = child.GetName();
        if (name == u"title") {
            ApplyTitle(*note, child);
        } else if (name == u"content") {
            ApplyContent(*note, child);
        } else if ((name == u"created" || name == u"updated") && !(m_importFlags & 0x2)) {
            double date = 0;
            if (ParseQBEXDate(ElementText(child, true), date))
                note->SetDateAttr(base.Aid(name == u"created" ? AttrDict::DATE_CREATED : AttrDict::DATE_UPDATED),
                                  date);
        } else if (name == u"tag" && !(m_importFlags & 0x1)) {
            ApplyTag(*note, child);
        } else if (name == u"note-attributes") {
            ApplyNoteAttributes(*note, child);
        } else if (name == u"resource") {
            ApplyResource(*note, child);
        }
    });
    IQBImportProgress* progress = m_import.GetProgress();
    if (progress)
        progress->OnImportNoteParsed(m_import, *m_tran, *note);
    const CAttrList& attrs = note->GetAttrs();
    if (!attrs.Contains(0, TypedAttrAfl(0, atText))) {
        m_import.SetError(QBEX_IMPORT_MISSING_NOTE_TITLE);
        return RefuseNote(*note, element);
    }
    const UINT content = base.Aid(AttrDict::CONTENT);
    if (!attrs.Contains(content, TypedAttrAfl(1, atText)) && !attrs.Contains(content, TypedAttrAfl(4, atText))) {
        m_import.SetError(QBEX_IMPORT_MISSING_NOTE_CONTENT);
        return RefuseNote(*note, element);
    }
    if (progress && !progress->OnImportNoteValidate(m_import, *m_tran, *note))
        return RefuseNote(*note, element);
    m_import.m_importedNotes.push_back(note->GetUid());
    return true;
}

bool CQBDocumentLoader::RefuseNote(CItem& note, const CXMLElement& element)
{
    IQBImportProgress* progress = m_import.GetProgress();
    if (!progress || !progress->OnImportNoteFailed(m_import, element))
        return false;
    DropNote(note);
    return true;
}

void CQBDocumentLoader::DropNote(CItem& note)
{
    CQBBase& base = m_import.GetDatabase();
    CTran& tran = *m_tran;
    std::vector<UINT> doomed{note.GetUid()};
    std::vector<UINT> resources;
    note.GetLinks(base.Aid(AttrDict::RESOURCE), kLinkForwardMulti, resources);
    CSharedLockGuard hold(base.GetLock());
    for (UINT resource : resources) {
        doomed.push_back(resource);
        if (CItem* item = tran.GetItem(resource))
            item->GetLinks(base.Aid(AttrDict::ALT_RESOURCE), kLinkForwardMulti, doomed);
    }
    std::vector<UINT> tags;
    note.GetLinks(base.Aid(AttrDict::CATEGORY), kLinkTags, tags);
    for (UINT tag : tags) {
        if (base.GetLinkCountInTran(tran, tag, base.Aid(AttrDict::CATEGORY), kLinkNoteBacklinks) == 1)
            doomed.push_back(tag);
    }
    for (UINT uid : doomed) {
        if (!tran.KillItemByUid(uid))
            break;
    }
}

void CQBDocumentLoader::ApplyTitle(CItem& note, const CXMLElement& element)
{
    CQBBase& base = m_import.GetDatabase();
    const CString title = ElementText(element, true);
    if (title.IsEmpty()) {
        m_import.SetError(QBEX_IMPORT_MISSING_NOTE_TITLE);
        return;
    }
    if (CLimitsValidator::ValidateNoteTitle(title) != LIMITS_VALID) {
        m_import.SetError(QBEX_IMPORT_INVALID_NOTE_TITLE);
        return;
    }
    if (!note.SetTextAttr(0, title.GetString())) {
        m_import.SetError(QBEX_IMPORT_CANT_SET_NOTE_TITLE);
        return;
    }
    base.SetItemTitleQuality(&note, 0);
    base.ModifyItemFlags(&note, base.Aid(AttrDict::FLAGS), 0, kTitleImportedFlag, 0);
}

void CQBDocumentLoader::ApplyContent(CItem& note, const CXMLElement& element)
{
    CQBBase& base = m_import.GetDatabase();
    CString text;
    if (!element.GetCDataText(text, false)) {
        m_import.SetError(QBEX_IMPORT_MISSING_NOTE_CONTENT);
        return;
    }
    if (element.GetAttributeText(u"encoding").CompareNoCase(u"base64:aes") == 0) {
        if (!m_import.m_decryptor || !m_import.m_decryptor(text)) {
            m_import.SetError(QBEX_IMPORT_CANT_SET_NOTE_CONTENT);
            return;
        }
    }
    text.Trim();
    if (text.IsEmpty()) {
        m_import.SetError(QBEX_IMPORT_MISSING_NOTE_CONTENT);
        return;
    }
    CString normalised;
    CXMLProcessorBaseStringOutputWriter writer(normalised);
    CQBImportQBMLParserCallback callback(&writer);
    CXMLParser parser(&callback);
    if (!parser.ParseText(text.GetString(), static_cast<size_t>(text.GetLength())) ||
        parser.GetState() != CXMLParser::kStateContent || !parser.GetOpenElements().empty()) {
        m_import.SetError(QBEX_IMPORT_INVALID_NOTE_CONTENT);
        return;
    }
    if (CLimitsValidator::ValidateContentLength(normalised) != LIMITS_VALID) {
        m_import.SetError(QBEX_IMPORT_INVALID_NOTE_CONTENT);
        return;
    }
    if (!base.SetNoteContent(&note, normalised.GetString()))
        m_import.SetError(QBEX_IMPORT_CANT_SET_NOTE_CONTENT);
}

void CQBDocumentLoader::ApplyTag(CItem& note, const CXMLElement& element)
{
    CQBBase& base = m_import.GetDatabase();
    CTran& tran = *m_tran;
    const CString name = ElementText(element, true);
    if (name.IsEmpty()) {
        m_import.SetError(QBEX_IMPORT_MISSING_NOTE_TAG);
        return;
    }
    if (CLimitsValidator::ValidateTagName(name) != LIMITS_VALID) {
        m_import.SetError(QBEX_IMPORT_INVALID_NOTE_TAG);
        return;
    }
    CSharedLockGuard hold(base.GetLock());
    const UINT notebook = base.GetItemNoteNotebook(&note);
    const bool linked = notebook != 0 && base.IsLinkedNotebookInTran(tran, notebook);
    CQBImport::Items& items = linked ? m_import.m_linkedTags[notebook] : m_import.m_tags;
    UINT tag = items.Find(name);
    if (tag == 0 && linked)
        tag = base.FindNotebookTagByNameInTran(tran, notebook, name.GetString());
    if (tag == 0) {
        CItem* created = linked ? base.CreateLinkedTagItem(tran, name.GetString(), notebook)
                                : base.CreateTagItem(tran, name.GetString());
        if (!created) {
            m_import.SetError(QBEX_IMPORT_CANT_CREATE_TAG_ITEM);
            return;
        }
        tag = created->GetUid();
        m_import.m_createdTags.push_back(tag);
        CString stored;
        base.GetLoadedItemName(created, stored, false);
        items.Add(stored.IsEmpty() ? name : stored, tag);
    }
    std::vector<UINT> tags;
    note.GetLinks(base.Aid(AttrDict::CATEGORY), kLinkTags, tags);
    if (std::find(tags.begin(), tags.end(), tag) != tags.end())
        return;
    tags.push_back(tag);
    if (!base.SetNoteTagsInTran(tran, &note, tags, 0))
        m_import.SetError(QBEX_IMPORT_CANT_SET_NOTE_TAG);
}

void CQBDocumentLoader::SetAppData(CItem& item, const CXMLElement& element)
{
    CString key;
    if (!element.GetAttribute(u"key", key))
        return;
    CString value;
    if (!element.GetCDataText(value, false))
        element.GetText(value, false);
    (void)m_import.GetDatabase().SetItemAppData(&item, key.GetString(), value.GetString());
}

void CQBDocumentLoader::ApplyNoteAttributes(CItem& note, const CXMLElement& element)
{
    CQBBase& base = m_import.GetDatabase();
    // Failures here are silent.
    ForEachChildElement(element, [&](const CXMLElement& child) {
        const CString& name = child.GetName();
        const CString text = ElementText(child, false);
        const std::pair<const char16_t*, AttrDict> dates[] = {{u"subject-date", AttrDict::SUBJECT_DATE},
                                                             {u"reminder-order", AttrDict::REMINDER_ORDER},
                                                             {u"reminder-time", AttrDict::REMINDER_TIME},
                                                             {u"reminder-done-time", AttrDict::REMINDER_DONETIME}};
        const std::pair<const char16_t*, AttrDict> numbers[] = {
            {u"latitude", AttrDict::LATITUDE}, {u"longitude", AttrDict::LONGITUDE}, {u"altitude", AttrDict::ALTITUDE}};
        const std::pair<const char16_t*, AttrDict> texts[] = {{u"author", AttrDict::AUTHOR},
                                                             {u"source", AttrDict::SOURCE},
                                                             {u"source-application", AttrDict::SOURCEAPP},
                                                             {u"place-name", AttrDict::PLACE_NAME},
                                                             {u"content-class", AttrDict::CONTENT_CLASS}};
        for (const auto& [tag, attr] : dates) {
            if (name == tag) {
                double date = 0;
                ParseQBEXDate(text, date);
                note.SetDateAttr(base.Aid(attr), date);
                return;
            }
        }
        for (const auto& [tag, attr] : numbers) {
            if (name == tag) {
                note.SetTextAttr(base.Aid(attr), FormatQBEXNumber(ParseQBEXNumber(text)).GetString());
                return;
            }
        }
        for (const auto& [tag, attr] : texts) {
            if (name == tag) {
                note.SetTextAttr(base.Aid(attr), text.GetString());
                return;
            }
        }
        if (name == u"source-url") {
            if (CLimitsValidator::ValidateUrl(text) == LIMITS_VALID)
                note.SetTextAttr(base.Aid(AttrDict::SOURCEURL), text.GetString());
        } else if (name == u"application-data") {
            SetAppData(note, child);
        }
    });
}

void CQBDocumentLoader::ApplyResource(CItem& note, const CXMLElement& element)
{
    CQBBase& base = m_import.GetDatabase();
    const CXMLElement* data = element.GetChildElement(u"data");
    if (!data) {
        m_import.SetError(QBEX_IMPORT_MISSING_RESOURCE_DATA);
        return;
    }
    CBuffer bytes;
    if (!m_import.DecodeBase64Element(*data, bytes))
        return;
    CItem* resource = nullptr;
    {
        CSharedLockGuard hold(base.GetLock());
        resource = base.CreateResource(*m_tran, &note, u"", bytes.GetData(), bytes.GetSize());
    }
    if (!resource) {
        m_import.SetError(QBEX_IMPORT_CANT_ADD_NOTE_RESOURCE);
        return;
    }
    // The first failure ends this resource; what was set stays.
    for (const auto& child : element.GetChildren()) {
        if (child->IsElement() && !ApplyResourceChild(*resource, static_cast<const CXMLElement&>(*child)))
            return;
    }
}

bool CQBDocumentLoader::ApplyResourceChild(CItem& resource, const CXMLElement& child)
{
    CQBBase& base = m_import.GetDatabase();
    const CString& name = child.GetName();
    if (name == u"mime") {
        const CString mime = ElementText(child, true);
        if (mime.IsEmpty())
            return Fail(QBEX_IMPORT_MISSING_RESOURCE_MIME);
        return resource.SetTextAttr(base.Aid(AttrDict::RESOURCE_DATA_TYPE), mime.GetString()) ||
               Fail(QBEX_IMPORT_CANT_SET_RESOURCE_MIME);
    }
    const struct {
        const char16_t* name;
        AttrDict attr;
        int missing, invalid, cantSet;
    } numbers[] = {
        {u"width", AttrDict::RESOURCE_WIDTH, QBEX_IMPORT_MISSING_RESOURCE_WIDTH, QBEX_IMPORT_INVALID_RESOURCE_WIDTH,
         QBEX_IMPORT_CANT_SET_RESOURCE_WIDTH},
        {u"height", AttrDict::RESOURCE_HEIGHT, QBEX_IMPORT_MISSING_RESOURCE_HEIGHT,
         QBEX_IMPORT_INVALID_RESOURCE_HEIGHT, QBEX_IMPORT_CANT_SET_RESOURCE_HEIGHT},
        {u"duration", AttrDict::RESOURCE_DURATION, QBEX_IMPORT_MISSING_RESOURCE_DURATION,
         QBEX_IMPORT_INVALID_RESOURCE_DURATION, QBEX_IMPORT_CANT_SET_RESOURCE_DURATION},
    };
    for (const auto& number : numbers) {
        if (name == number.name) {
            bool ok = false;
            const UINT value = m_import.ParseUnsigned(child, number.missing, number.invalid, ok);
            if (!ok)
                return false;
            return resource.SetUIntAttr(base.Aid(number.attr), value) || Fail(number.cantSet);
        }
    }
    if (name == u"recognition") {
        CString text;
        child.GetCDataText(text, false);
        TrimXMLSpace(text, true, true);
        return resource.SetTextAttr(base.Aid(AttrDict::RECODATA), text.GetString()) ||
               Fail(QBEX_IMPORT_CANT_SET_RESOURCE_RECOGNITION);
    }
    if (name == u"resource-attributes") {
        ApplyResourceAttributes(resource, child);
        return true;
    }
    if (name == u"alternate-data")
        return ApplyAltResource(resource, child);
    return true;
}

void CQBDocumentLoader::ApplyResourceAttributes(CItem& resource, const CXMLElement& element)
{
    CQBBase& base = m_import.GetDatabase();
    // Failures here are silent. File names are stored as text, never used
    // as paths.
    ForEachChildElement(element, [&](const CXMLElement& child) {
        const CString& name = child.GetName();
        const CString text = ElementText(child, false);
        const std::pair<const char16_t*, AttrDict> texts[] = {{u"camera-make", AttrDict::CAMERA_MAKE},
                                                             {u"camera-model", AttrDict::CAMERA_MODEL},
                                                             {u"reco-type", AttrDict::RECO_TYPE},
                                                             {u"file-name", AttrDict::FILE_NAME}};
        const std::pair<const char16_t*, AttrDict> numbers[] = {
            {u"latitude", AttrDict::LATITUDE}, {u"longitude", AttrDict::LONGITUDE}, {u"altitude", AttrDict::ALTITUDE}};
        for (const auto& [tag, attr] : texts) {
            if (name == tag) {
                resource.SetTextAttr(base.Aid(attr), text.GetString());
                return;
            }
        }
        for (const auto& [tag, attr] : numbers) {
            if (name == tag) {
                resource.SetTextAttr(base.Aid(attr), FormatQBEXNumber(ParseQBEXNumber(text)).GetString());
                return;
            }
        }
        if (name == u"source-url") {
            if (CLimitsValidator::ValidateUrl(text) == LIMITS_VALID)
                resource.SetTextAttr(base.Aid(AttrDict::SOURCEURL), text.GetString());
        } else if (name == u"timestamp") {
            double date = 0;
            ParseQBEXDate(text, date);
            resource.SetDateAttr(base.Aid(AttrDict::TIMESTAMP), date);
        } else if (name == u"attachment") {
            if (text == u"true" || text == u"false")
                resource.SetUIntAttr(base.Aid(AttrDict::ATTACHMENT), text == u"true" ? 1 : 0);
        } else if (name == u"application-data") {
            SetAppData(resource, child);
        }
    });
}

bool CQBDocumentLoader::ApplyAltResource(CItem& resource, const CXMLElement& element)
{
    CQBBase& base = m_import.GetDatabase();
    CTran& tran = *m_tran;
    CBuffer bytes;
    if (!m_import.DecodeBase64Element(element, bytes))
        return false;
    const UINT altAid = base.Aid(AttrDict::ALT_RESOURCE);
    std::vector<UINT> old;
    resource.GetLinks(altAid, kLinkForwardMulti, old);
    CSharedLockGuard hold(base.GetLock());
    for (UINT alternate : old)
        (void)tran.KillItemByUid(alternate);
    if (!old.empty())
        tran.RemoveLink(&resource, altAid, kLinkForwardMulti);
    if (bytes.IsEmpty())
        return Fail(QBEX_IMPORT_CANT_ADD_ALT_RESOURCE);
    CItem* created = base.CreateAltResource(tran, &resource, u"", bytes.GetData(), bytes.GetSize());
    if (!created)
        return Fail(QBEX_IMPORT_CANT_ADD_ALT_RESOURCE);
    CString text;
    if (resource.GetTextAttr(base.Aid(AttrDict::RESOURCE_DATA_TYPE), text))
        created->SetTextAttr(base.Aid(AttrDict::RESOURCE_DATA_TYPE), text.GetString());
    if (resource.GetTextAttr(base.Aid(AttrDict::FILE_NAME), text))
        created->SetTextAttr(base.Aid(AttrDict::FILE_NAME), text.GetString());
    return true;
}
