#include "platform/Resources.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Unicode.h"

#include "coralink/ProgramVersion.h"

#include <unzip.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct HRSRC__ {};

namespace {

// Module files are refused past these: one entry, and all entries together.
constexpr std::uint64_t kMaxEntryBytes = 256ull * 1024 * 1024;
constexpr std::uint64_t kMaxModuleBytes = 1024ull * 1024 * 1024;
// The most a deflated entry can expand (deflate's best ratio), with a little
// room for the smallest entries.
constexpr std::uint64_t kMaxExpansion = 1032;
constexpr std::uint64_t kExpansionSlack = 4096;
// The smallest a zip entry occupies (its local header).
constexpr std::uint64_t kMinEntryBytes = 30;

// A type or name key: numbers as "#<n>", texts in upper case.
using Key = std::u16string;

std::optional<WORD> ParseNumber(std::u16string_view digits)
{
    if (digits.empty() || digits.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - u'0');
    }
    if (value > 0xFFFF)
        return std::nullopt;
    return static_cast<WORD>(value);
}

Key NumberKey(WORD number)
{
    return u"#" + std::u16string(winx::Utf8ToUtf16(std::to_string(number)));
}

// A key from a text as code passes it: "#<digits>" is a number.
Key TextKey(std::u16string_view text)
{
    if (!text.empty() && text.front() == u'#') {
        if (auto number = ParseNumber(text.substr(1)))
            return NumberKey(*number);
    }
    return winx::ToUpper(text);
}

Key KeyOf(LPCWSTR typeOrName)
{
    if (IS_INTRESOURCE(typeOrName))
        return NumberKey(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(typeOrName)));
    return TextKey(typeOrName);
}

struct Resource : HRSRC__ {
    const BYTE* data = nullptr;
    std::size_t size = 0;
    std::vector<BYTE> owned;  // the bytes, when the resource keeps its own copy
};

class Module {
public:
    Module(std::u16string name, bool isFile) : m_name(std::move(name)), m_isFile(isFile) {}

    const std::u16string& Name() const { return m_name; }
    bool IsFile() const { return m_isFile; }
    int& References() { return m_references; }

    HMODULE Handle() { return reinterpret_cast<HMODULE>(this); }
    static Module* FromHandle(HMODULE module) { return reinterpret_cast<Module*>(module); }

    // Adds or replaces a resource. A replaced one stays allocated (handles
    // to it stay valid) until the module goes.
    void Put(const Key& type, const Key& name, std::unique_ptr<Resource> resource)
    {
        auto& slot = m_types[type][name];
        if (slot)
            m_replaced.push_back(std::move(slot));
        slot = std::move(resource);
    }
    void Remove(const Key& type, const Key& name)
    {
        auto typeEntry = m_types.find(type);
        if (typeEntry == m_types.end())
            return;
        auto nameEntry = typeEntry->second.find(name);
        if (nameEntry == typeEntry->second.end())
            return;
        m_replaced.push_back(std::move(nameEntry->second));
        typeEntry->second.erase(nameEntry);
        if (typeEntry->second.empty())
            m_types.erase(typeEntry);
    }
    // The resource, or null with the last error set.
    Resource* Find(const Key& type, const Key& name) const
    {
        auto typeEntry = m_types.find(type);
        if (typeEntry == m_types.end()) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return nullptr;
        }
        auto nameEntry = typeEntry->second.find(name);
        if (nameEntry == typeEntry->second.end()) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        return nameEntry->second.get();
    }

private:
    std::u16string m_name;  // compiled-in: the module name in upper case; file: its real path
    bool m_isFile;
    int m_references = 1;
    std::map<Key, std::map<Key, std::unique_ptr<Resource>>> m_types;
    std::vector<std::unique_ptr<Resource>> m_replaced;
};

// The version lines of the program, from the build.
std::string ProgramVersionSource()
{
    std::string text;
    text += "FileVersion=" CORALINK_VERSION_TEXT "\n";
    text += "ProductVersion=" CORALINK_VERSION_TEXT "\n";
    text += "ProductName=" CORALINK_PRODUCT_NAME "\n";
    text += "FileDescription=" CORALINK_PRODUCT_NAME "\n";
    text += "CompanyName=" CORALINK_COMPANY_NAME "\n";
    const std::string revision = CORALINK_SOURCE_REVISION;
    if (!revision.empty())
        text += "SvnRevision=" + revision + "\n";
    return text;
}

