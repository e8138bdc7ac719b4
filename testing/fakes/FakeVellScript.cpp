// A stand-in for the outside handwriting text engine libVellScript.so, for
// the recognition library's tests. It accepts any non-empty lexicon, takes
// ink and finds no words. Three builds, each in its own folder:
//   full        all 17 entry points;
//   minimal     without the two optional ones (FAKE_WITHOUT_OPTIONAL);
//   no-context  whose recognizer context cannot be made (FAKE_NO_CONTEXT).

#include "winx/qbink/include/VellScriptApi.h"

#include <cstring>

namespace {

// The one recognizer context this engine hands out.
int context = 0;

constexpr char kInfo[] = "VellScript test engine 1.0";

bool Known(PSO_HANDLE handle)
{
    return handle == reinterpret_cast<PSO_HANDLE>(&context);
}

}  // namespace

extern "C" {

int32_t PSO_GetRecognizerInfo(int32_t kind, char* buffer)
{
    if (kind != 2 || !buffer)
        return 1;
    std::memcpy(buffer, kInfo, sizeof kInfo);
    return 0;
}

PSO_HANDLE PSO_CreateRecognitionContext(void)
{
#ifdef FAKE_NO_CONTEXT
    return 0;
#else
    return reinterpret_cast<PSO_HANDLE>(&context);
#endif
}

int32_t PSO_DeleteRecognitionContext(PSO_HANDLE handle)
{
    return Known(handle) ? 0 : 1;
}

int32_t PSO_StartRecognitionSession(PSO_HANDLE handle, const PSO_SESSION_PARAMETERS* parameters)
{
    return Known(handle) && parameters ? 0 : 1;
}

int32_t PSO_EndRecognitionSession(PSO_HANDLE handle)
{
    return Known(handle) ? 0 : 1;
}

int32_t PSO_AddInkToRecSession(PSO_HANDLE handle, const PSO_POINT*, int32_t, int32_t, int32_t, int32_t)
{
    return Known(handle) ? 0 : 1;
}

int32_t PSO_GetNumAnswerBlocks(PSO_HANDLE)
{
    return 0;
}

int32_t PSO_GetNumWordsInAnswerBlock(PSO_HANDLE, int32_t)
{
    return 0;
}

int32_t PSO_GetWordFromAnswerBlock(PSO_HANDLE, int32_t, int32_t, char*, int32_t*, int32_t*, int32_t*, int32_t)
{
    return 1;
}

int32_t PSO_GetWordFromAnswerBlockW(PSO_HANDLE, int32_t, int32_t, uint16_t*, int32_t*, int32_t*, int32_t*, int32_t)
{
    return 1;
}

int32_t PSO_SetExtraSessionParameters(PSO_HANDLE handle, int32_t, intptr_t)
{
    return Known(handle) ? 0 : 1;
}

int32_t PSO_GetAnswerConfidence(PSO_HANDLE, int32_t, int32_t*)
{
    return 1;
}

int32_t PSO_GetRecWordBaseline(PSO_HANDLE, int32_t, int32_t, PSO_BASEPOINT*, PSO_BASEPOINT*, PSO_BASEPOINT*,
                               PSO_BASEPOINT*)
{
    return 1;
}

int32_t PSO_GetExtraAnswerData(PSO_HANDLE, int32_t, int32_t, int32_t, int32_t, void*)
{
    return -1;
}

int32_t PSO_GetAnswerLineInfo(PSO_HANDLE, int32_t, void*)
{
    return 1;
}

#ifndef FAKE_WITHOUT_OPTIONAL
int32_t PSO_GetAnsBlockLowLevelInfo(PSO_HANDLE, int32_t, void*)
{
    return 1;
}

int32_t PSO_AddLexGeneratorToRecContext(PSO_HANDLE handle, const void* data, int32_t size)
{
    return Known(handle) && data && size > 0 ? 0 : 1;
}
#endif

}  // extern "C"
