#include "qbclient/notes/merge/NoteMerger.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLElement.h"
#include "qbclient/markup/QBMLElementTable.h"
#include "qbclient/markup/XhtmlDocumentLoader.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/QBBaseHelper.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/values/UidVector.h"

#include "platform/Unicode.h"

#include <charconv>
#include <mutex>

namespace {

constexpr UINT kTagLinkAfl = 0xD0;      // a note's tags
constexpr UINT kChildrenAfl = 0x50;     // a note's resources
constexpr UINT kTitleFlag = 0x10000000;
constexpr UINT kNoTrashRestriction = 4;
constexpr const char16_t* kMapServiceUrl = u"http://maps.google.com";

// The header labels; the interface language may replace them.
constexpr const char16_t* kSourceUrlLabel = u"SourceURL:";
constexpr const char16_t* kAuthorLabel = u"Author:";
constexpr const char16_t* kMapLabel = u"Map";

class CFindOrCreateTags final : public INoteTagAssigner {
public:
    bool AssignTagNames(CQBBase& base, CTran& tran, CItem& note, const std::vector<CString>& names) override
    {
        for (const CString& name : names) {
            UINT tag = base.FindTagByNameInTran(tran, name.GetString());
            if (tag == 0) {
                CItem* created = base.CreateTagItem(tran, name.GetString());
                tag = created ? created->GetUid() : 0;
            }
            if (tag == 0 || !tran.AddLink(&note, base.Aid(AttrDict::CATEGORY), kTagLinkAfl, tag, true))
                return false;
        }
        return true;
    }
};

std::mutex g_hooksLock;
INoteTagAssigner* g_tagAssigner = nullptr;

// Map coordinates go into a URL: always with a dot, whatever the locale.
std::u16string FixedCoordinate(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return winx::Utf8ToUtf16(std::string_view(text, result.ptr - text));
}

}  // namespace

void SetNoteTagAssigner(INoteTagAssigner* assigner)
{
    std::lock_guard<std::mutex> guard(g_hooksLock);
    g_tagAssigner = assigner;
}

INoteTagAssigner& GetNoteTagAssigner()
{
    static CFindOrCreateTags findOrCreate;
    std::lock_guard<std::mutex> guard(g_hooksLock);
    return g_tagAssigner ? *g_tagAssigner : findOrCreate;
}

UINT GetMergeHeaderOptions(UINT optionValue, bool shiftHeld)
{
    UINT options = optionValue & 0xF3;
    if (options & kMergeFullHeader)
        options &= ~kMergeSlimHeader;
    if (!shiftHeld)
        return options;
    if ((options & (kMergeSlimHeader | kMergeFullHeader)) == 0)
        return kMergeSlimHeader;
    if (options & kMergeSlimHeader)
        return 0;
    return options;
}

UINT GetMergeHeaderOptions(bool shiftHeld)
{
    return GetMergeHeaderOptions(static_cast<UINT>(Global::Instance().NoteMergeOptions), shiftHeld);
}

CXMLElement* AddElementWithText(CXMLElement& parent, const char16_t* name, const CString& text)
{
    CXMLElement* child = parent.AddChildElement(name);
    if (!child)
        return nullptr;
    if (!child->AddText(text.GetString())) {
        parent.GetChildren().RemoveAndDelete(child);
        return nullptr;
    }
    return child;
}

bool IsLinkableUrl(const CString& url)
{
    CUrlComponents components;
    if (!CrackUrl(url, components))
        return false;
    for (const char16_t* scheme : {u"http", u"https", u"ftp", u"file", u"mailto"}) {
        if (components.scheme == scheme)
            return true;
    }
    return false;
}

bool NormalizeLinkUrl(CString& url)
{
    // The canonicaliser wants a scheme; a text without one is canonicalised
    // as the http URL it will become.
    CString canonical = url;
    if (!CanonicalizeUrl(canonical)) {
        if (url.Find(u"://") >= 0)
            return false;
        canonical = CString(u"http://") + url;
        if (!CanonicalizeUrl(canonical))
            return false;
    }
    url = canonical;
    if (IsLinkableUrl(url))
        return true;
    if (url.Find(u"://") >= 0)
        return false;
    url = CString(u"http://") + url;
    return IsLinkableUrl(url);
}

