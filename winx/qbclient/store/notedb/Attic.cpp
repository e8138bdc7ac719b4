#include "qbclient/store/notedb/Attic.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Whether a record deleted at `deleted` has expired at `now`, counting whole
// days. A deletion dated a day or more in the future has expired too (the
// clock was wrong when it was written); a date that is not a number never
// expires.
bool HasExpired(double now, double deleted)
{
    const double days = std::trunc(now - deleted);
    if (std::isnan(days))
        return false;
    return days < 0.0 || days >= CAttic::kExpiryDays;
}

}  // namespace

// ---- the file ----

bool CAttic::OpenAttic()
{
    if (m_open)
        return true;
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return false;
    const CString path = base->GetDatabasePath() + u".attic";
    if (!m_haystack.Open(path.GetString(), HAYSTACK_OPEN_AUTO_COMPACT)) {
        QB_LOG_DEBUG(u"CAttic::OpenAttic: can't open %s", path.GetString());
        return false;
    }
    m_open = true;
    ExpireOldRecords();
    return true;
}

void CAttic::ExpireOldRecords()
{
    std::vector<UINT> keys;
    if (!m_haystack.GetKeys(keys))
        return;
    std::sort(keys.begin(), keys.end());
    const double now = GetCurrentUtcDate();
    for (const UINT key : keys) {
        CBuffer bytes;
        if (!m_haystack.Read(key, kDateSubKey, bytes) || bytes.GetSize() != sizeof(double))
            continue;
        double deleted = 0;
        std::memcpy(&deleted, bytes.GetData(), sizeof deleted);
        if (HasExpired(now, deleted))
            (void)m_haystack.RemoveKey(key);
    }
}

void CAttic::Close()
{
    if (m_open)
        m_haystack.Close(0);
    m_open = false;
}

UINT CAttic::NewKey()
{
    return OpenAttic() ? m_haystack.GetNextKey() : 0;
}

bool CAttic::WriteDate(UINT key, double date)
{
    return OpenAttic() && m_haystack.Write(key, kDateSubKey, &date, sizeof date);
}

bool CAttic::WriteText(UINT key, UINT subKey, const CString& text)
{
    if (!OpenAttic())
        return false;
    CBuffer bytes;
    bytes.AppendUtf8(text.GetString(), static_cast<UINT>(text.GetLength()) + 1);
    return m_haystack.Write(key, subKey, bytes.GetData(), bytes.GetSize());
}

bool CAttic::WriteBlob16(UINT key, UINT subKey, const BYTE* entries, UINT count)
{
    return count != 0 && OpenAttic() && m_haystack.Write(key, subKey, entries, count * 16);
}

// ---- the controller ----

CAtticController::CAtticController()
{
    QB_LOG_DEBUG(u"CAtticController::ctor: %08x", qb::AddressText(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"Attic", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
}

CAtticController::~CAtticController()
{
    QB_LOG_DEBUG(u"CAtticController::dtor: %08x", qb::AddressText(this));
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
    m_attic.Close();
}

void CAtticController::OnBaseClosing()
{
    m_attic.Close();
}

bool CAtticController::SaveTags(const std::vector<UINT>& tags)
{
    return std::all_of(tags.begin(), tags.end(), [this](UINT tag) { return SaveTag(tag); });
}

bool CAtticController::SaveTag(UINT tag)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base || (!base->IsInList(tag, base->Aid(AttrDict::CATEGORIES)) &&
                  !base->IsInList(tag, base->Aid(AttrDict::LINKED_TAGS))))
        return false;
    const CString name = base->GetItemNameString(tag, false);
    if (name.IsEmpty())
        return false;
    const UINT key = m_attic.NewKey();
    m_attic.WriteDate(key, GetCurrentUtcDate());
    m_attic.WriteText(key, CAttic::kNameSubKey, name);
    std::vector<UINT> notes;
    base->GetLinks(tag, base->Aid(AttrDict::CATEGORY), 0xE0, notes);
    std::vector<BYTE> entries(notes.size() * 16);
    BYTE* entry = entries.data();
    for (const UINT note : notes) {
        GUID guid = GUID_NULL;
        if (base->GetItemGuid(note, guid) && guid != GUID_NULL) {
            std::memcpy(entry, &guid, 16);
        } else {
            // A note the service does not know yet: its uid and "Note".
            for (int i = 0; i < 4; ++i)
                entry[i] = static_cast<BYTE>(note >> (8 * i));
            std::memcpy(entry + 8, "Note", 5);
        }
        entry += 16;
    }
    m_attic.WriteBlob16(key, CAttic::kNoteSubKey, entries.data(), static_cast<UINT>(notes.size()));
    return true;
}
