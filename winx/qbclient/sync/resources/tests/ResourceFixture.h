#pragma once
// A note database in the test's home and the stand-in service with the
// account, for the resource retrieval and repair: notes with service GUIDs,
// resources on the service, and the sync and application logs collected.

#include "qbclient/api/tests/StandInFixture.h"
#include "qbclient/store/tests/AttrTablesFixture.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/text/TextFormat.h"

#include "testing/RecordingLogger.h"

#include <string>

namespace resourcetest {

inline std::string Md5Bytes(const std::string& body)
{
    CMd5 md5;
    md5.Compute(body.data(), body.size());
    return std::string(reinterpret_cast<const char*>(md5.GetDigest()), CMd5::kDigestSize);
}

inline std::string Hex(const std::string& bytes)
{
    return BytesToHex(bytes.data(), static_cast<UINT>(bytes.size())).ToUtf8();
}

class CResourceTest : public attrtest::CAttrTablesTest {
protected:
    static constexpr const char* kNoteGuid = "0b1e7c2a-0000-4000-8000-000000000001";

    void SetUp() override
    {
        CAttrTablesTest::SetUp();
        ASSERT_TRUE(service.Start());
        coralink::testing::StandInUser alice;
        alice.id = 1;
        alice.username = "alice";
        alice.shardId = "s1";
        alice.authToken = standin_test::kAccountToken;
        service.AddUser(alice);
        qbsync::SyncContext().SetHost(service.Host() + ":" + std::to_string(service.Port()));
        qbsync::SetAuthTokenProvider(provider);
    }
    void TearDown() override
    {
        qbsync::SetAuthTokenProvider(nullptr);
        service.Stop();
        CAttrTablesTest::TearDown();
    }

    UINT NewNote(const char* guid = kNoteGuid, const char16_t* content = nullptr)
    {
        const GUID id = ParseGuid(std::string(guid));
        return Create([&](CTran& t) { return m_base.CreateNote(t, u"note", &id, 0); },
                      [&](CTran&, CItem& note) {
                          if (content) {
                              ASSERT_TRUE(m_base.SetNoteContent(&note, content));
                          }
                      });
    }

    // A resource of the note on the service; its data hash.
    std::string ServiceResource(const std::string& resourceGuid, const std::string& body, const std::string& mime,
                                const char* noteGuid = kNoteGuid)
    {
        quillbox::orbis::Resource resource;
        resource.__set_guid(resourceGuid);
        resource.__set_noteGuid(noteGuid);
        resource.__set_mime(mime);
        quillbox::orbis::Data data;
        data.__set_body(body);
        data.__set_size(static_cast<int32_t>(body.size()));
        data.__set_bodyHash(Md5Bytes(body));
        resource.__set_data(data);
        resource.__set_width(640);
        quillbox::orbis::ResourceAttributes attributes;
        attributes.__set_fileName("picture.png");
        resource.__set_attributes(attributes);
        service.AddResource(resource);
        return data.bodyHash;
    }

    coralink::testing::CStandInService service;
    std::shared_ptr<standin_test::CFixedTokenProvider> provider = std::make_shared<standin_test::CFixedTokenProvider>();
    standin_test::CSyncLogLines syncLog;
    coralink::testing::CRecordingLogger appLog;
};

}  // namespace resourcetest
