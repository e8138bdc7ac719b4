#include "qbclient/sync/offline/SelectiveSyncSettings.h"

#include "qbclient/app/base/program/AccountContext.h"
#include "qbclient/core/json/JSONValue.h"

#include <array>

namespace qbsync {

namespace {

constexpr std::array<UINT, 4> kLimitTable = {0, 50, 100, 200};
constexpr ULONGLONG kMegabyte = 1048576;

bool ReadBool(const char16_t* key)
{
    IAccountContext* context = GetAccountContext();
    if (!context)
        return false;
    CCriticalSectionScope scope(context->GetLock());
    const CJSONObject* settings = GetIncompleteSyncSettings();
    bool value = false;
    return settings && settings->GetBool(key, value) && value;
}

}  // namespace

CJSONObject* GetIncompleteSyncSettings()
{
    IAccountContext* context = GetAccountContext();
    return context ? context->GetContextValue(kIncompleteSyncSection, true) : nullptr;
}

UINT GetAutoDownloadLimit()
{
    IAccountContext* context = GetAccountContext();
    if (!context)
        return 0;
    CCriticalSectionScope scope(context->GetLock());
    const CJSONObject* settings = GetIncompleteSyncSettings();
    UINT limit = 0;
    if (!settings || !settings->GetUInt(kAutoDownloadLimitKey, limit))
        return 0;
    return limit;
}

int GetAutoDownloadLimitIndex()
{
    IAccountContext* context = GetAccountContext();
    if (!context)
        return -1;
    CCriticalSectionScope scope(context->GetLock());
    const CJSONObject* settings = GetIncompleteSyncSettings();
    if (!settings || !settings->GetValue(kAutoDownloadLimitKey))
        return -1;
    UINT limit = 0;
    settings->GetUInt(kAutoDownloadLimitKey, limit);
    for (size_t i = 0; i < kLimitTable.size(); ++i) {
        if (kLimitTable[i] == limit)
            return static_cast<int>(i);
    }
    return static_cast<int>(kLimitTable.size());
}

UINT GetAutoDownloadLimitByIndex(int index)
{
    return index >= 0 && index < static_cast<int>(kLimitTable.size()) ? kLimitTable[static_cast<size_t>(index)] : 0;
}

bool SetAutoDownloadLimitIndex(int index)
{
    if (index < 0)
        return true;
    IAccountContext* context = GetAccountContext();
    if (!context)
        return false;
    CCriticalSectionScope scope(context->GetLock());
    CJSONObject* settings = GetIncompleteSyncSettings();
    if (!settings)
        return false;
    if (index < static_cast<int>(kLimitTable.size()))
        settings->SetUInt(kAutoDownloadLimitKey, kLimitTable[static_cast<size_t>(index)]);
    return true;
}

ULONGLONG AutoDownloadLimitBytes(UINT limitMb)
{
    UINT clamped = 0;
    for (const UINT value : kLimitTable) {
        if (value <= limitMb)
            clamped = value;
    }
    return clamped * kMegabyte;
}

ULONGLONG GetAutoDownloadLimitBytes()
{
    return AutoDownloadLimitBytes(GetAutoDownloadLimit());
}

bool IsFullSyncEnabled()
{
    return ReadBool(kEnableFullSyncKey);
}

void SetFullSyncEnabled(bool enabled)
{
    IAccountContext* context = GetAccountContext();
    if (!context)
        return;
    CCriticalSectionScope scope(context->GetLock());
    if (CJSONObject* settings = GetIncompleteSyncSettings())
        settings->SetBool(kEnableFullSyncKey, enabled);
}

bool IsFullSyncMyWork()
{
    return ReadBool(kFullSyncMyWorkKey);
}

bool IsFullSyncTeamShared()
{
    return ReadBool(kFullSyncTeamSharedKey);
}

}  // namespace qbsync
