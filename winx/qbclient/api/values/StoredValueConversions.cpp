#include "qbclient/api/values/StoredValueConversions.h"

#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"

#include "qbclient/store/notedb/QBBase.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace qbsync {

namespace {

using Row = std::pair<std::int32_t, std::int32_t>;

// The row's second value for `value`; false when no row has it.
bool Lookup(std::int32_t value, std::initializer_list<Row> rows, std::int32_t& mapped)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [value](const Row& row) { return row.first == value; });
    if (found == rows.end())
        return false;
    mapped = found->second;
    return true;
}

// Unchanged outside the table.
void MapKeeping(std::int32_t service, std::initializer_list<Row> rows, UINT& local)
{
    std::int32_t mapped = 0;
    if (Lookup(service, rows, mapped))
        local = static_cast<UINT>(mapped);
}

// 0 outside the table.
bool MapOrZero(std::int32_t service, std::initializer_list<Row> rows, UINT& local)
{
    std::int32_t mapped = 0;
    const bool found = Lookup(service, rows, mapped);
    local = found ? static_cast<UINT>(mapped) : 0;
    return found;
}

// `fallback` outside the range [1, last].
std::int32_t InRangeOr(UINT local, UINT last, std::int32_t fallback)
{
    return local >= 1 && local <= last ? static_cast<std::int32_t>(local) : fallback;
}

constexpr UINT kNoUpdateTitleBit = 1u << 0;
constexpr UINT kNoUpdateContentBit = 1u << 1;
constexpr UINT kNoEmailBit = 1u << 4;
constexpr UINT kNoShareBit = 1u << 5;
constexpr UINT kNoSharePubliclyBit = 1u << 6;

void SetBit(UINT& word, UINT bit, bool on)
{
    word = on ? (word | bit) : (word & ~bit);
}

}  // namespace

bool NoteTitleQualityToLocal(std::int32_t service, UINT& local)
{
    return MapOrZero(service, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, local);
}

bool NoteTitleQualityToService(UINT local, std::int32_t& service)
{
    UINT mapped = 0;
    const bool found = MapOrZero(static_cast<std::int32_t>(local), {{1, 0}, {2, 1}, {3, 2}, {4, 3}}, mapped);
    service = static_cast<std::int32_t>(mapped);
    return found;
}

void UserProfileStatusToLocal(std::int32_t service, UINT& local)
{
    MapOrZero(service, {{1, 1}, {2, 2}}, local);
}

void AttachmentTypeToLocal(std::int32_t service, UINT& local)
{
    MapOrZero(service, {{1, 1}, {2, 2}}, local);
}

void BusinessUserRoleToLocal(std::int32_t service, UINT& local)
{
    MapKeeping(service, {{1, 2}, {2, 1}}, local);
}

void CanMoveToContainerToLocal(std::int32_t service, UINT& local)
{
    MapKeeping(service, {{1, 1}, {2, 2}, {3, 3}}, local);
}

void ContactTypeToLocal(std::int32_t service, UINT& local)
{
    MapOrZero(service, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}, local);
}

void WorkspaceMembershipToLocal(std::int32_t service, UINT& local)
{
    MapKeeping(service, {{1, 1}, {2, 2}}, local);
}

void ReminderEmailConfigToLocal(std::int32_t service, UINT& local)
{
    MapKeeping(service, {{1, 1}, {2, 2}}, local);
}

void SharedNotePrivilegeToLocal(std::int32_t service, UINT& local)
{
    MapKeeping(service, {{0, 1}, {1, 2}, {2, 3}}, local);
}

void SharedNotebookPrivilegeToLocal(std::int32_t service, UINT& local)
{
    MapKeeping(service, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, local);
}

UINT ThreadChangeTypeToLocal(std::int32_t service)
{
    return static_cast<UINT>(service);
}

void UserPrivilegeToLocal(std::int32_t service, UINT& local)
{
    MapKeeping(service, {{1, 1}, {3, 3}, {7, 7}, {9, 9}}, local);
}

std::int32_t NotebookStyleToService(UINT local)
{
    return InRangeOr(local, 2, 1);
}

std::int32_t ContactTypeToService(UINT local)
{
    return InRangeOr(local, 6, 1);
}

std::int32_t WorkspaceTypeToService(UINT local)
{
    return InRangeOr(local, 3, 1);
}

UINT GetWorkspaceTypeAttr(CQBBase& base, UINT item)
{
    return base.GetUInt(item, base.Aid(AttrDict::WORKSPACE_TYPE));
}

void NoteRestrictionsFromWord(UINT word, quillbox::orbis::NoteRestrictions& restrictions)
{
    restrictions.__set_noUpdateTitle((word & kNoUpdateTitleBit) != 0);
    restrictions.__set_noUpdateContent((word & kNoUpdateContentBit) != 0);
    restrictions.__set_noEmail((word & kNoEmailBit) != 0);
    restrictions.__set_noShare((word & kNoShareBit) != 0);
    restrictions.__set_noSharePublicly((word & kNoSharePubliclyBit) != 0);
}

void NoteRestrictionsToWord(const quillbox::orbis::NoteRestrictions& restrictions, UINT& word)
{
    SetBit(word, kNoUpdateTitleBit, restrictions.noUpdateTitle);
    SetBit(word, kNoUpdateContentBit, restrictions.noUpdateContent);
    SetBit(word, kNoEmailBit, restrictions.noEmail);
    SetBit(word, kNoShareBit, restrictions.noShare);
    SetBit(word, kNoSharePubliclyBit, restrictions.noSharePublicly);
}

bool StringListFromJson(const CString& json, std::vector<CString>& list)
{
    CJSONReader reader;
    const std::unique_ptr<CJSONArray> array = reader.ParseArray(json);
    if (!array)
        return false;
    for (const auto& element : *array) {
        if (element->IsString())
            list.push_back(static_cast<const CJSONString&>(*element).GetValue());
    }
    return !list.empty();
}

CString TagGuidsToJson(const quillbox::orbis::Note& note)
{
    CString text;
    if (!note.__isset.tagGuids || note.tagGuids.empty())
        return text;
    CJSONArray array;
    for (const std::string& guid : note.tagGuids)
        array.AddString(CString(guid.c_str()).GetString());
    if (!array.ToString(text, JSON_COMPACT))
        text.Empty();  // no list rather than a cut one
    return text;
}

}  // namespace qbsync
