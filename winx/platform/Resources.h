#pragma once
// Resources compiled into a program, resource-only module files, and the
// version information of the program.
//
// Modules. A module is a named set of resources, each keyed by a type and a
// name. There are two kinds:
// - Compiled-in modules: the bytes live in the program itself. The build
//   turns the files of a folder into a generated source that registers them
//   (cmake/EmbedResources.cmake, qb_embed_resources); code may also register
//   resources at run time (RegisterResource). The main module, which
//   GetModuleHandleW(nullptr) names, is the compiled-in module with the empty
//   name; other compiled-in modules have a name of their own.
// - Module files: resource-only libraries (the language libraries, the image
//   libraries of the display scales) loaded by file name with
//   LoadLibraryExW. Such a file is a zip archive whose entries are named
//   "<TYPE>/<NAME>"; everything after the first '/' is the name. Its entries
//   are read whole when it loads and stay in memory until the last
//   FreeLibrary. Loading the same file twice gives the same handle and counts
//   one more reference, as Windows does. No code is ever run from a module.
//
// Types and names are a number (MAKEINTRESOURCEW, or a text "#<digits>") or
// a text, compared without regard to case; generated tables and module-file
// entries follow the same rule ("#23/STRINGS" is the RT_HTML resource
// STRINGS, "png/app" the resource APP of type PNG). A name with a ".."
// component (between '/' or '\' separators) is refused everywhere: it is
// never registered, read from a module file or found.
//
// Version information. The program's version comes from the build (the
// project version and the source revision, generated at configure time) and
// is the RT_VERSION resource 1 of the main module unless the program
// registers one of its own; a module file may carry one as entry "#16/#1".
// Its data are UTF-8 lines "Key=Value": "FileVersion" and "ProductVersion"
// ("a.b.c.d") fill the fixed file information, and every line is a string of
// the one string table "040904b0" (US English, UTF-16). VerQueryValueW
// answers "\", "\VarFileInfo\Translation" and
// "\StringFileInfo\040904b0\<Key>" (any case).
//
// Every function is safe to call from any thread. Failures set the thread's
// last error.

#include "platform/String.h"
#include "platform/Sync.h"  // HANDLE
#include "platform/Types.h"
#include "platform/Window.h"  // HMODULE, IS_INTRESOURCE

#include <cstddef>
#include <cstdint>
#include <string_view>

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

// A number as a resource type or name (IS_INTRESOURCE is in Window.h).
inline LPCWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id)); }

inline constexpr WORD RT_CURSOR_ID = 1;
inline constexpr WORD RT_BITMAP_ID = 2;
inline constexpr WORD RT_ICON_ID = 3;
inline constexpr WORD RT_MENU_ID = 4;
inline constexpr WORD RT_DIALOG_ID = 5;
inline constexpr WORD RT_STRING_ID = 6;
inline constexpr WORD RT_FONT_ID = 8;
inline constexpr WORD RT_ACCELERATOR_ID = 9;
inline constexpr WORD RT_RCDATA_ID = 10;
inline constexpr WORD RT_MESSAGETABLE_ID = 11;
inline constexpr WORD RT_VERSION_ID = 16;
inline constexpr WORD RT_HTML_ID = 23;
inline constexpr WORD RT_MANIFEST_ID = 24;

inline const LPCWSTR RT_CURSOR = MAKEINTRESOURCEW(RT_CURSOR_ID);
inline const LPCWSTR RT_BITMAP = MAKEINTRESOURCEW(RT_BITMAP_ID);
inline const LPCWSTR RT_ICON = MAKEINTRESOURCEW(RT_ICON_ID);
inline const LPCWSTR RT_MENU = MAKEINTRESOURCEW(RT_MENU_ID);
inline const LPCWSTR RT_DIALOG = MAKEINTRESOURCEW(RT_DIALOG_ID);
inline const LPCWSTR RT_STRING = MAKEINTRESOURCEW(RT_STRING_ID);
inline const LPCWSTR RT_FONT = MAKEINTRESOURCEW(RT_FONT_ID);
inline const LPCWSTR RT_ACCELERATOR = MAKEINTRESOURCEW(RT_ACCELERATOR_ID);
inline const LPCWSTR RT_RCDATA = MAKEINTRESOURCEW(RT_RCDATA_ID);
inline const LPCWSTR RT_MESSAGETABLE = MAKEINTRESOURCEW(RT_MESSAGETABLE_ID);
inline const LPCWSTR RT_VERSION = MAKEINTRESOURCEW(RT_VERSION_ID);
inline const LPCWSTR RT_HTML = MAKEINTRESOURCEW(RT_HTML_ID);
inline const LPCWSTR RT_MANIFEST = MAKEINTRESOURCEW(RT_MANIFEST_ID);

