#pragma once
// The plain C interface of the recognition library KVT (libKVT.so), shared by
// the library and its caller, the ink library.
//
// KVT turns the strokes of one ink page into one XML answer text. It is
// loaded by file name from an engine folder and loads, from that same folder,
// the handwriting text engine (libVellScript.so with its lexicon
// "default.ban") and the shape library (libVellShape2.so).
//
// Records cross the boundary in their natural 64-bit layout: the fields keep
// their documented order, but pointers and handles are 8 bytes wide (a
// KVT_STROKE is 40 bytes). Both sides are compiled from this header, so no
// code computes offsets by hand.
//
// Threads: a context, its sessions and their callbacks are used by one
// thread at a time; the library starts no thread.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// File names inside the engine folder, which is "KVT" in the program folder.
#define KVT_ENGINE_FOLDER "KVT"
#define KVT_LIBRARY_FILE "libKVT.so"
#define KVT_TEXT_ENGINE_FILE "libVellScript.so"
#define KVT_SHAPE_LIBRARY_FILE "libVellShape2.so"
#define KVT_LEXICON_FILE "default.ban"

// The version of the answer document.
#define KVT_RESULT_VERSION "1.28"

typedef struct KvtContext* KVT_CONTEXT;
typedef struct KvtSession* KVT_SESSION;

typedef struct KVT_POINT {
    int32_t x;
    int32_t y;  // grows downwards
} KVT_POINT;

// One stroke handed to KVT_AddStroke; the library copies it.
typedef struct KVT_STROKE {
    int32_t id;          // the caller's id, written back in the answer's Aliases
    int32_t pointCount;  // at least 1
    int32_t width;       // pen width value
    int32_t attribute;   // pen attribute
    int32_t kind;        // KVT_STROKE_KIND_IGNORED: not added
    int32_t flags;       // KVT_STROKE_FLAG_*
    int32_t reserved;    // -1 with KVT_STROKE_FLAG_NO_ALIGN; low 16 bits: shape alignment value
    const KVT_POINT* points;
} KVT_STROKE;

enum {
    KVT_STROKE_KIND_IGNORED = 3,
    KVT_STROKE_FLAG_NO_LAYOUT = 0x1,  // kept out of bands and band groups
    KVT_STROKE_FLAG_NO_ALIGN = 0x20   // reserved becomes -1 when added
};

// The record handed to the progress callback of selector 0.
typedef struct KVT_PROGRESS {
    int32_t size;  // sizeof(KVT_PROGRESS)
    int32_t done;
    int32_t total;
    intptr_t userData;  // the extra value of selector 0
} KVT_PROGRESS;

// Any non-zero result cancels the recognition.
typedef int32_t (*KVT_PROGRESS_CALLBACK)(KVT_PROGRESS* progress);

// Result codes of the exports. The text recognition stage adds 101 to 121.
enum {
    KVT_OK = 0,
    KVT_ERROR_ARGUMENT = 1,
    KVT_ERROR_MEMORY = 2,
    KVT_ERROR_SELECTOR = 3,
    KVT_ERROR_ENGINE = 4,
    KVT_ERROR_NO_OBJECT = 5,
    KVT_ERROR_CANCELLED = 6,
    KVT_ERROR_NULL_SESSION = 101,
    KVT_ERROR_UNBOUND_SESSION = 103
};

// Session flags of KVT_OpenSession.
enum {
    KVT_SESSION_TEXT_ONLY = 0x2,
    KVT_SESSION_SHAPES = 0x4,
    KVT_SESSION_SHAPES_UNITS = 0x10,
    KVT_SESSION_SHAPE_UNITS_OPTION = 0x1000,
    KVT_SESSION_NEEDS_TEXT = 0x10000,
    KVT_SESSION_NEEDS_SHAPES = 0x20000
};

// Selectors of KVT_GetVersionId.
enum { KVT_VERSION_LIBRARY = 1, KVT_VERSION_TEXT_ENGINE = 2, KVT_VERSION_SHAPE_LIBRARY = 3 };
// The buffer of KVT_GetVersionId holds at least this many bytes.
#define KVT_VERSION_SIZE 64

// Selectors of KVT_SetExtraSessionParameters.
enum { KVT_PARAMETER_PROGRESS = 0, KVT_PARAMETER_SHAPE_UNITS = 1, KVT_PARAMETER_SCALE = 2 };

int32_t KVT_CreateContext(KVT_CONTEXT* context);
int32_t KVT_CloseContext(KVT_CONTEXT context);
int32_t KVT_OpenSession(KVT_CONTEXT context, KVT_SESSION* session, uint32_t flags);
int32_t KVT_CloseSession(KVT_SESSION session);
int32_t KVT_AddStroke(KVT_SESSION session, const KVT_STROKE* stroke);
// On success *answer points to the session's zero-terminated answer, valid
// until the next recognition or the session's end (null for a text-only
// session).
int32_t KVT_Recognize(KVT_SESSION session, const char** answer);
int32_t KVT_GetVersionId(KVT_CONTEXT context, int32_t selector, char* buffer);
int32_t KVT_SetExtraSessionParameters(KVT_SESSION session, int32_t selector, intptr_t value, intptr_t extra);

#ifdef __cplusplus
}
#endif
