#include "qbclient/store/notedb/NoteDetailsScanner.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/app/base/program/ProgramTexts.h"
#include "qbclient/core/xml/XMLParser.h"

#include <algorithm>
#include <array>

namespace {

constexpr UINT kNameAid = 0;
constexpr UINT kQbmlContentIndex = 1;

// Elements that end a title which already holds text.
bool IsBlockElement(std::u16string_view name)
{
    static constexpr std::array<std::u16string_view, 16> kBlockElements = {
        u"h1", u"h2", u"h3", u"h4", u"h5",  u"h6", u"div", u"br",
        u"p",  u"pre", u"caption", u"tr", u"ol", u"ul", u"li", u"hr"};
    return std::find(kBlockElements.begin(), kBlockElements.end(), name) != kBlockElements.end();
}

// Elements whose text is no part of the title.
bool IsHiddenElement(std::u16string_view name)
{
    return name == u"center" || name == u"qb-crypt";
}

bool IsTitleSpace(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == 0x00A0;
}

bool IsTrailingTitleSpace(char16_t unit)
{
    return IsTitleSpace(unit) || unit == 0x3000;
}

void TrimTrailingTitleSpace(std::u16string& text)
{
    while (!text.empty() && IsTrailingTitleSpace(text.back()))
        text.pop_back();
}

CString DefaultText(LanguageDefaultText which)
{
    return ProgramTexts().Get(which);
}

}  // namespace

// ---- the scanner ----

CNoteDetailsQBMLScanner::CNoteDetailsQBMLScanner(bool stopAtTitle) : m_stopAtTitle(stopAtTitle) {}

bool CNoteDetailsQBMLScanner::OnStartElement(CXMLParser& parser)
{
    return ElementStart(parser.GetToken());
}

bool CNoteDetailsQBMLScanner::OnEndElement(CXMLParser&)
{
    return ElementEnd();
}

bool CNoteDetailsQBMLScanner::OnAttributeName(CXMLParser& parser)
{
    return AttributeName(parser.GetToken());
}

bool CNoteDetailsQBMLScanner::OnAttributeValue(CXMLParser& parser)
{
    return AttributeValue(parser.GetToken());
}

bool CNoteDetailsQBMLScanner::OnText(CXMLParser& parser)
{
    return Text(parser.GetToken());
}

bool CNoteDetailsQBMLScanner::ElementStart(std::u16string_view name)
{
    m_elements.emplace_back(name);
    if (name == u"qb-todo") {
        ++m_todoDepth;
        m_currentTodoChecked = false;
    }
    if (IsHiddenElement(name))
        ++m_hiddenDepth;
    if (name == u"qb-crypt")
        m_encrypted = true;
    if (!m_title.empty() && IsBlockElement(name)) {
        if (m_stopAtTitle)
            return false;
        m_collecting = false;
    }
    return true;
}

bool CNoteDetailsQBMLScanner::ElementEnd()
{
    if (m_elements.empty())
        return true;
    const std::u16string name = std::move(m_elements.back());
    m_elements.pop_back();
    if (m_hiddenDepth == 0 && !m_title.empty() && (name == u"th" || name == u"td"))
        m_title += u' ';
    if (name == u"qb-todo") {
        --m_todoDepth;
        // A to-do without a checked attribute is unchecked.
        if (!m_unchecked && !m_currentTodoChecked)
            m_unchecked = true;
    }
    if (IsHiddenElement(name))
        --m_hiddenDepth;
    return true;
}

bool CNoteDetailsQBMLScanner::AttributeName(std::u16string_view name)
{
    if (m_todoDepth != 0)
        m_attributeName = name;
    return true;
}

bool CNoteDetailsQBMLScanner::AttributeValue(std::u16string_view value)
{
    if (m_todoDepth == 0 || (m_checked && m_unchecked))
        return true;
    if (m_attributeName == u"checked" && !m_elements.empty() && m_elements.back() == u"qb-todo") {
        m_currentTodoChecked = true;
        if (value == u"true" || value == u"1")
            m_checked = true;
        else
            m_unchecked = true;
    }
    return true;
}

void CNoteDetailsQBMLScanner::AppendWord(std::u16string_view text, size_t start, size_t end)
{
    m_title.append(text.substr(start, end - start));
}

bool CNoteDetailsQBMLScanner::Text(std::u16string_view text)
{
    if (m_hiddenDepth != 0 || !m_collecting)
        return true;
    constexpr size_t kNone = std::u16string_view::npos;
    size_t word = kNone;
    bool complete = false;
    size_t i = 0;
    for (; i < text.size() && !complete; ++i) {
        const char16_t unit = text[i];
        if (unit == u'\r' || (unit == u'\n' && !m_title.empty())) {
            if (word != kNone)
                AppendWord(text, word, i);
            word = kNone;
            complete = true;
        } else if (!IsTitleSpace(unit)) {
            if (word == kNone)
                word = i;
        } else if (word != kNone) {
            AppendWord(text, word, i);
            word = kNone;
            if (m_title.size() >= static_cast<size_t>(kDerivedTitleMaxLength))
                complete = true;
            else
                m_title += u' ';
        } else if (!m_title.empty() && m_title.back() != u' ') {
            m_title += u' ';
        }
    }
    if (!complete && word != kNone)
        AppendWord(text, word, text.size());
    m_collecting = !complete;
    return !(m_stopAtTitle && complete);
}

