#include "qbclient/core/resources/ResourceData.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Handle.h"

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

namespace {

constexpr int kMaxNameLength = 259;

std::atomic<ResourceDataHook> g_hook{nullptr};
thread_local bool t_loading = false;

// Marks the thread as loading for the life of the scope, restoring the
// previous mark on every way out.
class CLoadingMark {
public:
    CLoadingMark() : m_previous(std::exchange(t_loading, true)) {}
    ~CLoadingMark() { t_loading = m_previous; }
    CLoadingMark(const CLoadingMark&) = delete;
    CLoadingMark& operator=(const CLoadingMark&) = delete;

    bool WasLoading() const { return m_previous; }

private:
    bool m_previous;
};

// Releases a module file loaded for one look-up.
class CLoadedModule {
public:
    CLoadedModule() = default;
    ~CLoadedModule()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    CLoadedModule(const CLoadedModule&) = delete;
    CLoadedModule& operator=(const CLoadedModule&) = delete;

    void Reset(HMODULE module)
    {
        if (m_module)
            FreeLibrary(m_module);
        m_module = module;
    }
    HMODULE Get() const { return m_module; }
    HMODULE Release() { return std::exchange(m_module, nullptr); }

private:
    HMODULE m_module = nullptr;
};

// A resource name taken apart.
struct ResourceName {
    CString modulePath;  // empty when the name names no module file
    CString name;
    CString type;        // empty: RT_HTML
};

bool SplitResourceName(const char16_t* text, ResourceName& parts)
{
    if (!text || !*text)
        return false;
    CString full(text);
    if (full.GetLength() > kMaxNameLength)
        full = full.Left(kMaxNameLength);
    if (winx::HasParentComponent(full.GetString()))
        return false;
    CString rest = full;
    const int slash = full.ReverseFind(u'/');
    if (slash >= 0) {
        parts.modulePath = full.Left(slash);
        rest = full.Mid(slash + 1);
    }
    const int dot = rest.ReverseFind(u'.');
    if (dot >= 0) {
        parts.name = rest.Left(dot);
        parts.type = rest.Mid(dot + 1);
    } else {
        parts.name = rest;
    }
    return !parts.name.IsEmpty();
}

bool IsExistingFile(const CString& path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CString InProgramFolder(const CString& name)
{
    return winx::GetModuleFolder() + u"/" + name;
}

// The module to search first (step 3 of the look-up); a module file loaded
// for it is handed to `loaded`.
HMODULE ChooseModule(const ResourceName& parts, CLoadedModule& loaded)
{
    if (!parts.modulePath.IsEmpty()) {
        const CString path = parts.modulePath[0] == u'/' ? parts.modulePath : InProgramFolder(parts.modulePath);
        if (IsExistingFile(path)) {
            loaded.Reset(LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE));
            return loaded.Get() ? loaded.Get() : GetModuleHandleW(nullptr);
        }
    }
    return winx::GetResourceInstance();
}

// Steps 3 to 5: the resource's bytes, with `loaded` holding the module file
// they live in (if any).
bool FindNamedResource(const char16_t* text, const void*& data, DWORD& size, CLoadedModule& loaded)
{
    ResourceName parts;
    if (!SplitResourceName(text, parts))
        return false;
    const HMODULE module = ChooseModule(parts, loaded);
    const HMODULE mainModule = GetModuleHandleW(nullptr);
    const LPCWSTR type = parts.type.IsEmpty() ? RT_HTML : parts.type.GetString();
    if (FindResourceData(module, parts.name, type, data, size))
        return true;
    return module != mainModule && FindResourceData(mainModule, parts.name, type, data, size);
}

// The module files whose data FindResourceInModules handed out: each is
// kept loaded (one reference) for the rest of the run.
struct KeptModules {
    std::mutex lock;
    std::set<HMODULE> modules;
};

KeptModules& Kept()
{
    static KeptModules kept;
    return kept;
}

}  // namespace

ResourceDataHook SetResourceDataHook(ResourceDataHook hook)
{
    return g_hook.exchange(hook);
}

bool LoadResourceData(CBuffer& buffer, const char16_t* name, bool mayReadFiles, bool relativeToProgram)
{
    CLoadingMark mark;
    if (const ResourceDataHook hook = g_hook.load(); hook && !mark.WasLoading() && hook(buffer, name, mayReadFiles))
        return true;
    if (!name || !*name)
        return false;
    if (mayReadFiles && LoadFromAppFolder(buffer, name, relativeToProgram))
        return true;

    CLoadedModule loaded;
    const void* data = nullptr;
    DWORD size = 0;
    if (!FindNamedResource(name, data, size, loaded))
        return false;
    return buffer.SetBytes(data, size);
}

bool LoadFromAppFolder(CBuffer& buffer, const char16_t* name, bool relativeToProgram)
{
    if (!name || !*name || winx::HasParentComponent(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const CString path = relativeToProgram ? InProgramFolder(name) : CString(name);
    if (!IsExistingFile(path))
        return false;
    const winx::CHandle file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 || size.QuadPart >= 0xFFFFFFFFll) {
        SetLastError(size.QuadPart <= 0 ? ERROR_FILE_INVALID : ERROR_FILE_TOO_LARGE);
        return false;
    }
    const winx::CHandle mapping(CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.IsValid())
        return false;
    const void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
    if (!view)
        return false;
    buffer.SetSize(0);
    const bool copied = buffer.SetBytes(view, static_cast<UINT>(size.QuadPart));
    UnmapViewOfFile(view);
    return copied;
}

bool FindResourceData(HMODULE module, const char16_t* name, LPCWSTR type, const void*& data, DWORD& size)
{
    if (!name)
        return false;
    CString cleaned(name);
    for (int i = 0; i < cleaned.GetLength(); ++i) {
        const char16_t c = cleaned[i];
        const bool kept = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!kept)
            cleaned.SetAt(i, u'_');
    }
    const HRSRC resource = FindResourceW(module, cleaned, type);
    if (!resource)
        return false;
    const HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD length = SizeofResource(module, resource);
    if (!bytes || length == 0)
        return false;
    data = bytes;
    size = length;
    return true;
}

bool FindResourceInModules(const char16_t* name, const void*& data, DWORD& size)
{
    CLoadedModule loaded;
    if (!FindNamedResource(name, data, size, loaded))
        return false;
    if (const HMODULE module = loaded.Release()) {
        KeptModules& kept = Kept();
        std::lock_guard lock(kept.lock);
        if (!kept.modules.insert(module).second)
            FreeLibrary(module);  // already kept: one reference is enough
    }
    return true;
}
