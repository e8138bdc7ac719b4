#include "qbink/kvt/KvtClient.h"

#include "qbink/ink/FilterEngine.h"
#include "qbink/ink/PointConsumer.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace kx::kvt {

namespace {

std::mutex& loaderLock()
{
    static std::mutex lock;
    return lock;
}

// Whether code may be loaded from the folder: absolute, a directory owned
// by the user or root, writable by neither group nor others.
bool trustedFolder(const std::filesystem::path& folder)
{
    if (!folder.is_absolute())
        return false;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != getuid() && info.st_uid != 0)
        return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

template <typename Function>
bool bind(void* module, Function& function, const char* name)
{
    function = reinterpret_cast<Function>(dlsym(module, name));
    return function != nullptr;
}

}  // namespace

// ---- the library --------------------------------------------------------

int32_t OpenKvt(const std::filesystem::path& folder, Kvt** out)
{
    if (!out)
        return 1;
    *out = nullptr;
    Kvt* kvt = nullptr;
    int32_t code = 0;
    {
        const std::lock_guard guard(loaderLock());
        kvt = new (std::nothrow) Kvt;
        if (!kvt)
            return 2;
        code = kvt->Bind(folder);
    }
    if (code != 0) {
        kvt->Release();  // closes what was made; takes the loader lock itself
        return code;
    }
    *out = kvt;
    return 0;
}

