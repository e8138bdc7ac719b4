#include "qbclient/store/readers/QBBaseHelper.h"

#include "qbclient/store/notedb/QBBase.h"

namespace {

constexpr const char16_t* kSuperNoteSource = u"halvora.superNote";
constexpr const char16_t* kMarlin = u"halvora.marlin";
constexpr const char16_t* kMarker = u"halvora.marker";

bool StartsWith(const CString& text, const char16_t* prefix)
{
    const CString expected = prefix;
    return text.GetLength() >= expected.GetLength() && text.Left(expected.GetLength()) == expected;
}

bool IsSuper(const CString& source, const CString& contentClass)
{
    return StartsWith(source, kSuperNoteSource) || StartsWith(source, kMarlin) || StartsWith(contentClass, kMarlin) ||
           StartsWith(contentClass, kMarker);
}

}  // namespace

bool CQBBaseHelper::IsReadable(UINT note) const
{
    return note != 0 && m_base->IsOpen();
}

bool CQBBaseHelper::IsRteNote(UINT note) const
{
    return IsReadable(note) && m_base->GetNoteContentClass(note) == RTE_NOTE_CONTENT_CLASS;
}

bool CQBBaseHelper::HasRteNote(const std::vector<UINT>& notes) const
{
    for (UINT note : notes) {
        if (note != 0 && IsRteNote(note))
            return true;
    }
    return false;
}

bool CQBBaseHelper::IsRteNoteItem(const CItem* note) const
{
    return note != nullptr && m_base->GetItemContentClass(note) == RTE_NOTE_CONTENT_CLASS;
}

bool CQBBaseHelper::IsSuperNote(UINT note) const
{
    return IsReadable(note) && IsSuper(m_base->GetNoteSource(note), m_base->GetNoteContentClass(note));
}

bool CQBBaseHelper::IsSuperNoteItem(const CItem* note) const
{
    return note != nullptr && IsSuper(m_base->GetItemSource(note), m_base->GetItemContentClass(note));
}

bool CQBBaseHelper::IsClassicOrSuperNote(UINT note) const
{
    // A closed database cannot tell a classic note from a missing one.
    if (!IsReadable(note))
        return false;
    if (m_base->GetNoteContentClass(note).IsEmpty())
        return true;
    return IsSuperNote(note);
}
