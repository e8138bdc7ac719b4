#include "qbclient/sync/download/SyncChunkCache.h"

#include "qbclient/api/wire/BoundedBinaryProtocol.h"
#include "qbclient/api/wire/FileTransport.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncLog.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <limits>
#include <memory>
#include <string>

namespace qbsync {

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TBufferedTransport;
using apache::thrift::transport::TMemoryBuffer;
using quillbox::orbis::SyncChunk;
using quillbox::orbis::SyncState;

CString CSyncChunkCache::GetFilePath() const
{
    return m_pBase->GetDatabasePath() + m_suffix;
}

bool CSyncChunkCache::Load(SyncState& state, CSyncChunkList& chunks) const
{
    CFile file;
    if (!file.Open(GetFilePath(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING))
        return false;
    ULONGLONG size = 0;
    if (!file.GetSize64(size) || size < kMinimumFileSize || size > std::numeric_limits<uint32_t>::max())
        return false;
    try {
        // One sequential read of the whole file; the bounded protocol then
        // knows exactly how many bytes each length may claim.
        std::string bytes(static_cast<size_t>(size), '\0');
        Orbis::TFileTransport transport(&file);
        transport.readAll(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(size));
        auto buffer = std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(bytes.data()),
                                                      static_cast<uint32_t>(size), TMemoryBuffer::OBSERVE);
        CBoundedBinaryProtocol protocol(buffer);
        state.read(&protocol);
        while (buffer->available_read() > 0) {
            SyncChunk chunk;
            if (chunk.read(&protocol) == 0)
                break;
            chunks.push_back(std::move(chunk));
        }
    } catch (const std::exception&) {
        chunks.clear();
        state = SyncState();
        return false;
    }
    SyncLogInfo(u"* loaded %d sync chunks, updateCount=%d", static_cast<int>(chunks.size()), state.updateCount);
    return !chunks.empty();
}

bool CSyncChunkCache::Save(const SyncState& state, const CSyncChunkList& chunks) const
{
    const CString path = GetFilePath();
    const CString temporary = path + u".tmp";
    CFile file;
    if (!file.Open(temporary, GENERIC_WRITE, 0, CREATE_ALWAYS))
        return false;
    try {
        auto transport = std::make_shared<TBufferedTransport>(std::make_shared<Orbis::TFileTransport>(&file));
        TBinaryProtocol protocol(transport);
        state.write(&protocol);
        for (const SyncChunk& chunk : chunks)
            chunk.write(&protocol);
        transport->flush();
        if (!file.Flush())
            throw std::runtime_error("flush");
        file.Close();
        if (!MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING))
            throw std::runtime_error("rename");
    } catch (const std::exception&) {
        file.Close();
        DeleteFilePath(temporary);
        return false;
    }
    SyncLogInfo(u"* saved %d sync chunks, updateCount=%d", static_cast<int>(chunks.size()), state.updateCount);
    return true;
}

bool CSyncChunkCache::Delete() const
{
    return DeleteFilePath(GetFilePath());
}

}  // namespace qbsync
