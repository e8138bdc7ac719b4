#include "qbclient/markup/files/OpenWithHelper.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/markup/clipboard/EditorHost.h"
#include "qbclient/markup/files/FileController.h"
#include "qbclient/markup/files/NewFile.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"

#include "platform/File.h"
#include "platform/Shell.h"

#include <algorithm>
#include <cstring>

namespace {

HRESULT CopyOut(const CString& text, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    const size_t bytes = (static_cast<size_t>(text.GetLength()) + 1) * sizeof(char16_t);
    auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, text.GetString(), bytes);
    *out = copy;
    return S_OK;
}

// A name a handler hands out, freed after it was copied.
bool TakeName(HRESULT (IAssocHandler::*get)(LPWSTR*), IAssocHandler& handler, CString& out)
{
    LPWSTR name = nullptr;
    if (FAILED((handler.*get)(&name)) || !name)
        return false;
    out = name;
    ::CoTaskMemFree(name);
    return true;
}

bool IsExistingFile(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

HRESULT CAssocHandler::GetName(LPWSTR* name)
{
    return CopyOut(m_executable, name);
}

HRESULT CAssocHandler::GetUIName(LPWSTR* name)
{
    return CopyOut(m_friendlyName, name);
}

void COpenWithHelper::Clear()
{
    m_handlers.clear();
    m_commands.clear();
}

bool COpenWithHelper::GetResourceFileName(const CString& resourceUrl, CString& name, UINT& uid)
{
    int kind = 0;
    std::vector<UINT> numbers;
    if (!ParseResourceUrl(resourceUrl, kind, numbers) || kind != kResourceUrlDatabase || numbers.empty())
        return false;
    uid = numbers[0];
    name = m_database.GetText(uid, m_database.Aid(AttrDict::FILE_NAME));
    if (name == u"." || name == u"..")
        name.Empty();  // the type's default name below, not a placeholder
    if (!name.IsEmpty())
        MakeValidFileName(name);
    if (name.IsEmpty()) {
        const CString type = m_database.GetText(uid, m_database.Aid(AttrDict::RESOURCE_DATA_TYPE));
        if (CMimeTypeHelper* helper = CSingletonT<CMimeTypeHelper>::Instance())
            helper->GetDefaultFileName(name, type.GetString());
    }
    return !name.IsEmpty();
}

bool COpenWithHelper::AssocQueryString(DWORD, int kind, const CString& text, CString& out)
{
    winx::AppAssociation application;
    if (!winx::FindApplication(text, application)) {
        QB_LOG_DEBUG(u"COpenWithHelper::AssocQueryString: AssocQueryString() failed, hr=0x%08x\n",
                     static_cast<unsigned>(E_FAIL));
        return false;
    }
    out = kind == ASSOCSTR_COMMAND      ? application.command
          : kind == ASSOCSTR_EXECUTABLE ? application.executable
                                        : application.name;
    return !out.IsEmpty();
}

bool COpenWithHelper::AddAssocHandler(const CString& text, bool isProgramId)
{
    if (text.IsEmpty())
        return false;
    QB_LOG_DEBUG(u"COpenWithHelper::AddAssocHandler: %s\n", text.GetString());
    const DWORD flags = isProgramId ? ASSOCF_VERIFY : ASSOCF_VERIFY | ASSOCF_INIT_BYEXENAME;
    CString friendly;
    if (!AssocQueryString(flags, ASSOCSTR_FRIENDLYAPPNAME, text, friendly))
        return false;
    for (const CComPtr<IAssocHandler>& handler : m_handlers) {
        CString listed;
        if (TakeName(&IAssocHandler::GetUIName, *handler, listed) && listed.CompareNoCase(friendly.GetString()) == 0)
            return false;
    }
    CString command;
    CString executable;
    if (!AssocQueryString(flags, ASSOCSTR_COMMAND, text, command) ||
        !AssocQueryString(flags, ASSOCSTR_EXECUTABLE, text, executable))
        return false;
    CComPtr<IAssocHandler> handler;
    handler.Attach(winx::MakeComObject<CAssocHandler>(friendly, command, executable).Detach());
    m_handlers.push_back(std::move(handler));
    return true;
}

bool COpenWithHelper::EnumAssocHandlers(IOpenWithMenu& menu, UINT firstId, UINT lastId, const CString& resourceUrl)
{
    Clear();
    CString name;
    UINT uid = 0;
    if (!GetResourceFileName(resourceUrl, name, uid))
        return false;
    const char16_t* extension = FindExtension(name.GetString());
    if (!extension || !*extension)
        return false;
    CString mimeType;
    if (CMimeTypeHelper* helper = CSingletonT<CMimeTypeHelper>::Instance())
        helper->GetMimeType(mimeType, name.GetString());
    const std::vector<winx::AppAssociation> applications = winx::FindMimeTypeApplications(mimeType);
    if (applications.empty())
        QB_LOG_DEBUG(u"COpenWithHelper::EnumAssocHandlers: SHAssocEnumHandlers() failed, hr=0x%08x\n",
                     static_cast<unsigned>(E_FAIL));
    for (const winx::AppAssociation& application : applications)
        AddAssocHandler(application.desktopId, true);
    // Only programs that are there can open the file.
    std::erase_if(m_handlers, [](const CComPtr<IAssocHandler>& handler) {
        CString path;
        return !TakeName(&IAssocHandler::GetName, *handler, path) || !IsExistingFile(path);
    });
    if (m_handlers.empty())
        return false;
    UINT position = 0;
    UINT id = firstId;
    for (const CComPtr<IAssocHandler>& handler : m_handlers) {
        if (id > lastId)
            break;
        CString text;
        if (!TakeName(&IAssocHandler::GetUIName, *handler, text))
            continue;
        menu.InsertItem(position++, text, id);
        m_commands[id++] = handler;
    }
    if (position > 0)
        menu.InsertSeparator(position);
    return true;
}

bool COpenWithHelper::GetHandlerPath(UINT commandId, CString& path)
{
    const auto found = m_commands.find(commandId);
    if (found == m_commands.end())
        return false;
    const bool listed = std::any_of(m_handlers.begin(), m_handlers.end(),
                                    [&](const CComPtr<IAssocHandler>& handler) { return handler == found->second; });
    return listed && TakeName(&IAssocHandler::GetName, *found->second, path) && !path.IsEmpty() &&
           IsExistingFile(path);
}

CString COpenWithHelper::GetAttachmentsFolder() const
{
    CString folder = m_database.GetDatabasePath();
    const char16_t* name = FindFileName(folder.GetString());
    folder = folder.IsEmpty() ? Context::GetDatabasesFolder() : folder.Left(static_cast<int>(name - folder.GetString()));
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/')
        folder += u"/";
    return folder + u"Attachments/";
}

bool COpenWithHelper::ChooseProgram(const CString& resourceUrl)
{
    CString name;
    UINT uid = 0;
    GetResourceFileName(resourceUrl, name, uid);
    if (uid == 0)
        return false;
    if (name.IsEmpty())
        name = u"tmp";
    const CString folder = GetAttachmentsFolder();
    CreateDirectoryTree(folder.GetString());
    CString path = folder + name;
    CFileController::MakeUniquePath(path);
    CBuffer data;
    if (!m_database.GetResourceData(uid, data) || !WriteNewFile(path, data.GetData(), data.GetSize()))
        return false;
    if (!winx::OpenWithDefaultHandler(path))
        QB_LOG_DEBUG(u"COpenWithHelper::ChooseProgram: SHOpenWithDialog() failed, hr=0x%08x\n",
                     static_cast<unsigned>(HRESULT_FROM_WIN32(::GetLastError())));
    return true;
}