// ---- the updater ----

CString CNoteDetailsUpdater::DerivedTitle(const std::u16string& scanned)
{
    std::u16string title = scanned;
    TrimTrailingTitleSpace(title);
    if (title.size() > static_cast<size_t>(kDerivedTitleMaxLength)) {
        size_t cut = kDerivedTitleMaxLength;
        // A lead surrogate whose trail would be cut off goes with it.
        if (title[cut - 1] >= 0xD800 && title[cut - 1] <= 0xDBFF)
            --cut;
        title.resize(cut);
        TrimTrailingTitleSpace(title);
    }
    if (title.empty())
        return DefaultText(LanguageDefaultText::UntitledNote);
    return CString(std::move(title));
}

bool CNoteDetailsUpdater::Scan(CItem& note, CNoteDetailsQBMLScanner& scanner)
{
    CString qbml;
    {
        CBaseLastErrorKeeper keep;
        if (!note.GetTextAttr(m_base.GetContentAttrUid(), qbml, kQbmlContentIndex)) {
            ApplyDefaultTitle(note);
            return false;
        }
    }
    // A document that is not well-formed gives what was read up to the
    // error.
    CXMLParser parser(&scanner);
    parser.ParseText(qbml.GetString(), static_cast<size_t>(qbml.GetLength()));
    ApplyTitle(note, scanner);
    return true;
}

bool CNoteDetailsUpdater::UpdateNoteDetails(CItem& note)
{
    CNoteDetailsQBMLScanner scanner(false);
    if (!Scan(note, scanner))
        return false;
    UINT clear = 0;
    UINT set = 0;
    (scanner.HasEncrypted() ? set : clear) |= NOTE_FLAG_ENCRYPTED;
    (scanner.HasUnchecked() ? set : clear) |= NOTE_FLAG_UNCHECKED_TODO;
    (scanner.HasChecked() ? set : clear) |= NOTE_FLAG_CHECKED_TODO;
    m_base.ModifyItemFlags(&note, m_base.Aid(AttrDict::FLAGS), clear, set);
    return true;
}

bool CNoteDetailsUpdater::UpdateNoteTitle(CItem& note)
{
    CNoteDetailsQBMLScanner scanner(true);
    return Scan(note, scanner);
}

void CNoteDetailsUpdater::ApplyTitle(CItem& note, const CNoteDetailsQBMLScanner& scanner)
{
    CBaseLastErrorKeeper keep;
    const CString derived = DerivedTitle(scanner.GetTitle());
    const UINT flagsAid = m_base.Aid(AttrDict::FLAGS);
    CString current;
    const CAttr* name = note.GetAttrs().FindByKey(kNameAid, TypedAttrAfl(0, atText));
    if (name)
        note.GetTextAttr(kNameAid, current);
    const int state = name ? name->GetStatus() : asLoaded;
    const UINT quality = m_base.GetTitleQuality(&note);
    const bool ownTitle = (m_base.GetItemUIntValue(&note, flagsAid) & NOTE_FLAG_OWN_TITLE) != 0;

    if (state != asCreated && state != asUpdated) {
        // The title did not change here: it follows the content unless the
        // user chose one.
        if (current != derived && !ownTitle) {
            note.SetTextAttr(kNameAid, derived);
            m_base.SetItemTitleQuality(&note, 1);
        }
        return;
    }
    if (current.IsEmpty()) {
        note.SetTextAttr(kNameAid, derived);
        m_base.SetItemTitleQuality(&note, 1);
        m_base.ModifyItemFlags(&note, flagsAid, NOTE_FLAG_OWN_TITLE, 0);
    } else if (ownTitle && (state == asCreated || quality < 2 || quality > 4)) {
        // A title the user chose stays.
    } else if (current == derived) {
        m_base.SetItemTitleQuality(&note, 1);
        m_base.ModifyItemFlags(&note, flagsAid, NOTE_FLAG_OWN_TITLE, 0);
    } else {
        m_base.SetItemTitleQuality(&note, 0);
        m_base.ModifyItemFlags(&note, flagsAid, 0, NOTE_FLAG_OWN_TITLE);
    }
}

void CNoteDetailsUpdater::ApplyDefaultTitle(CItem& note)
{
    CBaseLastErrorKeeper keep;
    const CString inkNote = DefaultText(LanguageDefaultText::InkNote);
    CString current;
    note.GetTextAttr(kNameAid, current);
    UINT quality = 2;
    if (current.IsEmpty())
        note.SetTextAttr(kNameAid, inkNote);
    else if (current != inkNote)
        quality = 0;
    m_base.SetItemTitleQuality(&note, quality);
    m_base.ModifyItemFlags(&note, m_base.Aid(AttrDict::FLAGS), 0, NOTE_FLAG_OWN_TITLE);
}