// LoadLibraryExW flags. Every load here is a data-file load, whichever of
// these is given.
inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
inline constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;

// --- Modules ------------------------------------------------------------------

// Null: the main module. A name: the compiled-in module of that name, else
// a loaded module file whose file name (the last path component) is that
// name. Null with ERROR_MOD_NOT_FOUND otherwise. Takes no reference.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// Loads a module file as data (see above). A missing file fails with
// ERROR_MOD_NOT_FOUND, a file that is not a well-formed zip archive (or an
// entry that fails its check) with ERROR_BAD_EXE_FORMAT; a name with a ".."
// component with ERROR_INVALID_NAME. `reserved` is ignored.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);

// Drops one reference to a module file; the last one unloads it, after
// which pointers into its resources must not be used. Compiled-in modules
// are never unloaded (TRUE). FALSE with ERROR_INVALID_HANDLE for a handle
// that names no module.
BOOL FreeLibrary(HMODULE module);

// --- Resources ----------------------------------------------------------------

// Finds a resource of a module (null: the main module). Null with
// ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND when it is not
// there, ERROR_INVALID_HANDLE for a handle that names no module.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The resource's data: LockResource gives its first byte. The data belong to
// the module and stay valid while the module is loaded.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
// The size of the data in bytes (0 for null).
DWORD SizeofResource(HMODULE module, HRSRC resource);

// --- Version information -------------------------------------------------------

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
inline constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;
inline constexpr DWORD VFT_APP = 0x00000001;
inline constexpr DWORD VFT_DLL = 0x00000002;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// The size of the version block of a file: the program's own file (the path
// GetModuleFilePath gives) or a module file. 0 with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the file has none (every other file),
// ERROR_FILE_NOT_FOUND when it does not exist. `handle` (may be null) is set
// to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
// Copies the version block into `data`; ERROR_INSUFFICIENT_BUFFER when
// `length` is smaller than the size above.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, LPVOID data);
// Looks a value up in a block that GetFileVersionInfoW filled: a pointer
// into the block and its length (bytes for the fixed information and the
// translation, characters with the terminator for strings). FALSE when the
// value is absent or the block is not one.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

namespace winx {

// One entry of a generated resource table: UTF-8 type and name texts as a
// file name would carry them (see the rules above).
struct EmbeddedResource {
    const char* type;
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// Registers a table of resources whose bytes live for the whole run (the
// generated sources call this). `module` is UTF-8, empty for the main module.
// Entries with a ".." component or an empty name or type are skipped; a
// later registration of the same type and name replaces the earlier one.
// Returns the count of entries registered.
std::size_t RegisterEmbeddedResources(const char* module, const EmbeddedResource* entries, std::size_t count);

// Registers one resource with a copy of its bytes in a compiled-in module
// (empty: the main module), replacing one of the same type and name. A null
// `data` with size 0 removes the resource. False for a refused name.
bool RegisterResource(std::u16string_view module, LPCWSTR type, LPCWSTR name, const void* data, std::size_t size);

// The module that holds the user-interface resources (the language library
// while one is in use); the main module until set. Setting null goes back to
// the main module. The caller keeps the module loaded while it is set.
HMODULE GetResourceInstance();
void SetResourceInstance(HMODULE module);

// Whether a resource name has a ".." component.
bool HasParentComponent(std::u16string_view name);

}  // namespace winx
