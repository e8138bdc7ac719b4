// A stand-in for the recognition library libKVT.so: the eight exports, an
// answer read from "KVT_RESULT.xml" beside the library (the canned answer of
// the test), and every stroke it receives appended to "strokes.log" there as
// "id count tool kind x,y x,y …".
#include "winx/qbink/include/KvtApi.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct KvtContext {
    int unused = 0;
};

struct KvtSession {
    std::string answer;
};

namespace {

std::filesystem::path ownFolder()
{
    Dl_info info{};
    dladdr(reinterpret_cast<const void*>(&ownFolder), &info);
    return std::filesystem::path(info.dli_fname ? info.dli_fname : "").parent_path();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t KVT_CreateContext(KVT_CONTEXT* context)
{
    *context = new KvtContext;
    return 0;
}

__attribute__((visibility("default"))) int32_t KVT_CloseContext(KVT_CONTEXT context)
{
    if (!context)
        return 1;
    delete context;
    return 0;
}

__attribute__((visibility("default"))) int32_t KVT_OpenSession(KVT_CONTEXT context, KVT_SESSION* session, uint32_t)
{
    if (!context || !session)
        return 1;
    *session = new KvtSession;
    return 0;
}

__attribute__((visibility("default"))) int32_t KVT_CloseSession(KVT_SESSION session)
{
    if (!session)
        return 1;
    delete session;
    return 0;
}

__attribute__((visibility("default"))) int32_t KVT_AddStroke(KVT_SESSION session, const KVT_STROKE* stroke)
{
    if (!session)
        return 5;
    std::ostringstream line;
    line << stroke->id << ' ' << stroke->pointCount << ' ' << stroke->kind << ' ' << stroke->flags;
    for (int32_t i = 0; i < stroke->pointCount; ++i)
        line << ' ' << stroke->points[i].x << ',' << stroke->points[i].y;
    std::ofstream(ownFolder() / "strokes.log", std::ios::app) << line.str() << '\n';
    return 0;
}

__attribute__((visibility("default"))) int32_t KVT_Recognize(KVT_SESSION session, const char** answer)
{
    if (!session)
        return 101;
    std::ifstream in(ownFolder() / "KVT_RESULT.xml", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    session->answer = text.str();
    *answer = session->answer.c_str();
    return 0;
}

__attribute__((visibility("default"))) int32_t KVT_GetVersionId(KVT_CONTEXT, int32_t selector, char* buffer)
{
    if (!buffer)
        return 1;
    static const char* const kTexts[] = {"Fake KVT 1.28", "Fake Script(R) 9", "Fake Shapes 2"};
    if (selector < 1 || selector > 3)
        return 3;
    std::strncpy(buffer, kTexts[selector - 1], KVT_VERSION_SIZE);
    return 0;
}

__attribute__((visibility("default"))) int32_t KVT_SetExtraSessionParameters(KVT_SESSION session, int32_t, intptr_t,
                                                                             intptr_t)
{
    return session ? 0 : 1;
}
}
