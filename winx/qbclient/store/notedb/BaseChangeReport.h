#pragma once
// The change report that another process writing the same database file
// sends to the main program (WM_COPYDATA of kind QBCD_REPORTBASECHANGES).
// All fields little-endian:
//   0   4        report kind, 1 to 42 (created, updated, deleted of 14 kinds)
//   4   16       the database's identity GUID
//   20  4        count of uids
//   24  4*count  uids

#include "qbclient/core/buffers/Buffer.h"

#include "platform/Com.h"
#include "platform/Types.h"

#include <cstddef>
#include <vector>

inline constexpr UINT kBaseChangeReportHeaderSize = 24;
inline constexpr UINT kBaseChangeReportFirstKind = 1;
inline constexpr UINT kBaseChangeReportLastKind = 42;

struct BaseChangeReport {
    UINT kind = 0;
    GUID databaseGuid = GUID_NULL;
    std::vector<UINT> uids;
};

// The payload of a report; false when it cannot be made (no memory).
bool BuildBaseChangeReport(const BaseChangeReport& report, CBuffer& payload);

// Reads a payload. False for one shorter than the header. Whatever the count
// says, no more uids are read than the bytes after the header hold.
bool ParseBaseChangeReport(const BYTE* data, size_t size, BaseChangeReport& report);
