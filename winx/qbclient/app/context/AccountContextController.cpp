#include "qbclient/app/context/AccountContextController.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"

#include "platform/Error.h"
#include "platform/File.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kEntryName = "AcctCtx";
constexpr const char16_t* kContextExtension = u".context";

unsigned AddressText(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

const char16_t* ZipErrorText(SealedZipError error)
{
    return error == SealedZipError::NotAnArchive ? u"not a zip archive" : u"entry missing or damaged";
}

}  // namespace

CAccountContextController::CAccountContextController() : m_digest(DigestOf({}))
{
    QB_LOG_DEBUG(u"CAccountContextController::ctor: %08x\n", AddressText(this));
    SetAccountContext(this);
}

CAccountContextController::~CAccountContextController()
{
    QB_LOG_DEBUG(u"CAccountContextController::dtor: %08x\n", AddressText(this));
    if (GetAccountContext() == this)
        SetAccountContext(nullptr);
}

CAccountContextController::Digest CAccountContextController::DigestOf(const std::string& text)
{
    CMd5 md5;
    md5.Compute(text.data(), text.size());
    Digest digest{};
    std::memcpy(digest.data(), md5.GetDigest(), digest.size());
    return digest;
}

bool CAccountContextController::GetKey(SealedZipKey& key) const
{
    const CString hex = Global::Instance().AccountContextKey.Get();
    CBuffer bytes;
    if (hex.GetLength() != static_cast<int>(key.size() * 2) || HexToBytes(hex.GetString(), bytes) != key.size() * 2)
        return false;
    std::memcpy(key.data(), bytes.GetData(), key.size());
    return true;
}

bool CAccountContextController::Open()
{
    CCriticalSectionScope scope(m_lock);
    if (!Load())
        m_root = std::make_unique<CJSONObject>();
    return m_root != nullptr;
}

bool CAccountContextController::Load()
{
    m_loading = true;
    struct CLoadingScope {
        bool& flag;
        ~CLoadingScope() { flag = false; }
    } loading{m_loading};
    m_root.reset();
    m_digest = DigestOf({});
    m_path.Empty();

    const CBaseController* controller = CBaseController::Peek();
    const CQBBase* base = controller ? controller->GetNoteDatabase() : nullptr;
    if (base && base->IsOpen())
        m_path = base->GetDatabasePath() + kContextExtension;
    if (m_path.IsEmpty())
        return false;

    std::string file;
    if (!winx::ReadWholeFile(m_path, file, kMaxFileBytes)) {
        if (FileExists(m_path.GetString()))
            QB_LOG_DEBUG(u"CAccountContextController::Load: Failed to read %s\n", m_path.GetString());
        return false;
    }
    if (file.empty())
        return false;
    SealedZipKey key{};
    if (!GetKey(key))
        return false;
    std::string text;
    const SealedZipError error = OpenZipImage(key, file, kEntryName, kMaxTextBytes, text);
    key.fill(0);
    switch (error) {
    case SealedZipError::None:
        break;
    case SealedZipError::NotAnArchive:
        QB_LOG_DEBUG(u"CAccountContextController::Load: zip.Open() failed, error: %s\n", ZipErrorText(error));
        return false;
    case SealedZipError::BadEntry:
        QB_LOG_DEBUG(u"CAccountContextController::Load: zip.UnZip() failed, error: %s\n", ZipErrorText(error));
        return false;
    default:
        QB_LOG_DEBUG(u"CAccountContextController::Load: File is corrupt: %s\n", m_path.GetString());
        return false;
    }
    CJSONReader reader;
    m_root = reader.ParseObjectUtf8(text);
    if (m_root)
        m_digest = DigestOf(text);
    return true;
}

CJSONObject* CAccountContextController::GetContextValue(const CString& section, bool create)
{
    CCriticalSectionScope scope(m_lock);
    if (!m_root)
        return nullptr;
    if (CJSONObject* found = m_root->GetObject(section))
        return found;
    // A member of that name that is no object counts as missing.
    return create ? m_root->AddObject(section) : nullptr;
}

bool CAccountContextController::Save()
{
    CCriticalSectionScope scope(m_lock);
    if (!m_root)
        return false;
    if (m_path.IsEmpty()) {
        QB_LOG_DEBUG(u"CAccountContextController::Save: Context file is not set\n");
        return false;
    }
    std::string text;
    if (!m_root->ToStdString(text, 0)) {
        QB_LOG_DEBUG(u"CAccountContextController::Save: Failed to generate file content: %s\n", m_path.GetString());
        return false;
    }
    // The digest follows loads only: a change once written is written again.
    if (DigestOf(text) == m_digest)
        return true;
    SealedZipKey key{};
    std::string image;
    const bool sealed = GetKey(key) && SealZipImage(key, kEntryName, text, image);
    key.fill(0);
    if (!sealed) {
        QB_LOG_DEBUG(u"CAccountContextController::Save: zip.Zip() failed, error: %s\n", u"cannot make the archive");
        return false;
    }
    if (!winx::WritePrivateFileAtomically(m_path, image.data(), image.size())) {
        const DWORD error = GetLastError();
        QB_LOG_DEBUG(u"CAccountContextController::Save: Failed to write file: 0x%08x %s\n", error, m_path.GetString());
        return false;
    }
    return true;
}

void CAccountContextController::Close()
{
    CCriticalSectionScope scope(m_lock);
    Save();
    m_root.reset();
}

void CApplicationBaseHooks::LoadAccountContext()
{
    CAccountContextController::Instance()->Open();
}

void CApplicationBaseHooks::ReleaseAccountContext()
{
    if (CAccountContextController* context = CAccountContextController::Peek())
        context->Close();
}
