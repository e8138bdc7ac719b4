// The notification centre's parser of a received text.

#include "qbclient/messaging/MyMessageItem.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MyMessageItem item;
    ParseMyMessageItem(std::string(reinterpret_cast<const char*>(data), size), item);
    return 0;
}