UINT CNoteMerger::MergeNotes(const std::vector<UINT>& notes, bool moveSourcesToTrash)
{
    CTran tran(&m_base);
    UINT uid = 0;
    {
        CSharedLockGuard hold(m_base.GetLock());
        CItem* merged = MergeNotesInTran(tran, notes, moveSourcesToTrash);
        if (!merged)
            return 0;
        uid = merged->GetUid();
    }
    return tran.Commit() ? uid : 0;
}

CItem* CNoteMerger::MergeNotesInTran(CTran& tran, const std::vector<UINT>& notes, bool moveSourcesToTrash)
{
    if (notes.empty())
        return nullptr;
    const UINT notebook = m_base.GetNoteNotebook(notes.front());
    if (notebook == 0)
        return nullptr;
    CItem* merged = m_base.CreateNote(tran, nullptr, nullptr, 0);
    if (!merged || !m_base.MoveNoteToNotebook(tran, merged, notebook, nullptr))
        return nullptr;
    const auto undo = [&]() -> CItem* {
        (void)tran.KillItem(merged);
        return nullptr;
    };
    if (!MergeTags(tran, *merged, notes) || !MergeAttributes(*merged, notes))
        return undo();
    CQBBaseHelper helper(&m_base);
    const bool allRich =
        std::all_of(notes.begin(), notes.end(), [&](UINT note) { return helper.IsSuperNote(note); });
    if (!allRich) {
        if (!ComposeClassicContent(tran, *merged, notes))
            return undo();
    } else {
        if (!ComposeRichContent(tran, *merged, notes))
            return undo();
        if (helper.HasRteNote(notes) && !merged->SetTextAttr(m_base.Aid(AttrDict::SOURCE), u"halvora.superNote"))
            return undo();
    }
    if (!merged->SetDateAttr(m_base.Aid(AttrDict::DATE_UPDATED), GetCurrentUtcDate()))
        return undo();
    if (moveSourcesToTrash)
        MoveToTrash(tran, notes);
    return merged;
}

void CNoteMerger::MoveToTrash(CTran& tran, const std::vector<UINT>& notes)
{
    std::vector<UINT> movable;
    for (UINT note : notes) {
        const UINT notebook = m_base.GetNoteNotebook(note);
        if ((m_base.GetUInt(notebook, m_base.Aid(AttrDict::NOTEBOOK_RESTRICTIONS)) & kNoTrashRestriction) == 0)
            movable.push_back(note);
    }
    if (movable.empty())
        return;
    // A note the trash refuses stays where it is; the merged note holds its
    // content either way, so the merge itself stands.
    const UINT trashed = m_base.TrashNotes(tran, movable, nullptr);
    if (trashed < movable.size())
        qb::ProcessLogger().Info(u"CNoteMerger::MergeNotesInTran: %u merged notes stay where they are",
                                 static_cast<UINT>(movable.size() - trashed));
}

bool CNoteMerger::MergeTags(CTran& tran, CItem& note, const std::vector<UINT>& notes)
{
    CUidVector tags;
    for (UINT source : notes) {
        std::vector<UINT> links;
        m_base.GetLinks(source, m_base.Aid(AttrDict::CATEGORY), kTagLinkAfl, links);
        tags.InsertAll(links);
    }
    if (tags.IsEmpty())
        return true;
    std::vector<CString> names;
    for (UINT tag : tags) {
        CString name;
        if (m_base.GetItemName(tag, name, false) && !name.IsEmpty())
            names.push_back(name);
    }
    return GetNoteTagAssigner().AssignTagNames(m_base, tran, note, names);
}

