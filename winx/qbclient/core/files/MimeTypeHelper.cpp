#include "qbclient/core/files/MimeTypeHelper.h"

#include "platform/Error.h"
#include "platform/MediaTypes.h"
#include "platform/Registry.h"
#include "qbclient/core/threads/CriticalSectionLock.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/Paths.h"

#include <pcre2posix.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr const char16_t* kOctetStream = u"application/octet-stream";

struct TableRow {
    const char16_t* key;
    const char16_t* value;
};

// The general table: the initial extension map.
constexpr TableRow kGeneralTable[] = {
    {u".txt", u"text/plain"},
    {u".htm", u"text/html"},
    {u".html", u"text/html"},
    {u".gif", u"image/gif"},
    {u".bmp", u"image/bmp"},
    {u".png", u"image/png"},
    {u".jpg", u"image/jpeg"},
    {u".jpeg", u"image/jpeg"},
    {u".jpe", u"image/jpeg"},
    {u".webp", u"image/webp"},
    {u".svg", u"image/svg+xml"},
    {u".wav", u"audio/wav"},
    {u".mp3", u"audio/mpeg"},
    {u".amr", u"audio/amr"},
    {u".m4a", u"audio/m4a"},
    {u".pdf", u"application/pdf"},
    {u".doc", u"application/vnd.ms-word"},
    {u".ppt", u"application/vnd.ms-powerpoint"},
    {u".xls", u"application/vnd.ms-excel"},
    {u".docx", u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {u".pptx", u"application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {u".xlsx", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {u".pages", u"application/vnd.apple.pages"},
    {u".numbers", u"application/vnd.apple.numbers"},
    {u".keynote", u"application/vnd.apple.keynote"},
    {u".key", u"application/vnd.apple.keynote"},
    {u".zip", u"application/x-compressed"},
    {u".mp4", u"video/mp4"},
    {u".m4v", u"video/mp4"},
    {u".mov", u"video/quicktime"},
    {u".mkv", u"video/x-matroska"},
};

// Rows of the general table that the built-in table leaves out.
constexpr std::u16string_view kNotBuiltin[] = {u".svg", u".zip", u".mp4", u".m4v", u".mov", u".mkv"};

constexpr TableRow kWebTable[] = {
    {u".css", u"text/css"},
    {u".js", u"application/javascript"},
};

constexpr TableRow kMimeTypeExtensions[] = {
    {u"text/plain", u".txt"},
    {u"text/html", u".html"},
    {u"image/webp", u".webp"},
    {u"image/svg+xml", u".svg"},
    {u"image/png", u".png"},
    {u"image/jpg", u".jpg"},
    {u"image/jpeg", u".jpg"},
    {u"image/gif", u".gif"},
    {u"image/bmp", u".bmp"},
    {u"audio/x-wav", u".wav"},
    {u"audio/wav", u".wav"},
    {u"audio/x-m4a", u".m4a"},
    {u"audio/mp4", u".m4a"},
    {u"audio/m4a", u".m4a"},
    {u"audio/mpeg", u".mp3"},
    {u"audio/mp3", u".mp3"},
    {u"audio/amr", u".amr"},
    {u"application/vnd.openxmlformats-officedocument.presentationml.presentation", u".pptx"},
    {u"application/vnd.openxmlformats-officedocument.wordprocessingml.document", u".docx"},
    {u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", u".xlsx"},
    {u"application/vnd.apple.keynote", u".keynote"},
    {u"application/vnd.apple.numbers", u".numbers"},
    {u"application/vnd.apple.pages", u".pages"},
    {u"application/vnd.ms-powerpoint", u".ppt"},
    {u"application/vnd.ms-excel", u".xls"},
    {u"application/vnd.ms-word", u".doc"},
    {u"application/pdf", u".pdf"},
};

struct FlagsRow {
    const char16_t* mimeType;
    DWORD flags;
};

constexpr DWORD kImageFlags = MIMETYPE_FLAG_IMAGE | MIMETYPE_FLAG_DISPLAYABLE;

constexpr FlagsRow kFlagsTable[] = {
    {u"image/gif", kImageFlags},
    {u"image/bmp", kImageFlags},
    {u"image/png", kImageFlags},
    {u"image/jpg", kImageFlags},
    {u"image/jpeg", kImageFlags},
    {u"image/webp", kImageFlags},
    {u"image/svg+xml", kImageFlags},
    {u"application/vnd.quillbox.ink", MIMETYPE_FLAG_INK},
    {u"audio/wav", MIMETYPE_FLAG_AUDIO},
    {u"audio/x-wav", MIMETYPE_FLAG_AUDIO},
    {u"audio/x-m4a", MIMETYPE_FLAG_AUDIO},
    {u"audio/mpeg", MIMETYPE_FLAG_AUDIO},
    {u"audio/mp3", MIMETYPE_FLAG_AUDIO},
    {u"audio/mp4", MIMETYPE_FLAG_AUDIO},
    {u"audio/amr", MIMETYPE_FLAG_AUDIO},
    {u"video/mp4", MIMETYPE_FLAG_VIDEO},
    {u"video/quicktime", MIMETYPE_FLAG_VIDEO},
    {u"video/x-matroska", MIMETYPE_FLAG_VIDEO},
    {u"application/pdf", MIMETYPE_FLAG_PDF | MIMETYPE_FLAG_DISPLAYABLE},
    {u"application/vnd.ms-word", MIMETYPE_FLAG_WORD},
    {u"application/msword", MIMETYPE_FLAG_WORD},
    {u"application/vnd.openxmlformats-officedocument.wordprocessingml.document", MIMETYPE_FLAG_WORD},
    {u"text/html", MIMETYPE_FLAG_HTML},
    {u"text/plain", MIMETYPE_FLAG_PLAIN_TEXT},
    {u"application/vnd.ms-powerpoint", MIMETYPE_FLAG_PRESENTATION},
    {u"application/vnd.openxmlformats-officedocument.presentationml.presentation", MIMETYPE_FLAG_PRESENTATION},
    {u"application/vnd.ms-excel", MIMETYPE_FLAG_SPREADSHEET},
    {u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", MIMETYPE_FLAG_SPREADSHEET},
    {u"application/vnd.apple.pages", MIMETYPE_FLAG_PAGES},
    {u"application/x-iwork-pages-sffpages", MIMETYPE_FLAG_PAGES},
    {u"application/vnd.apple.numbers", MIMETYPE_FLAG_NUMBERS},
    {u"application/x-iwork-numbers-sffnumbers", MIMETYPE_FLAG_NUMBERS},
    {u"application/vnd.apple.keynote", MIMETYPE_FLAG_KEYNOTE},
    {u"application/x-iwork-keynote-sffkey", MIMETYPE_FLAG_KEYNOTE},
};

struct ContentSignature {
    std::string_view leading;  // the first bytes
    std::string_view at8;      // bytes that must follow at offset 8 (may be empty)
    const char16_t* mimeType;
};

// Tried in order. A RIFF container is WebP only when its form type says so:
// WAV and AVI files are RIFF containers too.
constexpr ContentSignature kSignatures[] = {
    {std::string_view("\xFF\xD8", 2), {}, u"image/jpeg"},
    {std::string_view("\x89PNG\r\n", 6), {}, u"image/png"},
    {"GIF89a", {}, u"image/gif"},
    {"GIF87a", {}, u"image/gif"},
    {"BM", {}, u"image/bmp"},
    {"RIFF", "WEBP", u"image/webp"},
    {"%PDF", {}, u"application/pdf"},
    {"RMMessage", {}, u"application/vnd.quillbox.ink"},
};

// The largest classes-root text taken: 260 characters with the terminator.
constexpr DWORD kMaxClassesRootBytes = 260 * sizeof(char16_t);

using TextMap = std::map<CString, CString>;

TextMap MapOf(const TableRow* rows, size_t count)
{
    TextMap map;
    for (size_t i = 0; i < count; ++i)
        map.emplace(rows[i].key, rows[i].value);
    return map;
}

const TextMap& BuiltinTable()
{
    static const TextMap table = [] {
        TextMap map = MapOf(kGeneralTable, std::size(kGeneralTable));
        for (std::u16string_view key : kNotBuiltin)
            map.erase(CString(key));
        return map;
    }();
    return table;
}

const TextMap& MimeTypeExtensionTable()
{
    static const TextMap table = MapOf(kMimeTypeExtensions, std::size(kMimeTypeExtensions));
    return table;
}

const std::map<CString, DWORD>& FlagsTable()
{
    static const std::map<CString, DWORD> table = [] {
        std::map<CString, DWORD> map;
        for (const FlagsRow& row : kFlagsTable)
            map.emplace(row.mimeType, row.flags);
        return map;
    }();
    return table;
}

// "type/subtype" as the classes root may hold it, compiled once per process.
class CContentTypePattern {
public:
    CContentTypePattern() { m_compiled = regcomp(&m_regex, "^[A-Za-z]+/[A-Za-z0-9._+-]+$", 0) == 0; }
    ~CContentTypePattern()
    {
        if (m_compiled)
            regfree(&m_regex);
    }
    CContentTypePattern(const CContentTypePattern&) = delete;
    CContentTypePattern& operator=(const CContentTypePattern&) = delete;

    // The whole text must match: "$" alone would also accept a text that
    // ends in a line feed.
    bool Matches(const std::string& text) const
    {
        regmatch_t match[1] = {};
        return m_compiled && regexec(&m_regex, text.c_str(), 1, match, 0) == 0 && match[0].rm_so == 0 &&
               static_cast<size_t>(match[0].rm_eo) == text.size();
    }

private:
    regex_t m_regex{};
    bool m_compiled = false;
};

bool IsContentTypeText(const CString& text)
{
    static const CContentTypePattern pattern;
    return pattern.Matches(text.ToUtf8());
}

bool StartsWithNoCase(const char16_t* text, std::u16string_view prefix)
{
    if (!text)
        return false;
    const CString head(text, static_cast<int>(std::min(winx::WideLength(text), prefix.size())));
    return head.GetLength() == static_cast<int>(prefix.size()) && head.CompareNoCase(CString(prefix)) == 0;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The system's answer for a classes-root value the registry does not hold.
bool QuerySystemClassesRoot(std::u16string_view subKey, std::u16string_view valueName, CString& out)
{
    if (valueName != u"Content Type" || subKey.empty() || subKey.front() != u'.' ||
        subKey.find_first_of(u"\\/") != std::u16string_view::npos)
        return false;
    return winx::QuerySystemContentType(CString(subKey), out) && !out.IsEmpty();
}

}  // namespace

CMimeTypeHelper::CMimeTypeHelper()
    : m_extensions(MapOf(kGeneralTable, std::size(kGeneralTable))), m_webTypes(MapOf(kWebTable, std::size(kWebTable)))
{
    QB_LOG_DEBUG(u"CMimeTypeHelper::ctor: %08x\n", static_cast<UINT>(reinterpret_cast<std::uintptr_t>(this)));
}

CMimeTypeHelper::~CMimeTypeHelper() = default;

CString& CMimeTypeHelper::GetLowerExtension(CString& out, const char16_t* name)
{
    out = FindExtension(name);
    out.MakeLower();
    return out;
}

CString& CMimeTypeHelper::GetMimeType(CString& out, const char16_t* name, bool includeWebTypes)
{
    CCriticalSectionLock lock(m_lock);
    if (!LookupLocked(name, out, includeWebTypes)) {
        out = kOctetStream;
        CString key;
        GetLowerExtension(key, name);
        if (m_extensions.emplace(key, out).second)
            m_defaulted.insert(key);
    }
    return out;
}

bool CMimeTypeHelper::LookupMimeType(const char16_t* name, CString& out, bool includeWebTypes)
{
    CCriticalSectionLock lock(m_lock);
    return LookupLocked(name, out, includeWebTypes);
}

bool CMimeTypeHelper::LookupLocked(const char16_t* name, CString& out, bool includeWebTypes)
{
    CString key;
    GetLowerExtension(key, name);
    if (const auto found = m_extensions.find(key); found != m_extensions.end()) {
        out = found->second;
        return true;
    }
    if (includeWebTypes) {
        if (const auto found = m_webTypes.find(key); found != m_webTypes.end()) {
            out = found->second;
            return true;
        }
    }
    CString contentType;
    if (!QueryClassesRootString(u"\\" + key, u"Content Type", contentType) || !IsContentTypeText(contentType))
        return false;
    m_extensions.emplace(key, contentType);
    out = contentType;
    return true;
}

CString& CMimeTypeHelper::GetBuiltinMimeType(CString& out, const char16_t* name)
{
    CCriticalSectionLock lock(m_lock);
    const TextMap& table = BuiltinTable();
    const auto found = table.find(CString(FindExtension(name)));
    out = found != table.end() ? found->second : CString(kOctetStream);
    return out;
}

bool CMimeTypeHelper::GetExtension(const char16_t* mimeType, CString& out)
{
    CCriticalSectionLock lock(m_lock);
    return GetExtensionLocked(mimeType, out);
}

bool CMimeTypeHelper::GetExtensionLocked(const char16_t* mimeType, CString& out)
{
    const CString type(mimeType);
    const TextMap& table = MimeTypeExtensionTable();
    if (const auto found = table.find(type); found != table.end()) {
        out = found->second;
        return true;
    }
    // An extension remembered only because nothing knew it (the empty one
    // among them) says nothing about the type.
    for (const auto& [extension, mapped] : m_extensions) {
        if (mapped == type && !m_defaulted.contains(extension)) {
            out = extension;
            return true;
        }
    }
    return false;
}

CString& CMimeTypeHelper::GetDefaultFileName(CString& out, const char16_t* mimeType)
{
    CString extension;
    if (!GetExtension(mimeType, extension))
        extension = u".bin";
    const DWORD flags = GetMimeTypeFlags(mimeType);
    if (flags & MIMETYPE_FLAG_IMAGE)
        out = u"Image";
    else if (flags & MIMETYPE_FLAG_AUDIO)
        out = u"Audio";
    else if (flags & MIMETYPE_FLAG_INK)
        out = u"Ink";
    else
        out = u"Attachment";
    out += extension;
    return out;
}

bool CMimeTypeHelper::EnsureFileExtension(const char16_t* mimeType, CString& path)
{
    if (*FindExtension(path) != 0)
        return false;
    CString extension;
    if (!GetExtension(mimeType, extension))
        return false;
    path += extension;
    return true;
}

DWORD CMimeTypeHelper::GetMimeTypeFlags(const char16_t* mimeType)
{
    const CString type(mimeType);
    const auto& table = FlagsTable();
    if (const auto found = table.find(type); found != table.end())
        return found->second;
    if (StartsWith(type.View(), u"image/"))
        return MIMETYPE_FLAG_IMAGE;
    if (StartsWith(type.View(), u"audio/"))
        return MIMETYPE_FLAG_AUDIO;
    if (StartsWith(type.View(), u"video/"))
        return MIMETYPE_FLAG_VIDEO;
    return 0;
}

bool CMimeTypeHelper::GetMimeTypeFromContent(const void* bytes, UINT count, CString& out)
{
    out.Empty();
    if (!bytes)
        return false;
    const std::string_view data(static_cast<const char*>(bytes), count);
    for (const ContentSignature& signature : kSignatures) {
        const size_t length = signature.at8.empty() ? signature.leading.size() : 8 + signature.at8.size();
        if (data.size() <= length || !data.starts_with(signature.leading))
            continue;
        if (!signature.at8.empty() && data.substr(8, signature.at8.size()) != signature.at8)
            continue;
        out = signature.mimeType;
        return true;
    }
    return false;
}

bool CMimeTypeHelper::QueryClassesRootString(const char16_t* subKey, const char16_t* valueName, CString& out)
{
    // A key path may be written with a leading backslash; the key is the same.
    std::u16string_view path = subKey ? std::u16string_view(subKey) : std::u16string_view();
    while (!path.empty() && path.front() == u'\\')
        path.remove_prefix(1);
    const std::u16string_view value = valueName ? std::u16string_view(valueName) : std::u16string_view();

    winx::CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, CString(path), KEY_READ) != ERROR_SUCCESS)
        return QuerySystemClassesRoot(path, value, out);
    DWORD type = REG_NONE;
    DWORD size = 0;
    const LSTATUS status = RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return QuerySystemClassesRoot(path, value, out);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size < sizeof(char16_t) ||
        size > kMaxClassesRootBytes || size % sizeof(char16_t) != 0)
        return false;

    std::u16string text(size / sizeof(char16_t), u'\0');
    DWORD read = size;
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &read) !=
            ERROR_SUCCESS ||
        read != size || text.back() != 0)
        return false;
    text.resize(text.find(u'\0'));
    out = CString(std::move(text));
    return !out.IsEmpty();
}

bool IsSupportedImageMimeType(const char16_t* mimeType)
{
    return StartsWithNoCase(mimeType, u"image/png") || StartsWithNoCase(mimeType, u"image/jpg") ||
           StartsWithNoCase(mimeType, u"image/jpeg") || StartsWithNoCase(mimeType, u"image/bmp");
}

bool IsHtmlMimeType(const char16_t* mimeType)
{
    return StartsWithNoCase(mimeType, u"text/html");
}

bool IsPlainTextMimeType(const char16_t* mimeType)
{
    return StartsWithNoCase(mimeType, u"text/plain");
}

bool IsAudioOrVideoMimeType(const char16_t* mimeType)
{
    return StartsWithNoCase(mimeType, u"video") || StartsWithNoCase(mimeType, u"audio");
}