// The process-wide table of modules.
class ModuleTable {
public:
    ModuleTable()
    {
        Module& main = CompiledModule(u"");
        auto version = std::make_unique<Resource>();
        const std::string source = ProgramVersionSource();
        version->owned.assign(source.begin(), source.end());
        version->data = version->owned.data();
        version->size = version->owned.size();
        main.Put(NumberKey(RT_VERSION_ID), NumberKey(1), std::move(version));
    }

    std::mutex& Lock() { return m_lock; }

    // The compiled-in module of that name, made when missing.
    Module& CompiledModule(std::u16string_view name)
    {
        const std::u16string key = winx::ToUpper(name);
        auto& slot = m_compiled[key];
        if (!slot) {
            slot = std::make_unique<Module>(key, false);
            m_live.insert(slot.get());
        }
        return *slot;
    }
    Module* FindCompiled(std::u16string_view name)
    {
        auto found = m_compiled.find(winx::ToUpper(name));
        return found == m_compiled.end() ? nullptr : found->second.get();
    }
    Module& Main() { return CompiledModule(u""); }

    Module* FindFile(const std::u16string& realPath)
    {
        auto found = m_files.find(realPath);
        return found == m_files.end() ? nullptr : found->second.get();
    }
    // A loaded module file whose last path component is `fileName`.
    Module* FindFileByName(std::u16string_view fileName)
    {
        for (auto& [path, module] : m_files) {
            const std::u16string_view last = std::u16string_view(path).substr(path.rfind(u'/') + 1);
            if (winx::ToUpper(last) == winx::ToUpper(fileName))
                return module.get();
        }
        return nullptr;
    }
    Module& AddFile(std::unique_ptr<Module> module)
    {
        Module& added = *module;
        m_live.insert(module.get());
        m_files[module->Name()] = std::move(module);
        return added;
    }
    void RemoveFile(Module* module)
    {
        m_live.erase(module);
        m_files.erase(module->Name());
    }

    // The module a handle names (null: the main module), or null.
    Module* Resolve(HMODULE handle)
    {
        if (!handle)
            return &Main();
        Module* module = Module::FromHandle(handle);
        return m_live.count(module) ? module : nullptr;
    }

    HMODULE ResourceInstance() const { return m_resourceInstance; }
    void SetResourceInstance(HMODULE module) { m_resourceInstance = module; }

private:
    std::mutex m_lock;
    std::map<std::u16string, std::unique_ptr<Module>> m_compiled;
    std::map<std::u16string, std::unique_ptr<Module>> m_files;
    std::unordered_set<Module*> m_live;
    HMODULE m_resourceInstance = nullptr;
};

ModuleTable& Modules()
{
    static ModuleTable table;
    return table;
}

