#pragma once
// One notification of the notification centre as the channel receives it: a
// JSON text {"id":..., "type":..., "data":{...}}. "url" and "customData"
// come from the network: whoever opens or hands them on must allow only the
// schemes it expects (https, the program's own links) first.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct MyMessageItem {
    CString id;
    std::int32_t notifyType = -1;
    std::int32_t msgType = -1;
    std::int32_t clientActionType = -1;
    UINT receiverId = 0;
    UINT senderId = 0;
    CString title;
    CString content;
    std::int64_t time = -1;
    std::int32_t agree = -1;
    CString guid;
    CString shard;
    CString customData;
    std::int32_t read = 0;
    CString timeText;
    std::vector<CString> dataKeys;
    CString url;
};

// Reads a received text into `item`: false (the item untouched) when it is
// not a JSON object with a "data" object. A member that is missing or of
// another type keeps the item's default; `dataKeys` lists the members of
// "data" in key order.
bool ParseMyMessageItem(const std::string& text, MyMessageItem& item);
