// The eight exports of the recognition library.

#include "Context.h"
#include "ShapeSession.h"
#include "qbink/include/KvtApi.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <set>

namespace kvt {

namespace {

// The text in code page 1252: 0x99 is the trademark sign.
constexpr char kVersionText[] = "KVT\x99 Scrivlet v.2.1.34";
// Selector 2 values below this are the scale itself, others its address.
constexpr intptr_t kScaleAddressThreshold = 666;
constexpr int32_t kMaxPointCount = 1000000;
constexpr size_t kEngineInfoSize = 256;

// Sessions that are open, so a stale handle is refused rather than used.
class LiveSessions {
public:
    static LiveSessions& Instance()
    {
        static LiveSessions sessions;
        return sessions;
    }
    bool Add(const CKVTSession* session)
    {
        const std::lock_guard lock(mutex_);
        try {
            return sessions_.insert(session).second;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    void Remove(const CKVTSession* session)
    {
        const std::lock_guard lock(mutex_);
        sessions_.erase(session);
    }
    bool Contains(const CKVTSession* session)
    {
        const std::lock_guard lock(mutex_);
        return sessions_.count(session) != 0;
    }

private:
    std::mutex mutex_;
    std::set<const CKVTSession*> sessions_;
};

CKVTSession* SessionOf(KVT_SESSION handle)
{
    return reinterpret_cast<CKVTSession*>(handle);
}

// The folder this library was loaded from, with its trailing slash.
std::string OwnFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KVT_CreateContext), &info) == 0 || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved))
        return {};
    return FolderOf(resolved);
}

std::unique_ptr<CKVTSession> MakeSession(uint32_t flags)
{
    if (flags & (KVT_SESSION_SHAPES | KVT_SESSION_SHAPES_UNITS))
        return std::unique_ptr<CKVTSession>(new (std::nothrow) CShaperSession);
    if (flags & KVT_SESSION_TEXT_ONLY)
        return std::unique_ptr<CKVTSession>(new (std::nothrow) CVellScriptSession);
    return std::unique_ptr<CKVTSession>(new (std::nothrow) CKVTSession);
}

int32_t StartSession(CKVTSession& session, uint32_t flags)
{
    if (flags & KVT_SESSION_SHAPES_UNITS)
        return session.Start(flags | KVT_SESSION_SHAPE_UNITS_OPTION);
    if (flags & KVT_SESSION_SHAPES)
        return session.Start(flags);
    if (flags & KVT_SESSION_TEXT_ONLY) {
        // The text-only session is started with 1 and keeps the caller's flags.
        const int32_t result = session.Start(1);
        session.SetFlags(flags);
        return result;
    }
    return session.Start(flags);
}

}  // namespace

}  // namespace kvt

using namespace kvt;