std::u16string_view View(LPCWSTR text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

bool IsRefusedComponent(std::u16string_view type, std::u16string_view name)
{
    return type.empty() || name.empty() || winx::HasParentComponent(type) || winx::HasParentComponent(name);
}

// The resolved path of an existing regular file, or nothing (last error set).
std::optional<std::u16string> RealFilePath(LPCWSTR fileName)
{
    const std::string native = winx::ToNativePath(View(fileName));
    if (native.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return std::nullopt;
    }
    char resolved[PATH_MAX];
    struct stat status {};
    if (!::realpath(native.c_str(), resolved) || ::stat(resolved, &status) != 0 || !S_ISREG(status.st_mode)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return std::nullopt;
    }
    return winx::Utf8ToUtf16(resolved);
}

// Closes an open zip archive when it goes.
struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// Reads every "<TYPE>/<NAME>" entry of a zip archive into `module`. Lengths
// are checked against the archive's own size before anything is allocated.
bool ReadModuleArchive(const std::string& nativePath, std::uint64_t fileSize, Module& module)
{
    ZipHandle zip(unzOpen64(nativePath.c_str()));
    if (!zip)
        return false;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK || global.number_entry > fileSize / kMinEntryBytes)
        return false;

    std::uint64_t total = 0;
    int status = unzGoToFirstFile(zip.get());
    for (; status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        char rawName[1024];
        if (unzGetCurrentFileInfo64(zip.get(), &info, rawName, sizeof rawName, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof rawName)
            return false;
        const std::u16string entryName = winx::Utf8ToUtf16(std::string_view(rawName, info.size_filename));
        const std::size_t slash = entryName.find(u'/');
        if (entryName.empty() || entryName.back() == u'/' || slash == std::u16string::npos)
            continue;  // folders and entries outside the "<TYPE>/<NAME>" form are not resources
        const std::u16string_view type = std::u16string_view(entryName).substr(0, slash);
        const std::u16string_view name = std::u16string_view(entryName).substr(slash + 1);
        if (IsRefusedComponent(type, name))
            continue;

        const std::uint64_t size = info.uncompressed_size;
        if ((info.flag & 1) != 0 || size > kMaxEntryBytes || size > info.compressed_size * kMaxExpansion + kExpansionSlack ||
            size > kMaxModuleBytes - total)
            return false;
        total += size;

        auto resource = std::make_unique<Resource>();
        resource->owned.resize(static_cast<std::size_t>(size));
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
            return false;
        std::uint64_t done = 0;
        bool ok = true;
        while (ok && done < size) {
            const unsigned chunk = static_cast<unsigned>(std::min<std::uint64_t>(size - done, 1u << 20));
            const int got = unzReadCurrentFile(zip.get(), resource->owned.data() + done, chunk);
            if (got <= 0)
                ok = false;
            else
                done += static_cast<unsigned>(got);
        }
        char extra;
        if (ok && unzReadCurrentFile(zip.get(), &extra, 1) != 0)
            ok = false;  // more bytes than the entry claims
        // Closing checks the entry's CRC once all of it was read.
        if (unzCloseCurrentFile(zip.get()) != UNZ_OK || !ok)
            return false;
        resource->data = resource->owned.data();
        resource->size = resource->owned.size();
        module.Put(TextKey(type), TextKey(name), std::move(resource));
    }
    return status == UNZ_END_OF_LIST_OF_FILE;
}

// --- Version blocks -------------------------------------------------------------

constexpr DWORD kVersionBlockMagic = 0x49564251;  // "QBVI"
constexpr DWORD kTranslation = 0x04B00409;        // US English, UTF-16 (language in the low word)

struct VersionBlockHeader {
    DWORD magic;
    DWORD totalSize;
    VS_FIXEDFILEINFO fixed;
    DWORD translation;
    DWORD stringCount;
};
struct VersionString {
    DWORD keyOffset;    // from the block's start, UTF-16 with terminator
    DWORD valueOffset;  // the same
    DWORD valueLength;  // characters with the terminator
};

// "a.b.c.d" as the two halves of a version (missing parts are 0).
void ParseVersion(std::string_view text, DWORD& high, DWORD& low)
{
    DWORD parts[4] = {0, 0, 0, 0};
    std::size_t index = 0;
    for (char c : text) {
        if (c == '.') {
            if (++index == 4)
                break;
        } else if (c >= '0' && c <= '9') {
            parts[index] = std::min<DWORD>(parts[index] * 10 + static_cast<DWORD>(c - '0'), 0xFFFF);
        } else {
            break;
        }
    }
    high = MAKELONG(static_cast<WORD>(parts[1]), static_cast<WORD>(parts[0]));
    low = MAKELONG(static_cast<WORD>(parts[3]), static_cast<WORD>(parts[2]));
}

std::vector<BYTE> BuildVersionBlock(std::string_view source)
{
    std::vector<std::pair<std::u16string, std::u16string>> strings;
    VersionBlockHeader header{};
    header.magic = kVersionBlockMagic;
    header.fixed.dwSignature = VS_FFI_SIGNATURE;
    header.fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    header.fixed.dwFileFlagsMask = 0x3F;
    header.fixed.dwFileOS = VOS_NT_WINDOWS32;
    header.fixed.dwFileType = VFT_APP;
    header.translation = kTranslation;

    while (!source.empty()) {
        const std::size_t end = source.find('\n');
        std::string_view line = source.substr(0, end);
        source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (equals == 0 || equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "FileVersion")
            ParseVersion(value, header.fixed.dwFileVersionMS, header.fixed.dwFileVersionLS);
        else if (key == "ProductVersion")
            ParseVersion(value, header.fixed.dwProductVersionMS, header.fixed.dwProductVersionLS);
        strings.emplace_back(winx::Utf8ToUtf16(key), winx::Utf8ToUtf16(value));
    }

    header.stringCount = static_cast<DWORD>(strings.size());
    std::size_t offset = sizeof header + strings.size() * sizeof(VersionString);
    std::vector<VersionString> table;
    for (const auto& [key, value] : strings) {
        VersionString entry{};
        entry.keyOffset = static_cast<DWORD>(offset);
        offset += (key.size() + 1) * sizeof(char16_t);
        entry.valueOffset = static_cast<DWORD>(offset);
        entry.valueLength = static_cast<DWORD>(value.size() + 1);
        offset += (value.size() + 1) * sizeof(char16_t);
        table.push_back(entry);
    }
    header.totalSize = static_cast<DWORD>(offset);

    std::vector<BYTE> block(offset, 0);
    std::memcpy(block.data(), &header, sizeof header);
    if (!table.empty())
        std::memcpy(block.data() + sizeof header, table.data(), table.size() * sizeof(VersionString));
    for (std::size_t i = 0; i < strings.size(); ++i) {
        std::memcpy(block.data() + table[i].keyOffset, strings[i].first.data(), strings[i].first.size() * 2);
        std::memcpy(block.data() + table[i].valueOffset, strings[i].second.data(), strings[i].second.size() * 2);
    }
    return block;
}

// The version lines of a file: the program's own, or a module file's.
bool ReadVersionSource(LPCWSTR fileName, std::string& source)
{
    const auto path = RealFilePath(fileName);
    if (!path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    const std::u16string program = winx::GetModuleFilePath().GetString();
    HMODULE module = nullptr;
    bool loaded = false;
    if (*path != program) {
        module = LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (!module) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return false;
        }
        loaded = true;
    }
    bool found = false;
    if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION)) {
        const auto* data = static_cast<const char*>(LockResource(LoadResource(module, resource)));
        source.assign(data, SizeofResource(module, resource));
        found = true;
    }
    if (loaded)
        FreeLibrary(module);
    if (!found)
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return found;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    return winx::ToUpper(a) == winx::ToUpper(b);
}

}  // namespace

