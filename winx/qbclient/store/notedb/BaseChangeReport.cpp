// The change report of another process: its bytes.

#include "qbclient/store/notedb/BaseChangeReport.h"

#include <algorithm>
#include <cstring>

namespace {

UINT ReadUInt(const BYTE* data)
{
    UINT value = 0;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

}  // namespace

bool BuildBaseChangeReport(const BaseChangeReport& report, CBuffer& payload)
{
    const UINT count = static_cast<UINT>(report.uids.size());
    payload.SetSize(0);
    return payload.Append(&report.kind, sizeof(UINT)) && payload.Append(&report.databaseGuid, sizeof(GUID)) &&
           payload.Append(&count, sizeof(UINT)) &&
           (count == 0 || payload.Append(report.uids.data(), count * sizeof(UINT)));
}

bool ParseBaseChangeReport(const BYTE* data, size_t size, BaseChangeReport& report)
{
    if (!data || size < kBaseChangeReportHeaderSize)
        return false;
    report.kind = ReadUInt(data);
    std::memcpy(&report.databaseGuid, data + 4, sizeof(GUID));
    const size_t room = (size - kBaseChangeReportHeaderSize) / sizeof(UINT);
    const size_t count = std::min<size_t>(ReadUInt(data + 20), room);
    report.uids.clear();
    report.uids.reserve(count);
    for (size_t index = 0; index < count; ++index)
        report.uids.push_back(ReadUInt(data + kBaseChangeReportHeaderSize + index * sizeof(UINT)));
    return true;
}
