#pragma once
// CImageLoader: the program's images for the display scale.
//
// The program's own images are made for 100 %. Versions for higher scales
// ship as resource modules in the "HDPI" folder of the program's folder, one
// per scale: "HDPI/Coralink.x200.dll" (a resource module file, see
// platform/Resources.h, whose entries are "<ext>/<name>": "png/toolbar_new").
// The loader picks the module whose scale is nearest to the display's, sets
// the program-wide DisplayScalePercent to that scale, and answers requests
// for images (".svg", ".png", ".jpg", ".gif") from it through the
// resource-data hook (core/ResourceData.h); what it does not answer comes
// from the program's own resources. When no module fits better than the
// built-in 100 %, it answers nothing.
//
// A process-wide controller (CSingletonT) created at start-up; any thread
// may ask it for images.

#include "platform/Resources.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

class CBuffer;

class CImageLoader {
public:
    // The running program's folder.
    CImageLoader();
    // `programFolder` ends with a separator. Scans and selects at once.
    explicit CImageLoader(CString programFolder);
    ~CImageLoader();
    CImageLoader(const CImageLoader&) = delete;
    CImageLoader& operator=(const CImageLoader&) = delete;

    // Scans the modules, selects the scale for DisplayScalePercent (unless it
    // is 0) and installs the image hook.
    void Refresh();
    // The full paths of the files "HDPI/Coralink.*.dll" (no folders), sorted
    // by UTF-16 code units; true when there is one.
    bool GetAvailableImageDlls(std::vector<CString>& paths) const;
    // Records the scale a module's name gives ("Coralink.x150.dll": 150); a
    // scale already known keeps its first module. False for a name without
    // a scale.
    bool AddScaleLibrary(const CString& path);
    // A module for exactly this scale is known.
    bool HasScale(int scale) const;
    // Loads the module nearest to `wantedPercent` (100, built in, wins ties
    // and is tried first), then sets DisplayScalePercent to the scale in use.
    // False when the module cannot be loaded; the previous one stays.
    bool SelectScale(int wantedPercent);
    // The bytes of an image ("toolbar/new-note.png") from the module in use;
    // false without a module, for another extension, or when it lacks the
    // image.
    bool LoadImage(CBuffer& buffer, const CString& imageName) const;
    // Frees the module in use and takes `module` (may be null) at `scale`
    // (0 counts as 100).
    void SetLibrary(HMODULE module, int scale);
    // Removes the hook, frees the module; the scale goes back to 100.
    void Shutdown();

    int GetCurrentScale() const;

private:
    static bool ImageHook(CBuffer& buffer, const char16_t* name, bool mayReadFiles);

    CString m_programFolder;
    mutable std::recursive_mutex m_lock;
    int m_currentScale = 100;
    HMODULE m_library = nullptr;
    std::map<int, CString> m_scaleLibraries;
    std::set<CString> m_imageExtensions;
};
