// The inspection and editing operations of CSearch: kinds of a query, the
// tags and words it names, adding tag terms and removing terms.

#include "qbclient/search/Search.h"

#include "qbclient/search/SearchKeywords.h"
#include "qbclient/search/SearchSyntax.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/NameCompare.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/values/AttrDictionary.h"

#include <algorithm>

using namespace qbsearch;

namespace {

bool IsLiteralKind(std::uint64_t kind)
{
    return kind == kKindLiteral || kind == kKindLiteralPrefix;
}

// The tags of a tag set whose name equals `name` (under the name column's
// collation), in name order. Sets 0 and 1 are the account's own tags, 2 the
// business's, 3 every linked tag, 4 the linked tags outside any business.
void FindTagsByName(CQBBase& base, const CString& name, int tagSet, std::vector<UINT>& tags)
{
    CString condition;
    switch (tagSet) {
    case 2:
        if (const UINT business = base.GetBusinessId())
            condition.Format(u"(is_linked == 1 AND business_id == %u)", business);
        else
            condition = u"(0)";
        break;
    case 3:
        condition = u"(is_linked == 1)";
        break;
    case 4:
        condition = u"(is_linked == 1 AND (business_id IS NULL OR business_id == 0))";
        break;
    default:
        condition = u"(is_linked IS NULL OR is_linked == 0)";
        break;
    }
    CString sql;
    sql.Format(u"SELECT uid FROM tag_attr WHERE name = ? AND %s ORDER BY NAME", condition.GetString());
    CSQLiteConnectionRef connection(base);
    CSQLiteStatement statement(connection, sql);
    if (statement.BindUtf8Text(1, name.ToUtf8()))
        statement.FetchUids(tags, 0);
}

}  // namespace

std::uint64_t CSearch::GetKinds(int which) const
{
    std::uint64_t kinds = 0;
    switch (which) {
    case 0:
        for (const auto& term : m_terms) {
            kinds |= term->GetKind();
            if (term->m_bNegated)
                kinds |= kKindNegated;
        }
        if (!m_strWorkspace.IsEmpty())
            kinds |= kKindWorkspace;
        if (!m_strGroupspace.IsEmpty())
            kinds |= kKindGroupspace;
        if (!m_strNotebook.IsEmpty())
            kinds |= kKindNotebook;
        if (m_bAny)
            kinds |= kKindAny;
        return kinds;
    case 1:
    case 2:
        for (const auto& term : m_terms) {
            if (term->m_bNegated == (which == 2))
                kinds |= term->GetKind();
        }
        return kinds;
    default:
        return 0;
    }
}

bool CSearch::GetTagUids(std::vector<UINT>& uids, bool negated)
{
    const size_t before = uids.size();
    for (const auto& term : m_terms) {
        CString value;
        if (term->GetKind() != kKindTag || term->m_bNegated != negated || !term->GetValueText(value))
            continue;
        const auto& tag = static_cast<const CExprTag&>(*term);
        if (tag.m_uTag != 0) {
            uids.push_back(tag.m_uTag);
            continue;
        }
        int tagSet = 0;
        if (m_uNotebook == kSearchScopeNone || m_uNotebook == kSearchScopeNothing)
            return false;
        if (m_uNotebook == kSearchScopeAllBusiness)
            tagSet = 2;
        else if (m_uNotebook == kSearchScopeAllPersonal)
            tagSet = 1;
        else if (m_pBase->IsBusinessNotebook(m_uNotebook))
            tagSet = 2;
        else if (m_pBase->IsInList(m_uNotebook, m_pBase->Aid(AttrDict::LINKED_NOTEBOOKS)))
            tagSet = 4;
        FindTagsByName(*m_pBase, value, tagSet, uids);
    }
    return uids.size() > before;
}

bool CSearch::GetLiteralTexts(std::vector<CString>& texts, bool negated, bool raw) const
{
    const size_t before = texts.size();
    for (const auto& term : m_terms) {
        const std::uint64_t kind = term->GetKind();
        if (!IsLiteralKind(kind) || term->m_bNegated != negated)
            continue;
        CString text;
        if (raw) {
            if (term->GetText(text))
                texts.push_back(text);
            continue;
        }
        if (!term->GetValueText(text))
            continue;
        if (term->m_nFlags & kTermCjk)
            text.Remove(u' ');
        if (kind == kKindLiteralPrefix)
            text += u"*";
        texts.push_back(text);
    }
    return texts.size() > before;
}

bool CSearch::HasLiteralTerms(bool negated) const
{
    return std::any_of(m_terms.begin(), m_terms.end(), [negated](const auto& term) {
        return IsLiteralKind(term->GetKind()) && term->m_bNegated == negated;
    });
}

bool CSearch::AddTagTerms(const std::vector<UINT>& tags)
{
    for (const UINT uid : tags) {
        CString name;
        if (!m_pBase->GetItemName(uid, name, false) || name.IsEmpty())
            continue;
        const bool named = std::any_of(m_terms.begin(), m_terms.end(), [&name](const auto& term) {
            CString value;
            return term->GetKind() == kKindTag && term->GetValueText(value) &&
                   CompareNamesNatural(value.GetString(), -1, name.GetString(), -1) == 0;
        });
        if (named)
            continue;
        auto term = std::make_unique<CExprTag>(false);
        term->m_strValue = name;
        term->m_uTag = uid;
        term->m_strText.Format(u"tag:%s", QuoteIfNeeded(name).GetString());
        m_terms.push_back(std::move(term));
    }
    return true;
}

bool CSearch::RemoveTerm(const CSearchTerm* term)
{
    const auto found =
        std::find_if(m_terms.begin(), m_terms.end(), [term](const auto& own) { return own.get() == term; });
    if (found == m_terms.end())
        return false;
    m_terms.erase(found);
    return true;
}

bool CSearch::HasTerm(const CSearchTerm* term) const
{
    return std::any_of(m_terms.begin(), m_terms.end(), [term](const auto& own) { return own.get() == term; });
}
