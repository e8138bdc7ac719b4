#pragma once
// What the clipboard and drop conversions ask of the note editor they work
// for: its resource map, its register of encrypted blocks, its to-do count,
// and the HTML note control that adds resources to its open note. The
// editors implement these; tests use small doubles.
//
// Also the editor's resource URLs: "qb-resource://database/<uid>:<n>" names
// a stored resource (the n-th reference to it), "pprotect:" an encrypted
// block.
//
// Threads: the editor's (the user-interface thread).

#include "qbclient/markup/qbex/QBImport.h"  // CResourceData

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CQBBase;

// Kinds of ParseResourceUrl.
inline constexpr int kResourceUrlDatabase = 1;
inline constexpr int kResourceUrlEncrypted = 2;

// Reads one of the editor's resource URLs: its kind and up to three numbers
// of the first "(\d+)(?::(\d+)(?:\.(\d+))?)?" in it. False for any other URL
// and for one without a number.
bool ParseResourceUrl(const CString& url, int& kind, std::vector<UINT>& numbers);

// The database resource URL of a resource and its reference number.
CString MakeResourceUrl(UINT uid, UINT reference);

// One entry of an editor's resource map, found by the lower-case hash.
struct CEditorResource {
    UINT uid = 0;
    CString mimeType;
    CString fileName;
    bool attachment = false;
    UINT useCounter = 0;   // references handed out so far
    bool notLoaded = false;
};

// The editor a paste goes into.
class IEditorPasteTarget {
public:
    virtual CQBBase& GetDatabase() = 0;
    // The map's entry of a lower-case hash; null when none.
    virtual CEditorResource* FindResource(const CString& hash) = 0;
    // Creates the resource in the open note and enters it in the map; null
    // when it cannot.
    virtual CEditorResource* CreateResource(const CResourceData& record) = 0;
    // Registers an encrypted block; `number` may be changed by the editor.
    virtual void RegisterCryptBlock(const CString& cipherText, const CString& hint, const CString& cipher,
                                    const CString& length, UINT& number) = 0;
    // The editor's running count of to-do items.
    virtual UINT& TodoCounter() = 0;

protected:
    ~IEditorPasteTarget() = default;
};

// The HTML note control a drop goes into.
class IHtmlNoteControl {
public:
    // Whether the note database is open and the control shows a note.
    virtual bool CanTakeDrop() = 0;
    // Adds the bytes to the open note as a resource: its uid and the number
    // of this reference. False when it cannot.
    virtual bool AddResource(const BYTE* bytes, size_t size, const CString& mimeType, const CString& fileName,
                             const CString& sourceUrl, UINT& uid, UINT& reference) = 0;
    // Attaches a file to the note.
    virtual bool AttachFile(const CString& path) = 0;

protected:
    ~IHtmlNoteControl() = default;
};