bool CNoteMerger::MergeAttributes(CItem& note, const std::vector<UINT>& notes)
{
    const UINT created = m_base.Aid(AttrDict::DATE_CREATED);
    const UINT reminderOrder = m_base.Aid(AttrDict::REMINDER_ORDER);
    double earliest = 0;
    double largestReminder = 0;
    bool titleTaken = false;
    const AttrDict copied[] = {AttrDict::AUTHOR, AttrDict::SOURCE, AttrDict::SOURCEURL, AttrDict::SOURCEAPP};
    bool copiedTaken[std::size(copied)] = {};
    for (UINT source : notes) {
        const double date = m_base.GetDate(source, created);
        if (date != 0 && (earliest == 0 || earliest > date)) {
            earliest = date;
            if (!note.SetDateAttr(created, earliest))
                return false;
        }
        CString name;
        if (!titleTaken && m_base.GetItemName(source, name, false) && !name.IsEmpty()) {
            titleTaken = true;
            const UINT flags = m_base.GetUInt(source, m_base.Aid(AttrDict::FLAGS));
            if (!note.SetTextAttr(0, name.GetString()) ||
                !note.SetUIntAttr(m_base.Aid(AttrDict::TITLE_QUALITY),
                                  m_base.GetUInt(source, m_base.Aid(AttrDict::TITLE_QUALITY))))
                return false;
            m_base.ModifyItemFlags(&note, m_base.Aid(AttrDict::FLAGS), kTitleFlag, flags & kTitleFlag);
        }
        for (size_t i = 0; i < std::size(copied); ++i) {
            if (copiedTaken[i])
                continue;
            const CString text = m_base.GetText(source, m_base.Aid(copied[i]));
            if (text.IsEmpty())
                continue;
            copiedTaken[i] = true;
            if (!note.SetTextAttr(m_base.Aid(copied[i]), text.GetString()))
                return false;
        }
        const double reminder = m_base.GetDate(source, reminderOrder);
        if (reminder != 0 && (largestReminder == 0 || largestReminder < reminder)) {
            largestReminder = reminder;
            if (!note.SetDateAttr(reminderOrder, largestReminder))
                return false;
        }
    }
    return true;
}

bool CNoteMerger::ComposeClassicContent(CTran& tran, CItem& note, const std::vector<UINT>& notes)
{
    return ComposeContent(tran, note, notes, true);
}

bool CNoteMerger::ComposeRichContent(CTran& tran, CItem& note, const std::vector<UINT>& notes)
{
    return ComposeContent(tran, note, notes, false);
}

bool CNoteMerger::ComposeContent(CTran& tran, CItem& note, const std::vector<UINT>& notes, bool withBody)
{
    CXMLDocument document;
    if (!document.SetRoot(CXMLElement::Create(u"qb-note")))
        return false;
    CXMLElement& root = *document.GetRoot();
    root.AddAttribute(u"bgcolor", u"#FFFFFF");
    CXMLElement* body = withBody ? root.AddChildElement(u"div") : &root;
    if (!body)
        return false;
    bool first = true;
    for (UINT source : notes) {
        if (m_options != 0) {
            CXMLElement* header = body->AddChildElement(u"div");
            if (!header)
                return false;
            if (m_options & kMergeSlimHeader)
                AddSlimHeader(*header, source, !first);
            else if (m_options & kMergeFullHeader)
                withBody ? AddTableHeader(*header, source) : AddPlainHeader(*header, source);
        }
        CXMLElement* content = body->AddChildElement(u"div");
        if (!content)
            return false;
        AppendNoteContent(*content, source);
        body->AddChildElement(u"br");
        if (!CopyResourcesToNote(tran, source, note))
            return false;
        first = false;
    }
    CString written;
    if (!document.ToString(written, 0))
        return false;
    CString text = CString(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE qb-note SYSTEM \"") +
                   CString(winx::Utf8ToUtf16(kQBML2SystemId).c_str()) + u"\">\r\n\r\n" + written;
    return m_base.SetNoteContent(&note, text.GetString());
}

bool CNoteMerger::AppendNoteContent(CXMLElement& target, UINT note)
{
    CString qbml;
    m_base.GetNoteContent(qbml, note);
    if (qbml.IsEmpty())
        return false;
    CXMLDocument document;
    CXHTMLDocumentLoader loader(document, 0);
    if (!document.LoadText(qbml.GetString(), static_cast<size_t>(qbml.GetLength()), 0, &loader))
        return false;
    CXMLElement* root = document.GetRoot();
    if (!root || root->GetName() != u"qb-note")
        return false;
    CXMLNodeList& children = root->GetChildren();
    while (CXMLNode* child = children.GetFirst())
        target.GetChildren().Append(children.Detach(child));
    return true;
}

bool CNoteMerger::AddSlimHeader(CXMLElement& header, UINT note, bool notFirst)
{
    if (notFirst)
        header.AddChildElement(u"hr");
    CString name;
    if (m_base.GetItemName(note, name, false) && !name.IsEmpty())
        AddElementWithText(header, u"span", name);
    CXMLElement* line = header.AddChildElement(u"div");
    return line && line->AddChildElement(u"br");
}

