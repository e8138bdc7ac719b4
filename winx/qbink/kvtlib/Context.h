#pragma once
// A recognition context: the two engines, loaded once from the library's
// own folder, and the sessions opened on it, which it owns.

#include "DataArr.h"
#include "Engines.h"
#include "Session.h"

#include <atomic>
#include <string>

struct KvtContext {
    kvt::TextEngineBinding text;
    kvt::ShapeLibraryBinding shapes;
    kvt::COwningArr<kvt::CKVTSession> sessions;

    ~KvtContext()
    {
        // Sessions release their shape answers through the engines.
        sessions.DeleteAll();
        text.UnloadTextEngine();
        shapes.UnloadShapeLibrary();
    }
};

namespace kvt {

// The folder of a path: up to and including its last slash; empty without one.
std::string FolderOf(const std::string& path);

// Effective session flags of a caller's flag word.
uint32_t EffectiveSessionFlags(uint32_t flags);

// Maps a text engine status to the library's result codes.
int32_t MapEngineResult(int32_t status);

// The text stage's last error, process-wide (one per loaded library). The
// exports clear it when a stroke is added or a recognition starts, so an
// earlier session's failure is never reported for a later one.
std::atomic<int32_t>& LastError();

}  // namespace kvt
