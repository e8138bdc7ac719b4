#pragma once
// COpenWithHelper: the open-with submenu of an attachment in the note
// editor. For a resource's file type it lists the applications that open
// it (the desktop's application entries and MIME associations stand for
// the shell's association handlers), maps the chosen menu command to its
// application, and offers "another program": the resource is written to a
// file in the attachments folder and handed to the desktop's opener.
//
// Ownership: one helper per editor; it holds each listed handler with one
// reference until the next listing or Clear.
// Threads: the editor's user-interface thread; a handler's reference count
// is atomic.

#include "platform/Clipboard.h"  // IDataObject
#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <vector>

class CQBBase;

// The association handler interface, in slot order.
struct IAssocHandler : IUnknown {
    static constexpr IID Iid = {0xF04061AC, 0x1659, 0x4A3F, {0xA9, 0x54, 0x77, 0x5A, 0xA5, 0x7F, 0xC0, 0x83}};
    using Base = IUnknown;

    // The program's path, a copy the caller frees with CoTaskMemFree.
    virtual HRESULT GetName(LPWSTR* name) = 0;
    // The name a menu shows, freed the same way.
    virtual HRESULT GetUIName(LPWSTR* name) = 0;
    virtual HRESULT GetIconLocation(LPWSTR* path, int* index) = 0;
    virtual HRESULT NeedsElevation() = 0;
    virtual HRESULT Invoke(IDataObject* data) = 0;
    virtual HRESULT CreateInvoker(IDataObject* data, IUnknown** invoker) = 0;
};

// A handler made from an application entry.
class CAssocHandler final : public CComRefCounted<IAssocHandler> {
public:
    CAssocHandler(const CString& friendlyName, const CString& command, const CString& executable)
        : m_friendlyName(friendlyName), m_command(command), m_executable(executable)
    {
    }

    HRESULT GetName(LPWSTR* name) override;
    HRESULT GetUIName(LPWSTR* name) override;
    HRESULT GetIconLocation(LPWSTR*, int*) override { return E_NOTIMPL; }
    HRESULT NeedsElevation() override { return E_NOTIMPL; }
    HRESULT Invoke(IDataObject*) override { return E_NOTIMPL; }
    HRESULT CreateInvoker(IDataObject*, IUnknown**) override { return E_NOTIMPL; }

private:
    CString m_friendlyName;
    CString m_command;
    CString m_executable;
};

// The menu the helper fills: the editor's open-with submenu.
class IOpenWithMenu {
public:
    virtual void InsertItem(UINT position, const CString& text, UINT commandId) = 0;
    virtual void InsertSeparator(UINT position) = 0;

protected:
    ~IOpenWithMenu() = default;
};

// Kinds of text of COpenWithHelper::AssocQueryString.
inline constexpr int ASSOCSTR_COMMAND = 1;
inline constexpr int ASSOCSTR_EXECUTABLE = 2;
inline constexpr int ASSOCSTR_FRIENDLYAPPNAME = 4;
// Flags of COpenWithHelper::AssocQueryString (accepted; the desktop entry
// is the only source).
inline constexpr DWORD ASSOCF_INIT_BYEXENAME = 0x2;
inline constexpr DWORD ASSOCF_VERIFY = 0x40;

class COpenWithHelper {
public:
    // The database is borrowed and outlives the helper.
    explicit COpenWithHelper(CQBBase& database) : m_database(database) {}
    ~COpenWithHelper() { Clear(); }
    COpenWithHelper(const COpenWithHelper&) = delete;
    COpenWithHelper& operator=(const COpenWithHelper&) = delete;

    // Lists the applications for the resource's file type and puts them in
    // the menu from position 0 with ids from `firstId` up to `lastId`, then
    // a separator. True when the menu was filled.
    bool EnumAssocHandlers(IOpenWithMenu& menu, UINT firstId, UINT lastId, const CString& resourceUrl);
    // The program of a listed command; true when it is an existing file.
    bool GetHandlerPath(UINT commandId, CString& path);
    // Writes the resource into the attachments folder (a new name when one
    // is taken) and opens it with the desktop's opener.
    bool ChooseProgram(const CString& resourceUrl);
    // Releases every handler.
    void Clear();

    // The resource's file name, made a valid name (else the default name of
    // its type), and its uid; true when the name is not empty.
    bool GetResourceFileName(const CString& resourceUrl, CString& name, UINT& uid);
    // Adds the handler of an application (its desktop entry id); false for
    // an empty text, an unknown application or a friendly name listed
    // already.
    bool AddAssocHandler(const CString& text, bool isProgramId);
    // One text of an application's entry; true when it is not empty.
    bool AssocQueryString(DWORD flags, int kind, const CString& text, CString& out);

    // The attachments folder: "Attachments" beside the note database.
    CString GetAttachmentsFolder() const;

private:
    CQBBase& m_database;
    std::vector<CComPtr<IAssocHandler>> m_handlers;
    std::map<UINT, IAssocHandler*> m_commands;
};