int32_t Kvt::Bind(const std::filesystem::path& folder)
{
    if (!trustedFolder(folder))
        return 1;
    m_module = dlopen((folder / KVT_LIBRARY_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module)
        return 1;
    KvtEntryPoints& e = m_entry;
    const bool complete = bind(m_module, e.createContext, "KVT_CreateContext") &&
                          bind(m_module, e.closeContext, "KVT_CloseContext") &&
                          bind(m_module, e.openSession, "KVT_OpenSession") &&
                          bind(m_module, e.closeSession, "KVT_CloseSession") &&
                          bind(m_module, e.getVersionId, "KVT_GetVersionId") &&
                          bind(m_module, e.recognize, "KVT_Recognize") && bind(m_module, e.addStroke, "KVT_AddStroke") &&
                          bind(m_module, e.setExtraSessionParameters, "KVT_SetExtraSessionParameters");
    if (!complete) {
        dlclose(m_module);
        m_module = nullptr;
        m_entry = {};
        return 1;
    }
    return e.createContext(&m_context);
}

Kvt::~Kvt()
{
    const std::lock_guard guard(loaderLock());
    if (m_context && m_entry.closeContext)
        m_entry.closeContext(m_context);
    if (m_module)
        dlclose(m_module);
}

int32_t Kvt::Release()
{
    const int32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

int32_t Kvt::GetVersionId(int32_t kind, char* out)
{
    return m_entry.getVersionId(m_context, kind, out);
}

int32_t Kvt::OpenSession(IKvtSession** out, int32_t flags)
{
    *out = nullptr;
    auto* session = new (std::nothrow) KvtSession(*this);
    if (!session)
        return 2;
    int32_t code;
    {
        const std::lock_guard guard(m_lock);
        code = m_entry.openSession(m_context, &session->handle, uint32_t(flags));
    }
    if (code != 0) {
        session->handle = nullptr;
        session->Release();
        return code;
    }
    *out = session;
    return 0;
}

// ---- sessions -----------------------------------------------------------

KvtSession::~KvtSession()
{
    if (handle)
        m_owner.entry().closeSession(handle);
    m_owner.Release();
}

int32_t KvtSession::Release()
{
    const int32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

int32_t KvtSession::Recognize(const char** answer)
{
    return m_owner.entry().recognize(handle, answer);
}

int32_t KvtSession::AddStroke(const KVT_STROKE* stroke)
{
    return m_owner.entry().addStroke(handle, stroke);
}

int32_t KvtSession::SetExtraSessionParameters(int32_t what, intptr_t a, intptr_t b)
{
    return m_owner.entry().setExtraSessionParameters(handle, what, a, b);
}

// ---- the holder ---------------------------------------------------------

namespace {

// Gathers what a filter engine draws, in ink units.
class PointGatherer final : public ink::PointConsumer {
public:
    PointGatherer(std::vector<KVT_POINT>& points, int fractionBits) : m_points(points), m_shift(fractionBits) {}
    void putFirstPoint(const ink::InkPoint& p) override { m_points.push_back({p.x >> m_shift, p.y >> m_shift}); }
    void putNextPoint(const ink::InkPoint& p) override { m_points.push_back({p.x >> m_shift, p.y >> m_shift}); }
    void finalizeStroke() override {}
    bool setRollbackPoint() override { return false; }
    bool doRollback() override { return false; }
    bool doRollbackAll() override { return false; }

private:
    std::vector<KVT_POINT>& m_points;
    int m_shift;
};

}  // namespace

void KvtSessionHolder::Close()
{
    if (m_session)
        m_session->Release();
    m_session = nullptr;
}

bool KvtSessionHolder::Open(IKvt* kvt, int32_t flags)
{
    Close();
    if (!kvt)
        return false;
    return kvt->OpenSession(&m_session, flags) == 0;
}

bool KvtSessionHolder::SetScale(int32_t scale)
{
    if (!m_session || scale <= 0 || scale > INT32_MAX / 16)
        return false;
    m_scaleValue = scale * 16;
    return m_session->SetExtraSessionParameters(KVT_PARAMETER_SCALE, reinterpret_cast<intptr_t>(&m_scaleValue), 0) == 0;
}

namespace {

int32_t progressTrampoline(KVT_PROGRESS* progress)
{
    auto* pair = reinterpret_cast<CallbackPair*>(progress->userData);
    return pair->callback(pair, progress->done, progress->total, pair->userData);
}

}  // namespace

bool KvtSessionHolder::SetCallback(CallbackPair* pair)
{
    if (!m_session || !pair || !pair->callback)
        return false;
    return m_session->SetExtraSessionParameters(KVT_PARAMETER_PROGRESS, reinterpret_cast<intptr_t>(&progressTrampoline),
                                                reinterpret_cast<intptr_t>(pair)) == 0;
}

bool KvtSessionHolder::Submit(const ink::InkData& ink, int32_t index, const std::vector<KVT_POINT>& points)
{
    if (!m_session || points.empty())
        return false;
    const ink::InkStroke& stroke = ink.stroke(index);
    const bool validPen = stroke.pen >= 0 && stroke.pen < ink.penCount();
    const ink::InkPen pen = validPen ? ink.pen(stroke.pen) : ink::InkPen{};
    int32_t kind = 0;
    if (pen.flags & ink::PenFlag::Shape)
        kind = (stroke.flags & ink::StrokeFlag::ProvisionalShape) ? 1 : 33;
    const KVT_STROKE record{index, int32_t(points.size()), pen.width, pen.colour, int32_t(pen.type), kind, 0,
                            points.data()};
    return m_session->AddStroke(&record) == 0;
}

bool KvtSessionHolder::AddPoints(int32_t id, const std::vector<KVT_POINT>& points)
{
    if (!m_session || points.empty())
        return false;
    const KVT_STROKE record{id, int32_t(points.size()), 0, 0, ink::BrushType::Pencil, 0, 0, points.data()};
    return m_session->AddStroke(&record) == 0;
}

bool KvtSessionHolder::AddStroke(const ink::InkData& ink, int32_t index)
{
    if (index < 0 || index >= ink.strokeCount())
        return false;
    m_points.clear();
    for (const ink::InkPoint& p : ink::InkData::points(ink.stroke(index)))
        m_points.push_back({p.x, p.y});
    return Submit(ink, index, m_points);
}

const char* KvtSessionHolder::RecognizeAll(const ink::InkData& ink, int32_t options, uint32_t value, uint32_t mask)
{
    if (!m_session)
        return nullptr;
    ink::TrivialFilterEngine engine;
    PointGatherer normal(m_points, 0);
    PointGatherer fine(m_points, 8);
    engine.outputs = {&normal, &normal, &fine, &fine};
    for (int32_t i = 0; i < ink.strokeCount(); ++i) {
        const ink::InkStroke& stroke = ink.stroke(i);
        if ((stroke.flags & mask) != value)
            continue;
        m_points.clear();
        engine.restoreStroke(stroke);
        if (!Submit(ink, i, m_points))
            return nullptr;
    }
    return Recognize(options & 1);
}

const char* KvtSessionHolder::Recognize(bool mode)
{
    if (!m_session)
        return nullptr;
    static const int32_t kOn = 1;
    m_session->SetExtraSessionParameters(KVT_PARAMETER_SHAPE_UNITS, mode ? reinterpret_cast<intptr_t>(&kOn) : 0, 0);
    const char* answer = nullptr;
    if (m_session->Recognize(&answer) != 0)
        return nullptr;
    return answer;
}

}  // namespace kx::kvt

#include "qbink/ink/InkMessage.h"
#include "qbink/ink/RmpExtensionMap.h"
#include "qbink/ink/RmpReader.h"
#include "qbink/ink/RmpWriter.h"
#include "qbink/io/Stream.h"
#include "qbink/kvt/KvtAnswer.h"
#include "qbink/kvt/RecoIndex.h"

namespace kx::kvt {

std::unique_ptr<KvtRecognizer> KvtRecognizer::Open(const std::filesystem::path& folder, bool service, int32_t& code)
{
    Kvt* kvt = nullptr;
    code = OpenKvt(folder, &kvt);
    if (code != 0)
        return nullptr;
    return std::unique_ptr<KvtRecognizer>(new KvtRecognizer(kvt, service));
}

KvtRecognizer::~KvtRecognizer()
{
    m_holder.Close();  // sessions go before the library
    m_kvt->Release();
}

std::optional<std::string> KvtRecognizer::Recognize(std::string_view document, bool asIndex, int32_t& result,
                                                    intptr_t userData, RecognitionCallback callback)
{
    auto ink = ink::InkData::create();
    if (!ink) {
        result = RecognitionResult::Unreadable;
        return std::nullopt;
    }
    ink::InkMessage message;
    message.ink = ink.get();
    ink::RmpExtensionMap extensions;
    io::MemReader in(document);
    if (!ink::RmpReader(in, true).read(message, &extensions)) {
        result = RecognitionResult::Unreadable;
        return std::nullopt;
    }
    if (ink->strokeCount() == 0) {
        result = 0;
        return std::nullopt;
    }
    if (!m_holder.Open(m_kvt, 0))
        return std::nullopt;
    if (userData != 0) {
        m_callback = {callback, userData};
        m_holder.SetCallback(&m_callback);
    }
    m_holder.SetScale(std::max(1, message.sizeHor / 640));
    const char* answer = m_holder.RecognizeAll(*ink, 0, 0, ink::StrokeFlag::Hidden);
    if (!answer) {
        result = RecognitionResult::NoAnswer;
        return std::nullopt;
    }
    extensions.erase("KVT_RESULT");
    extensions.erase("SearchedWords");
    extensions.append("KVT_RESULT", answer);

    if (!asIndex) {
        io::MemFile out;
        if (!ink::RmpWriter(out, true).write(message, &extensions))
            return std::nullopt;
        return out.content();
    }
    const std::string* stored = extensions.get("KVT_RESULT");
    if (!stored || stored->size() <= 11)
        return std::nullopt;
    WordsStore store;
    WordsStoreAnswer words{&store, {}};
    WordsStoreAnswerBuilder builder(words);
    (void)KvtAnswerParser(&builder).parse(*stored);
    RecoIndexHeader header;
    header.objectId = u"0";
    header.serviceRecognition = m_service;
    header.major = 1;
    header.minor = 28;
    header.language = u"en";
    header.pageSize = {{message.sizeHor, message.sizeVer}};
    const std::u16string index = CRecoIndexGenerator(store).Generate(header);
    std::string bytes;
    for (const char16_t c : index) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

}  // namespace kx::kvt