extern "C" {

__attribute__((visibility("default"))) int32_t KVT_CreateContext(KVT_CONTEXT* result)
{
    if (!result)
        return KVT_ERROR_ARGUMENT;
    std::unique_ptr<KvtContext> context(new (std::nothrow) KvtContext);
    if (!context)
        return KVT_ERROR_MEMORY;
    int32_t code = KVT_OK;
    try {
        // Engines are loaded by absolute path from this library's folder;
        // the process's current directory is left alone.
        const std::string folder = OwnFolder();
        if (!folder.empty()) {
            if (context->text.LoadTextEngine(folder + KVT_TEXT_ENGINE_FILE) && context->text.HasLexiconEntry() &&
                !context->text.LoadLexiconData(folder + KVT_LEXICON_FILE))
                code = KVT_ERROR_ENGINE;
            context->shapes.LoadShapeLibrary(folder + KVT_SHAPE_LIBRARY_FILE);
        }
    } catch (const std::bad_alloc&) {
        return KVT_ERROR_MEMORY;
    }
    *result = context.release();
    return code;
}

__attribute__((visibility("default"))) int32_t KVT_CloseContext(KVT_CONTEXT context)
{
    if (!context)
        return KVT_ERROR_ARGUMENT;
    for (CKVTSession* session : context->sessions)
        LiveSessions::Instance().Remove(session);
    delete context;
    return KVT_OK;
}

__attribute__((visibility("default"))) int32_t KVT_OpenSession(KVT_CONTEXT context, KVT_SESSION* result,
                                                               uint32_t flags)
{
    if (!context || !result)
        return KVT_ERROR_ARGUMENT;
    const uint32_t effective = EffectiveSessionFlags(flags);
    const bool shapeSession = effective & (KVT_SESSION_SHAPES | KVT_SESSION_SHAPES_UNITS);
    if (((effective & KVT_SESSION_NEEDS_TEXT) && !context->text.Ready()) ||
        ((effective & KVT_SESSION_NEEDS_SHAPES) && !context->shapes.Ready()) ||
        (shapeSession && !context->shapes.Ready()))
        return KVT_ERROR_ENGINE;
    std::unique_ptr<CKVTSession> session = MakeSession(effective);
    if (!session)
        return KVT_ERROR_MEMORY;
    session->Bind(context, &context->text, &context->shapes);
    if (StartSession(*session, effective) != 0)
        return KVT_ERROR_ARGUMENT;
    if (!context->sessions.Append(session.get()))
        return KVT_ERROR_MEMORY;
    if (!LiveSessions::Instance().Add(session.get())) {
        context->sessions.RemoveAt(context->sessions.Count() - 1);
        return KVT_ERROR_MEMORY;
    }
    *result = reinterpret_cast<KVT_SESSION>(session.release());
    return KVT_OK;
}

__attribute__((visibility("default"))) int32_t KVT_CloseSession(KVT_SESSION handle)
{
    CKVTSession* session = SessionOf(handle);
    if (!session || !LiveSessions::Instance().Contains(session) || !session->Context())
        return KVT_ERROR_ARGUMENT;
    auto& sessions = session->Context()->sessions;
    for (int32_t i = 0; i < sessions.Count(); ++i) {
        if (sessions[i] != session)
            continue;
        sessions.RemoveAt(i);
        LiveSessions::Instance().Remove(session);
        delete session;
        return KVT_OK;
    }
    return KVT_ERROR_ARGUMENT;
}

__attribute__((visibility("default"))) int32_t KVT_AddStroke(KVT_SESSION handle, const KVT_STROKE* record)
{
    if (record && record->kind == KVT_STROKE_KIND_IGNORED)
        return KVT_OK;
    LastError() = 0;
    CKVTSession* session = SessionOf(handle);
    if (!session)
        return KVT_ERROR_NO_OBJECT;
    if (!record || record->pointCount <= 0 || !record->points)
        return KVT_ERROR_ARGUMENT;
    if (record->pointCount > kMaxPointCount)
        return KVT_ERROR_MEMORY;
    std::unique_ptr<CKVTStroke> stroke(new (std::nothrow) CKVTStroke(*record));
    if (!stroke || !stroke->Valid())
        return KVT_ERROR_MEMORY;
    const int32_t result = session->AddStroke(std::move(stroke));
    if (result == KVT_OK)
        return KVT_OK;
    return LastError() != 0 ? LastError().load() : result;
}

__attribute__((visibility("default"))) int32_t KVT_Recognize(KVT_SESSION handle, const char** answer)
{
    LastError() = 0;
    CKVTSession* session = SessionOf(handle);
    if (!session)
        return KVT_ERROR_NULL_SESSION;
    if (!answer)
        return KVT_ERROR_ARGUMENT;
    int32_t result = KVT_OK;
    if (!session->HasStrokes())
        session->WriteAnswer(true, session->Flags() & (KVT_SESSION_SHAPES | KVT_SESSION_SHAPES_UNITS));
    else if (!session->TextEngine())
        return KVT_ERROR_UNBOUND_SESSION;
    else
        result = session->Recognise();
    if (result == KVT_OK) {
        *answer = session->AnswerText();
        return KVT_OK;
    }
    if (result == KVT_ERROR_CANCELLED)
        return KVT_ERROR_CANCELLED;
    return LastError() != 0 ? LastError().load() : result;
}

__attribute__((visibility("default"))) int32_t KVT_GetVersionId(KVT_CONTEXT context, int32_t selector,
                                                                char* buffer)
{
    if (!buffer)
        return KVT_ERROR_ARGUMENT;
    switch (selector) {
    case KVT_VERSION_LIBRARY:
        std::memset(buffer, 0, KVT_VERSION_SIZE);
        std::memcpy(buffer, kVersionText, sizeof kVersionText - 1);
        return KVT_OK;
    case KVT_VERSION_TEXT_ENGINE: {
        if (!context)
            return KVT_ERROR_NO_OBJECT;
        if (!context->text.Ready())
            return KVT_ERROR_ENGINE;
        // The engine is told no length: it writes into a private buffer of
        // its own, and the caller gets at most 63 bytes and a terminator.
        char info[kEngineInfoSize] = {};
        const int32_t status = context->text.getRecognizerInfo(2, info);
        info[kEngineInfoSize - 1] = '\0';
        std::memset(buffer, 0, KVT_VERSION_SIZE);
        std::memcpy(buffer, info, std::min(std::strlen(info), size_t(KVT_VERSION_SIZE - 1)));
        return MapEngineResult(status);
    }
    case KVT_VERSION_SHAPE_LIBRARY: {
        if (!context)
            return KVT_ERROR_NO_OBJECT;
        if (!context->shapes.Ready())
            return KVT_ERROR_ENGINE;
        // Copies up to the text's terminator, never past it.
        const char* text = context->shapes.getShaperVerNumber();
        std::memset(buffer, 0, KVT_VERSION_SIZE);
        if (text)
            std::memcpy(buffer, text, strnlen(text, KVT_VERSION_SIZE));
        return KVT_OK;
    }
    default:
        return KVT_ERROR_SELECTOR;
    }
}

__attribute__((visibility("default"))) int32_t KVT_SetExtraSessionParameters(KVT_SESSION handle, int32_t selector,
                                                                             intptr_t value, intptr_t extra)
{
    CKVTSession* session = SessionOf(handle);
    if (!session)
        return KVT_ERROR_ARGUMENT;
    switch (selector) {
    case KVT_PARAMETER_PROGRESS: {
        if (value == 0)
            return KVT_ERROR_ARGUMENT;
        if (session->Flags() & KVT_SESSION_TEXT_ONLY) {
            session->SetProgressCallback(nullptr, extra);
            TextEngineBinding* text = session->TextEngine();
            if (!text || !text->Ready())
                return KVT_ERROR_ARGUMENT;
            int32_t status = text->setExtraSessionParameters(text->recognitionContext, 3, value);
            if (status == 0)
                status = text->setExtraSessionParameters(text->recognitionContext, 5, extra);
            return MapEngineResult(status);
        }
        session->SetProgressCallback(reinterpret_cast<KVT_PROGRESS_CALLBACK>(value), extra);
        return KVT_OK;
    }
    case KVT_PARAMETER_SHAPE_UNITS:
        if (!(session->Flags() & KVT_SESSION_SHAPES))
            return KVT_ERROR_SELECTOR;
        session->SetFlags(value != 0 ? session->Flags() | KVT_SESSION_SHAPE_UNITS_OPTION
                                     : session->Flags() & ~uint32_t(KVT_SESSION_SHAPE_UNITS_OPTION));
        return KVT_OK;
    case KVT_PARAMETER_SCALE: {
        // Small values are the scale itself, larger ones its address. A scale
        // of 0 or less would divide by zero in the shape library.
        if (value <= 0)
            return KVT_ERROR_ARGUMENT;
        const int32_t scale = value < kScaleAddressThreshold ? int32_t(value) : *reinterpret_cast<const int32_t*>(value);
        if (scale <= 0)
            return KVT_ERROR_ARGUMENT;
        session->SetScale(scale);
        return KVT_OK;
    }
    default:
        return KVT_ERROR_SELECTOR;
    }
}

}  // extern "C"
