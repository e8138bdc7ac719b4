// The library as its callers use it: loaded with dlopen, driven through its
// C exports and EDITSTREAM records.
#include "platform/EditStream.h"
#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/RmpExtensionMap.h"
#include "qbink/ink/RmpWriter.h"
#include "qbink/io/Stream.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

struct Buffer {
    std::string bytes;
    size_t at = 0;
};

DWORD readCallback(DWORD_PTR cookie, unsigned char* buffer, LONG count, LONG* done)
{
    auto* b = reinterpret_cast<Buffer*>(cookie);
    const size_t n = std::min(size_t(count), b->bytes.size() - b->at);
    std::memcpy(buffer, b->bytes.data() + b->at, n);
    b->at += n;
    *done = LONG(n);
    return 0;
}

DWORD writeCallback(DWORD_PTR cookie, unsigned char* buffer, LONG count, LONG* done)
{
    reinterpret_cast<Buffer*>(cookie)->bytes.append(reinterpret_cast<char*>(buffer), size_t(count));
    *done = count;
    return 0;
}

EDITSTREAM reader(Buffer& b)
{
    return {reinterpret_cast<DWORD_PTR>(&b), 0, readCallback};
}

EDITSTREAM writer(Buffer& b)
{
    return {reinterpret_cast<DWORD_PTR>(&b), 0, writeCallback};
}

class QBFatInkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module = dlopen(QBFATINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(m_module) << dlerror();
    }
    void TearDown() override
    {
        if (m_module)
            dlclose(m_module);
    }
    template <typename Function>
    Function bind(const char* name)
    {
        auto* function = reinterpret_cast<Function>(dlsym(m_module, name));
        EXPECT_TRUE(function) << name;
        return function;
    }

    static std::string document(const char* kvtStore)
    {
        auto ink = kx::ink::InkData::create();
        kx::ink::InkMessage message;
        message.ink = ink.get();
        message.sizeHor = 2560;
        message.sizeVer = 3000;
        kx::ink::RmpExtensionMap extensions;
        if (kvtStore)
            extensions.append("KvtStore", kvtStore);
        kx::io::MemFile out;
        EXPECT_TRUE(kx::ink::RmpWriter(out, true).write(message, &extensions));
        return out.content();
    }

    void* m_module = nullptr;
};

using Create = void* (*)(EDITSTREAM*, int32_t, int32_t, int32_t*);
using GetAttach = int32_t (*)(void*, int32_t, EDITSTREAM*);
using GetRecoContent = int32_t (*)(void*, EDITSTREAM*);
using Delete = int32_t (*)(void*);

TEST_F(QBFatInkTest, ExporterThroughTheExports)
{
    const auto create = bind<Create>("QBInkHTMLExporterCreate");
    const auto attach = bind<GetAttach>("QBInkHTMLExporterGetAttach");
    const auto destroy = bind<Delete>("QBInkHTMLExporterDelete");
    Buffer in{document(nullptr)};
    EDITSTREAM input = reader(in);
    int32_t count = -1;
    void* exporter = create(&input, 0, 0, &count);
    ASSERT_TRUE(exporter);
    EXPECT_EQ(count, 10);
    Buffer png;
    EDITSTREAM output = writer(png);
    EXPECT_EQ(attach(exporter, 9, &output), 1);
    EXPECT_EQ(png.bytes.substr(1, 3), "PNG");
    EXPECT_EQ(attach(exporter, count, &output), 0);
    EXPECT_EQ(destroy(exporter), 1);
    EXPECT_EQ(destroy(nullptr), 0);
}

TEST_F(QBFatInkTest, RecognisedContentAsHtml)
{
    const auto create = bind<Create>("QBInkHTMLExporterCreate");
    const auto content = bind<GetRecoContent>("QBInkHTMLExporterGetRecoContent");
    const auto destroy = bind<Delete>("QBInkHTMLExporterDelete");
    struct Case {
        const char* store;
        std::u16string html;
    };
    const Case cases[] = {
        {nullptr, u""},
        {"<KvtStore>a<b><u>b</u></b><s>c</s><br/>d</KvtStore>", u"a<u><b>b</b></u><s>c</s><br>d"},
    };
    for (const auto& c : cases) {
        Buffer in{document(c.store)};
        EDITSTREAM input = reader(in);
        int32_t count = 0;
        void* exporter = create(&input, 0, 0, &count);
        ASSERT_TRUE(exporter);
        Buffer out;
        EDITSTREAM output = writer(out);
        EXPECT_EQ(content(exporter, &output), 1);
        std::u16string html;
        for (size_t i = 0; i + 1 < out.bytes.size(); i += 2)
            html += char16_t(uint8_t(out.bytes[i]) | uint8_t(out.bytes[i + 1]) << 8);
        EXPECT_EQ(html, c.html);
        destroy(exporter);
    }
}

TEST_F(QBFatInkTest, SmallExports)
{
    using Import = int32_t (*)(const char*, EDITSTREAM*, EDITSTREAM*);
    Buffer in{"whatever"}, out;
    EDITSTREAM input = reader(in), output = writer(out);
    EXPECT_EQ(bind<Import>("QBInkCtrlImport")("xyz", &input, &output), 0);
    EXPECT_TRUE(out.bytes.empty());

    struct Version {
        uint32_t size;
        const char* texts[4];
    } version{24, {}};
    using GetVersion = int32_t (*)(Version*, const void*);
    EXPECT_EQ(bind<GetVersion>("QBInkCtrlGetVersionA")(&version, nullptr), 0);
    version.size = sizeof(Version);
    EXPECT_EQ(bind<GetVersion>("QBInkCtrlGetVersionA")(&version, nullptr), 1);
    EXPECT_TRUE(version.texts[0]);
    EXPECT_FALSE(version.texts[1]);

    using ClassName = const char* (*)();
    EXPECT_EQ(bind<ClassName>("QBInkCtrlClassNameA")(), nullptr);

    struct Path {
        uint32_t size;
        int32_t kind;
        char folder[64];
    } path{sizeof(Path), 0, {}};
    char pattern[] = "/tmp/qbfatink-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    std::strcpy(path.folder, pattern);
    using Open = void* (*)(const Path*, int32_t*);
    int32_t error = 0;
    EXPECT_EQ(bind<Open>("QBInkRecoOpenA")(&path, &error), nullptr);
    EXPECT_EQ(error, 3);
    rmdir(pattern);

    using UpdateRequired = int32_t (*)(void*, const char16_t*);
    EXPECT_EQ(bind<UpdateRequired>("QBInkResultUpdateRequired")(nullptr, u""), 0);
    int handle = 0;
    EXPECT_EQ(bind<UpdateRequired>("QBInkResultUpdateRequired")(&handle, u"engineVersion=\"1.27.5\""), 1);
}

}  // namespace
