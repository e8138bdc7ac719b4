// The library as its callers use it: loaded with dlopen, driven through its
// C exports and EDITSTREAM records.
#include "platform/EditStream.h"
#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/RmpExtensionMap.h"
#include "qbink/ink/RmpWriter.h"
#include "qbink/io/Stream.h"
#include "testing/fakes/KvtFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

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

std::vector<intptr_t> seenUserData;

int32_t progress(void*, int32_t, int32_t, intptr_t userData)
{
    seenUserData.push_back(userData);
    return 0;
}

TEST_F(QBFatInkTest, RecognitionThroughTheExports)
{
    const coralink::testing::KvtFolder folder({KVT_LIBRARY, VELLSHAPE2_LIBRARY, VELLSCRIPT_FULL, "lexicon"});
    struct Path {
        uint32_t size;
        int32_t kind;
        char folder[256];
    } path{sizeof(Path), 1, {}};
    std::strncpy(path.folder, folder.Path().c_str(), sizeof path.folder - 1);
    using Open = void* (*)(const Path*, int32_t*);
    using Recognize = int32_t (*)(void*, EDITSTREAM*, EDITSTREAM*, intptr_t, void*, int32_t*);
    using Close = int32_t (*)(void*);
    int32_t error = 0;
    void* recognizer = bind<Open>("QBInkRecoOpenA")(&path, &error);
    ASSERT_TRUE(recognizer);

    auto ink = kx::ink::InkData::create();
    const int32_t pen = ink->appendPen({kx::ink::BrushType::Pencil, 8, 0, 0});
    ink->beginStroke(pen, 100, 100, 255);
    for (int32_t i = 1; i < 30; ++i)
        ink->addPoint(100 + 10 * i, 100 + (i % 4) * 5, 255);
    kx::ink::InkMessage message;
    message.ink = ink.get();
    message.sizeHor = 2560;
    message.sizeVer = 1000;
    kx::io::MemFile document;
    ASSERT_TRUE(kx::ink::RmpWriter(document, true).write(message, nullptr));

    for (const intptr_t userData : {intptr_t(0), intptr_t(42)}) {
        Buffer in{document.content()}, out;
        EDITSTREAM input = reader(in), output = writer(out);
        int32_t result = -1;
        seenUserData.clear();
        EXPECT_EQ(bind<Recognize>("QBInkRecognizeText")(recognizer, &input, &output, userData,
                                                        reinterpret_cast<void*>(&progress), &result),
                  1);
        EXPECT_NE(out.bytes.find(std::string("s\0e\0r\0v\0i\0c\0e\0", 14)), std::string::npos);
        for (const intptr_t seen : seenUserData)
            EXPECT_EQ(seen, userData);
        // No user value: no callback is registered.
        EXPECT_EQ(seenUserData.empty(), userData == 0);
    }
    EXPECT_EQ(bind<Close>("QBInkRecoClose")(recognizer), 1);
    EXPECT_EQ(bind<Close>("QBInkRecoClose")(nullptr), 1);
}

}  // namespace