// --- Modules ----------------------------------------------------------------------

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    ModuleTable& table = Modules();
    std::lock_guard lock(table.Lock());
    if (!moduleName)
        return table.Main().Handle();
    if (Module* module = table.FindCompiled(moduleName))
        return module->Handle();
    if (Module* module = table.FindFileByName(moduleName))
        return module->Handle();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD)
{
    if (winx::HasParentComponent(View(fileName))) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    const auto path = RealFilePath(fileName);
    if (!path)
        return nullptr;

    ModuleTable& table = Modules();
    {
        std::lock_guard lock(table.Lock());
        if (Module* module = table.FindFile(*path)) {
            ++module->References();
            return module->Handle();
        }
    }

    // Read outside the lock: a large module must not hold up other look-ups.
    const std::string native = winx::Utf16ToUtf8(*path);
    struct stat status {};
    if (::stat(native.c_str(), &status) != 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto module = std::make_unique<Module>(*path, true);
    if (!ReadModuleArchive(native, static_cast<std::uint64_t>(status.st_size), *module)) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }

    std::lock_guard lock(table.Lock());
    if (Module* loadedMeanwhile = table.FindFile(*path)) {
        ++loadedMeanwhile->References();
        return loadedMeanwhile->Handle();
    }
    return table.AddFile(std::move(module)).Handle();
}

BOOL FreeLibrary(HMODULE handle)
{
    ModuleTable& table = Modules();
    std::lock_guard lock(table.Lock());
    Module* module = handle ? table.Resolve(handle) : nullptr;
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (module->IsFile() && --module->References() == 0) {
        if (table.ResourceInstance() == handle)
            table.SetResourceInstance(nullptr);
        table.RemoveFile(module);
    }
    return TRUE;
}

// --- Resources -------------------------------------------------------------------

HRSRC FindResourceW(HMODULE handle, LPCWSTR name, LPCWSTR type)
{
    if (!IS_INTRESOURCE(name) && winx::HasParentComponent(View(name))) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    ModuleTable& table = Modules();
    std::lock_guard lock(table.Lock());
    Module* module = table.Resolve(handle);
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return module->Find(KeyOf(type), KeyOf(name));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<BYTE*>(static_cast<Resource*>(resource)->data);
}

LPVOID LockResource(HGLOBAL data)
{
    return data;
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    if (!resource)
        return 0;
    const std::size_t size = static_cast<Resource*>(resource)->size;
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
}

