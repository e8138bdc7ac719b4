#pragma once
// MIME types of note resources and file extensions, in both directions;
// resource classes of MIME types; default names of unnamed attachments; and
// the recognition of a few formats by their first bytes.
//
// The extension map starts as the general table and remembers every answer
// worked out later (from the system's classes-root "Content Type", or the
// default "application/octet-stream"), so an extension keeps its first
// answer for the life of the process.

#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <map>
#include <set>

// Resource-class flags of CMimeTypeHelper::GetMimeTypeFlags.
inline constexpr DWORD MIMETYPE_FLAG_DISPLAYABLE = 0x01;  // images and PDF
inline constexpr DWORD MIMETYPE_FLAG_IMAGE = 0x10;
inline constexpr DWORD MIMETYPE_FLAG_AUDIO = 0x20;
inline constexpr DWORD MIMETYPE_FLAG_INK = 0x40;
inline constexpr DWORD MIMETYPE_FLAG_PDF = 0x100;
inline constexpr DWORD MIMETYPE_FLAG_VIDEO = 0x200;
inline constexpr DWORD MIMETYPE_FLAG_WORD = 0x400;
inline constexpr DWORD MIMETYPE_FLAG_SPREADSHEET = 0x800;
inline constexpr DWORD MIMETYPE_FLAG_PRESENTATION = 0x1000;
inline constexpr DWORD MIMETYPE_FLAG_PAGES = 0x2000;
inline constexpr DWORD MIMETYPE_FLAG_NUMBERS = 0x4000;
inline constexpr DWORD MIMETYPE_FLAG_KEYNOTE = 0x8000;
inline constexpr DWORD MIMETYPE_FLAG_PLAIN_TEXT = 0x10000;
inline constexpr DWORD MIMETYPE_FLAG_HTML = 0x20000;

// The process-wide helper: CSingletonT<CMimeTypeHelper>::Instance(). Every
// operation on its maps holds its lock for the whole call, so any thread may
// use it.
class CMimeTypeHelper {
public:
    CMimeTypeHelper();
    virtual ~CMimeTypeHelper();
    CMimeTypeHelper(const CMimeTypeHelper&) = delete;
    CMimeTypeHelper& operator=(const CMimeTypeHelper&) = delete;

    // The name's extension (with its dot) in lower case; empty when none.
    static CString& GetLowerExtension(CString& out, const char16_t* name);

    // The MIME type of the name's extension: LookupMimeType, else
    // "application/octet-stream", which is then remembered for the extension.
    CString& GetMimeType(CString& out, const char16_t* name, bool includeWebTypes = false);

    // The extension map, then (with `includeWebTypes`) ".css" and ".js", then
    // the classes root's "Content Type" of the extension when it reads as
    // "type/subtype" (remembered). False when none answers.
    bool LookupMimeType(const char16_t* name, CString& out, bool includeWebTypes = false);

    // The built-in table only, with the extension exactly as written;
    // "application/octet-stream" when absent. Nothing is remembered.
    CString& GetBuiltinMimeType(CString& out, const char16_t* name);

    // The extension (with its dot) of a MIME type (exact, case-sensitive):
    // the MIME type table, else the first extension of the extension map
    // that maps to it, leaving out the extensions that were given the
    // default answer. False when none does.
    bool GetExtension(const char16_t* mimeType, CString& out);

    // "Image", "Audio", "Ink" or "Attachment" by the type's flags, with the
    // type's extension or ".bin".
    CString& GetDefaultFileName(CString& out, const char16_t* mimeType);

    // Appends the type's extension to a path that has none; true when
    // appended.
    bool EnsureFileExtension(const char16_t* mimeType, CString& path);

    // The resource-class flags of a MIME type (exact, case-sensitive); else
    // 0x10 for "image/", 0x20 for "audio/", 0x200 for "video/" prefixes, else 0.
    static DWORD GetMimeTypeFlags(const char16_t* mimeType);

    // The type that the data's first bytes announce (JPEG, PNG, GIF, BMP,
    // WebP, PDF, ink); the data must be longer than the signature. `out` is
    // emptied first; false when none matches.
    static bool GetMimeTypeFromContent(const void* bytes, UINT count, CString& out);

    // A string value of a key under HKEY_CLASSES_ROOT (REG_SZ or
    // REG_EXPAND_SZ, at most 260 characters, terminated), else the system's
    // own answer for it; true when the text is not empty.
    static bool QueryClassesRootString(const char16_t* subKey, const char16_t* valueName, CString& out);

private:
    // Looks the name up; the caller holds the lock.
    bool LookupLocked(const char16_t* name, CString& out, bool includeWebTypes);
    bool GetExtensionLocked(const char16_t* mimeType, CString& out);

    CCriticalSection m_lock;
    std::map<CString, CString> m_extensions;  // guarded by m_lock
    std::set<CString> m_defaulted;            // keys given the default answer; guarded by m_lock
    std::map<CString, CString> m_webTypes;
};

// Whether the type starts, ignoring case, with "image/png", "image/jpg",
// "image/jpeg" or "image/bmp".
bool IsSupportedImageMimeType(const char16_t* mimeType);
// Whether the type starts with "text/html", ignoring case.
bool IsHtmlMimeType(const char16_t* mimeType);
// Whether the type starts with "text/plain", ignoring case.
bool IsPlainTextMimeType(const char16_t* mimeType);
// Whether the type starts with "video" or "audio", ignoring case.
bool IsAudioOrVideoMimeType(const char16_t* mimeType);
