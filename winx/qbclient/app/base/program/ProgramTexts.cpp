#include "qbclient/app/base/program/ProgramTexts.h"

#include <iterator>
#include <type_traits>

namespace {

struct ContactKind {
    int code;
    const char16_t* name;
};

// Code to name: the first five rows. Name to code: all rows.
constexpr ContactKind kContactKinds[] = {
    {2, u"SMS"},     {3, u"Facebook"}, {4, u"Email"},   {5, u"Twitter"},
    {6, u"LinkedIn"}, {4, u"Google"},  {4, u"Outlook"},
};
constexpr size_t kNamedContactKinds = 5;

struct DefaultText {
    LanguageDefaultText id;
    const char16_t* english;
};

constexpr DefaultText kDefaultTexts[] = {
    {LanguageDefaultText::UntitledNote, u"Untitled note"},
    {LanguageDefaultText::InkNote, u"Ink note"},
    {LanguageDefaultText::SourceUrl, u"SourceURL:"},
    {LanguageDefaultText::Author, u"Author:"},
    {LanguageDefaultText::Map, u"Map"},
};

}  // namespace

CString ContactKindName(int code)
{
    for (size_t i = 0; i < kNamedContactKinds; ++i) {
        if (kContactKinds[i].code == code)
            return kContactKinds[i].name;
    }
    return CString();
}

int ContactKindFromName(std::u16string_view name)
{
    for (const auto& kind : kContactKinds) {
        if (name == kind.name)
            return kind.code;
    }
    return 0;
}

CString CSharedText::Get() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

void CSharedText::Set(const CString& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = text;
}

CProgramTexts::CProgramTexts()
{
    static_assert(std::size(kDefaultTexts) == std::extent_v<decltype(m_defaults)>);
    for (size_t i = 0; i < std::size(kDefaultTexts); ++i) {
        m_defaults[i].id = kDefaultTexts[i].id;
        m_defaults[i].text.Set(kDefaultTexts[i].english);
    }
}

CString CProgramTexts::Get(LanguageDefaultText which) const
{
    for (const auto& entry : m_defaults) {
        if (entry.id == which)
            return entry.text.Get();
    }
    return CString();
}

void CProgramTexts::ReplaceFromLanguage(const std::function<CString(UINT stringId)>& loadString)
{
    for (auto& entry : m_defaults) {
        const CString text = loadString(static_cast<UINT>(entry.id));
        if (!text.IsEmpty())
            entry.text.Set(text);
    }
}