// --- Version information ------------------------------------------------------------

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle)
{
    if (handle)
        *handle = 0;
    std::string source;
    if (!ReadVersionSource(fileName, source))
        return 0;
    return static_cast<DWORD>(BuildVersionBlock(source).size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, LPVOID data)
{
    std::string source;
    if (!data || !ReadVersionSource(fileName, source)) {
        if (!data)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<BYTE> block = BuildVersionBlock(source);
    if (length < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length)
{
    if (!block || !subBlock || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const BYTE*>(block);
    VersionBlockHeader header;
    std::memcpy(&header, bytes, sizeof header);
    if (header.magic != kVersionBlockMagic ||
        header.stringCount > (header.totalSize - sizeof header) / sizeof(VersionString)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    const auto answer = [&](const void* value, UINT size) {
        *buffer = const_cast<void*>(value);
        if (length)
            *length = size;
        return TRUE;
    };

    const std::u16string_view path(subBlock);
    if (path == u"\\" || path.empty())
        return answer(bytes + offsetof(VersionBlockHeader, fixed), sizeof(VS_FIXEDFILEINFO));
    if (EqualsNoCase(path, u"\\VarFileInfo\\Translation"))
        return answer(bytes + offsetof(VersionBlockHeader, translation), sizeof(DWORD));

    constexpr std::u16string_view kStrings = u"\\StringFileInfo\\040904B0\\";
    if (path.size() > kStrings.size() && EqualsNoCase(path.substr(0, kStrings.size()), kStrings)) {
        const std::u16string key = winx::ToUpper(path.substr(kStrings.size()));
        for (DWORD i = 0; i < header.stringCount; ++i) {
            VersionString entry;
            std::memcpy(&entry, bytes + sizeof header + i * sizeof entry, sizeof entry);
            if (entry.keyOffset >= header.totalSize || entry.valueOffset >= header.totalSize)
                break;
            const auto* entryKey = reinterpret_cast<const char16_t*>(bytes + entry.keyOffset);
            if (winx::ToUpper(entryKey) == key)
                return answer(bytes + entry.valueOffset, entry.valueLength);
        }
    }
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}

namespace winx {

std::size_t RegisterEmbeddedResources(const char* moduleName, const EmbeddedResource* entries, std::size_t count)
{
    ModuleTable& table = Modules();
    std::lock_guard lock(table.Lock());
    Module& module = table.CompiledModule(Utf8ToUtf16(moduleName ? moduleName : ""));
    std::size_t registered = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string type = Utf8ToUtf16(entries[i].type ? entries[i].type : "");
        const std::u16string name = Utf8ToUtf16(entries[i].name ? entries[i].name : "");
        if (IsRefusedComponent(type, name) || (!entries[i].data && entries[i].size != 0))
            continue;
        auto resource = std::make_unique<Resource>();
        resource->data = entries[i].data;
        resource->size = entries[i].size;
        module.Put(TextKey(type), TextKey(name), std::move(resource));
        ++registered;
    }
    return registered;
}

bool RegisterResource(std::u16string_view moduleName, LPCWSTR type, LPCWSTR name, const void* data, std::size_t size)
{
    if ((!IS_INTRESOURCE(type) && (View(type).empty() || HasParentComponent(View(type)))) ||
        (!IS_INTRESOURCE(name) && (View(name).empty() || HasParentComponent(View(name)))) || (!data && size != 0))
        return false;
    ModuleTable& table = Modules();
    std::lock_guard lock(table.Lock());
    Module& module = table.CompiledModule(moduleName);
    if (!data) {
        module.Remove(KeyOf(type), KeyOf(name));
        return true;
    }
    auto resource = std::make_unique<Resource>();
    const auto* bytes = static_cast<const BYTE*>(data);
    resource->owned.assign(bytes, bytes + size);
    resource->data = resource->owned.data();
    resource->size = size;
    module.Put(KeyOf(type), KeyOf(name), std::move(resource));
    return true;
}

HMODULE GetResourceInstance()
{
    ModuleTable& table = Modules();
    std::lock_guard lock(table.Lock());
    return table.ResourceInstance() ? table.ResourceInstance() : table.Main().Handle();
}

void SetResourceInstance(HMODULE module)
{
    ModuleTable& table = Modules();
    std::lock_guard lock(table.Lock());
    table.SetResourceInstance(module);
}

bool HasParentComponent(std::u16string_view name)
{
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == u"..")
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace winx
