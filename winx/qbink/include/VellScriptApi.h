#pragma once
// The entry points of the handwriting text engine libVellScript.so, an
// outside component that KVT loads by file name and binds by name. Only the
// calls and results KVT relies on are fixed here; every other value is the
// engine's own.
//
// The recognizer context is a pointer-sized handle; 0 means none. "Status"
// results are 0 for success.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t PSO_HANDLE;

// One ink point in engine units; (0, 0xFFFF) ends a stroke.
typedef struct PSO_POINT {
    uint16_t x;
    uint16_t y;
} PSO_POINT;

// A corner of a word's baseline box, in engine units.
typedef struct PSO_BASEPOINT {
    int16_t x;
    int16_t y;
} PSO_BASEPOINT;

typedef struct PSO_SESSION_PARAMETERS {
    int32_t reserved;  // 0
    int32_t mode;
} PSO_SESSION_PARAMETERS;

// Capacity of the word buffer of PSO_GetWordFromAnswerBlockW, terminator included.
#define PSO_WORD_CAPACITY 80

int32_t PSO_GetRecognizerInfo(int32_t kind, char* buffer);
PSO_HANDLE PSO_CreateRecognitionContext(void);
int32_t PSO_DeleteRecognitionContext(PSO_HANDLE context);
int32_t PSO_StartRecognitionSession(PSO_HANDLE context, const PSO_SESSION_PARAMETERS* parameters);
int32_t PSO_EndRecognitionSession(PSO_HANDLE context);
int32_t PSO_AddInkToRecSession(PSO_HANDLE context, const PSO_POINT* points, int32_t count, int32_t reserved1,
                               int32_t reserved2, int32_t one);
int32_t PSO_GetNumAnswerBlocks(PSO_HANDLE context);
int32_t PSO_GetNumWordsInAnswerBlock(PSO_HANDLE context, int32_t block);
int32_t PSO_GetWordFromAnswerBlock(PSO_HANDLE context, int32_t block, int32_t alternative, char* text,
                                   int32_t* weight, int32_t* strokes, int32_t* strokeCount, int32_t capacity);
int32_t PSO_GetWordFromAnswerBlockW(PSO_HANDLE context, int32_t block, int32_t alternative, uint16_t* text,
                                    int32_t* weight, int32_t* strokes, int32_t* strokeCount, int32_t capacity);
int32_t PSO_SetExtraSessionParameters(PSO_HANDLE context, int32_t number, intptr_t value);
int32_t PSO_GetAnswerConfidence(PSO_HANDLE context, int32_t block, int32_t* confidence);
int32_t PSO_GetRecWordBaseline(PSO_HANDLE context, int32_t block, int32_t reserved, PSO_BASEPOINT* first,
                               PSO_BASEPOINT* second, PSO_BASEPOINT* third, PSO_BASEPOINT* fourth);
int32_t PSO_GetExtraAnswerData(PSO_HANDLE context, int32_t block, int32_t alternative, int32_t request,
                               int32_t index, void* buffer);
int32_t PSO_GetAnswerLineInfo(PSO_HANDLE context, int32_t block, void* info);
// Optional.
int32_t PSO_GetAnsBlockLowLevelInfo(PSO_HANDLE context, int32_t block, void* info);
// Optional: takes the lexicon data file's bytes.
int32_t PSO_AddLexGeneratorToRecContext(PSO_HANDLE context, const void* data, int32_t size);

#ifdef __cplusplus
}
#endif
