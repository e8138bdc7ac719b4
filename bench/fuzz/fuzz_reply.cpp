// Fuzz target of the decoding of Orbis service replies.
//
// The first input byte picks a call (or a batch of calls), the rest is the
// reply stream the client reads, through the same protocol stack as a real
// connection: the reply checks over the bounded binary protocol. Protocol,
// transport and application exceptions are the expected ways to fail; a
// crash, a sanitizer report, an allocation beyond the fuzzer's limit or any
// other exception is a finding.

#include "qbclient/api/wire/RemainingInput.h"
#include "qbclient/api/wire/ReplyCheckProtocol.h"
#include "qbclient/api/orbis/MessageStore.h"
#include "qbclient/api/orbis/NoteStore.h"
#include "qbclient/api/orbis/UserStore.h"
#include "qbclient/api/orbis/Utility.h"

#include <thrift/Thrift.h>
#include <thrift/transport/TVirtualTransport.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillbox::orbis;

// Requests go nowhere; replies come from the fuzzer's bytes.
class CReplyInput : public apache::thrift::transport::TVirtualTransport<CReplyInput>, public IRemainingInput {
public:
    CReplyInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool isOpen() const override { return true; }
    uint32_t read(uint8_t* buffer, uint32_t length)
    {
        const size_t count = std::min<size_t>(length, m_size - m_offset);
        std::copy_n(m_data + m_offset, count, buffer);
        m_offset += count;
        return static_cast<uint32_t>(count);
    }
    void write(const uint8_t*, uint32_t) {}
    void flush() override {}
    uint64_t RemainingInputBytes() const override { return m_size - m_offset; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

template <class Call>
void Expecting(Call call)
{
    try {
        call();
    } catch (const apache::thrift::TException&) {
        // A refused reply: what the decoding must do with bad input.
    }
}

void Decode(uint8_t choice, const std::shared_ptr<CReplyInput>& input)
{
    const auto protocol = CreateOrbisClientProtocol(input);
    NoteStoreClient noteStore(protocol);
    switch (choice % 8) {
    case 0: {
        SyncChunk chunk;
        Expecting([&] { noteStore.getFilteredSyncChunk(chunk, "T", 0, 250, SyncChunkFilter()); });
        break;
    }
    case 1: {
        NotesMetadataList list;
        Expecting([&] { noteStore.findNotesMetadata(list, "T", NoteFilter(), 0, 250, NotesMetadataResultSpec()); });
        break;
    }
    case 2: {
        // A batch: every reply is read whatever became of the one before.
        for (int i = 0; i < 3; ++i) {
            noteStore.send_getNoteContent("T", "n");
        }
        for (int i = 0; i < 3; ++i) {
            std::string content;
            Expecting([&] { noteStore.recv_getNoteContent(content); });
        }
        break;
    }
    case 3: {
        std::map<std::string, NoteLockStatus> viewers;
        Expecting([&] { noteStore.getViewersForNotes(viewers, "T", {"n"}); });
        break;
    }
    case 4: {
        Note note;
        Expecting([&] { noteStore.getNoteWithResultSpec(note, "T", "n", NoteResultSpec()); });
        break;
    }
    case 5: {
        UserStoreClient userStore(protocol);
        AuthenticationResult result;
        Expecting([&] { userStore.authenticateLongSessionV2(result, AuthenticationParameters()); });
        break;
    }
    case 6: {
        MessageStoreClient messageStore(protocol);
        MessageSyncChunk chunk;
        Expecting([&] { messageStore.getMessageSyncChunk(chunk, "T", MessageSyncFilter()); });
        break;
    }
    default: {
        UtilityClient utility(protocol);
        std::vector<GetWorkspaceResponse> workspaces;
        Expecting([&] {
            utility.listWorkspacesWithResultSpec(workspaces, "T", GetWorkspaceResponseSpec(), WorkspaceFilter());
        });
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    Decode(data[0], std::make_shared<CReplyInput>(data + 1, size - 1));
    return 0;
}
