#pragma once
// Named data of the program: resources of its modules, module files, files
// beside the program, and whatever a hook supplies first.
//
// A resource name is an optional module path and a '/', the name, and an
// optional '.' with a type: "Strings.xml" is the resource STRINGS of type
// XML, "Page" the RT_HTML resource PAGE, "Images/app.png" the resource APP of
// type PNG in the module file "Images" (a relative module path is taken from
// the program's folder). Look-ups replace every character of the name other
// than a letter, a digit or '_' by '_' and ignore case. At most 259
// characters of a name are used. A name or module path with a ".."
// component is refused, so that no name reaches outside the program's
// folder.

#include "qbclient/core/buffers/Buffer.h"

#include "platform/Resources.h"
#include "platform/String.h"
#include "platform/Types.h"

// Called as hook(buffer, name, may read files) before the program's own
// look-up; true when it filled the buffer. A hook that loads resource data
// itself gets the normal look-up for that nested load (the hook is not
// called again on the same thread while it runs).
using ResourceDataHook = bool (*)(CBuffer& buffer, const char16_t* name, bool mayReadFiles);

// Installs the process-wide hook (null: none) and returns the previous one.
// Set before use, normally once.
ResourceDataHook SetResourceDataHook(ResourceDataHook hook);

// Fills `buffer` with the named data, replacing what it held: the hook
// first; then, when files may be read, the file of that name
// (LoadFromAppFolder); then the resource, in the module file the name
// names, else in the resource module (the language library while one is in
// use) and then in the main module. False when nothing is found.
bool LoadResourceData(CBuffer& buffer, const char16_t* name, bool mayReadFiles = false,
                      bool relativeToProgram = true);

// Reads a whole non-empty file into `buffer` (emptied first): the name in
// the program's folder when `relativeToProgram`, else the name as a path.
bool LoadFromAppFolder(CBuffer& buffer, const char16_t* name, bool relativeToProgram);

// Finds a resource of a module (null: the main module) by name and type
// (a text or MAKEINTRESOURCEW); true when it exists and is not empty. The
// data belong to the module.
bool FindResourceData(HMODULE module, const char16_t* name, LPCWSTR type, const void*& data, DWORD& size);

// The resource part of LoadResourceData without copying: the data stay
// readable for the rest of the run (a module file opened for them stays
// loaded).
bool FindResourceInModules(const char16_t* name, const void*& data, DWORD& size);
