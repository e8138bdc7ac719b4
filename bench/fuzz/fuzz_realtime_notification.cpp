// The messaging push channel's decoder of a received frame: any bytes give
// a notification or a refusal, never a read beyond the frame.

#include "qbclient/sync/realtime/WebSocketConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quillbox::orbis::RealTimeNotification notification;
    qbsync::CMessagingChannelProtocol::ParseRealTimeNotification(data, size, notification);
    return 0;
}