bool CNoteMerger::AddTableHeader(CXMLElement& header, UINT note)
{
    CXMLElement* table = header.AddChildElement(u"table");
    if (!table)
        return false;
    table->AddAttribute(u"width", u"100%");
    table->AddAttribute(u"bgcolor", u"#D4DDE5");
    table->AddAttribute(u"border", u"0");
    CXMLElement* row = table->AddChildElement(u"tr");
    CXMLElement* cell = row ? row->AddChildElement(u"td") : nullptr;
    if (!cell)
        return false;
    AddHeaderItems(*cell, note);
    return true;
}

bool CNoteMerger::AddPlainHeader(CXMLElement& header, UINT note)
{
    AddHeaderItems(header, note);
    return true;
}

void CNoteMerger::AddHeaderItems(CXMLElement& parent, UINT note)
{
    CString name;
    if ((m_options & kMergeHeaderTitle) && m_base.GetItemName(note, name, false) && !name.IsEmpty())
        AddElementWithText(parent, u"h1", name);
    CString url = m_base.GetText(note, m_base.Aid(AttrDict::SOURCEURL));
    if ((m_options & kMergeHeaderSourceUrl) && !url.IsEmpty() && NormalizeLinkUrl(url)) {
        AddElementWithText(parent, u"b", kSourceUrlLabel);
        parent.AddText(u" ");
        if (CXMLElement* link = AddElementWithText(parent, u"a", url))
            link->AddAttribute(u"href", url);
        parent.AddChildElement(u"br");
    }
    const CString author = m_base.GetText(note, m_base.Aid(AttrDict::AUTHOR));
    if ((m_options & kMergeHeaderAuthor) && !author.IsEmpty()) {
        AddElementWithText(parent, u"b", kAuthorLabel);
        parent.AddText((CString(u" ") + author).GetString());
        parent.AddChildElement(u"br");
    }
    const double latitude = ParseDouble(m_base.GetText(note, m_base.Aid(AttrDict::LATITUDE)));
    const double longitude = ParseDouble(m_base.GetText(note, m_base.Aid(AttrDict::LONGITUDE)));
    if ((m_options & kMergeHeaderMap) && (latitude != 0 || longitude != 0)) {
        const std::u16string href = std::u16string(kMapServiceUrl) + u"/maps?z=6&q=" + FixedCoordinate(latitude) +
                                    u"," + FixedCoordinate(longitude);
        if (CXMLElement* link = parent.AddChildElement(u"a")) {
            link->AddAttribute(u"href", href.c_str());
            AddElementWithText(*link, u"b", kMapLabel);
        }
        parent.AddChildElement(u"br");
    }
}

bool CNoteMerger::CopyResourcesToNote(CTran& tran, UINT source, CItem& target)
{
    std::vector<UINT> resources;
    m_base.GetLinks(source, m_base.Aid(AttrDict::RESOURCE), kChildrenAfl, resources);
    for (UINT uid : resources) {
        CItem* resource = tran.GetItem(uid);
        if (!resource)
            return false;
        CBuffer data;
        m_base.GetItemResourceData(*resource, data);
        CString name;
        resource->GetTextAttr(0, name);
        CItem* copy = m_base.CreateResource(tran, &target, name.GetString(), data.GetData(),
                                            static_cast<UINT>(data.GetSize()));
        if (!copy)
            return false;
        for (AttrDict text : {AttrDict::RESOURCE_DATA_TYPE, AttrDict::FILE_NAME, AttrDict::SOURCEURL}) {
            CString value;
            if (resource->GetTextAttr(m_base.Aid(text), value) && !copy->SetTextAttr(m_base.Aid(text), value.GetString()))
                return false;
        }
        for (AttrDict number : {AttrDict::RESOURCE_WIDTH, AttrDict::RESOURCE_HEIGHT, AttrDict::RESOURCE_DURATION,
                                AttrDict::ATTACHMENT}) {
            UINT value = 0;
            if (resource->GetUIntAttr(m_base.Aid(number), value) && !copy->SetUIntAttr(m_base.Aid(number), value))
                return false;
        }
    }
    return true;
}
