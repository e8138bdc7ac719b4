#include "qbaudio/server/FilterServer.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "qbclient/media/AppDataFolders.h"
#include "qbaudio/FilterInterfaces.h"
#include "qbaudio/amr/AMRDecoder.h"
#include "qbaudio/amr/AMRSplitter.h"
#include "qbaudio/encoders/AMREncoder.h"
#include "qbaudio/encoders/FFEncoder.h"
#include "qbaudio/encoders/GSMEncoder.h"
#include "qbaudio/filters/PCMTransformer.h"
#include "qbaudio/voice/VoiceToTextTransformer.h"
#include "qbaudio/writers/AMRMuxer.h"
#include "qbaudio/writers/FFWriter.h"
#include "qbaudio/writers/GSMWriter.h"

#include <mutex>

namespace qbaudio {

const std::vector<CFactoryTemplate>& FactoryTemplates()
{
    static const std::vector<CFactoryTemplate> templates = {
        {u"Coralink AMRSplitter", CLSID_AMRSplitter, &AMRSplitter::CreateInstance, MEDIASUBTYPE_None,
         MEDIATYPE_Stream, MEDIATYPE_Audio, MEDIASUBTYPE_AMR},
        {u"Coralink AMRDecoder", CLSID_AMRDecoder, &AMRDecoder::CreateInstance, MEDIASUBTYPE_AMR, MEDIATYPE_Audio,
         MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
        {u"Coralink AMREncoder", CLSID_AMREncoder, &AMREncoder::CreateInstance, MEDIASUBTYPE_PCM, MEDIATYPE_Audio,
         MEDIATYPE_Audio, MEDIASUBTYPE_AMR},
        {u"Coralink AMRMuxer", CLSID_AMRMuxer, &AMRMuxer::CreateInstance, MEDIASUBTYPE_AMR, MEDIATYPE_Audio,
         MEDIATYPE_Stream, MEDIASUBTYPE_None},
        {u"Coralink PCMTransformer", CLSID_PCMTransformer, &PCMTransformer::CreateInstance, MEDIASUBTYPE_PCM,
         MEDIATYPE_Audio, MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
        {u"Coralink GSMEncoder", CLSID_GSMEncoder, &GSMEncoder::CreateInstance, MEDIASUBTYPE_PCM, MEDIATYPE_Audio,
         MEDIATYPE_Audio, MEDIASUBTYPE_GSM},
        {u"Coralink GSMWriter", CLSID_GSMWriter, &GSMWriter::CreateInstance, MEDIASUBTYPE_GSM, MEDIATYPE_Audio,
         MEDIATYPE_Stream, MEDIASUBTYPE_None},
        {u"Coralink FFEncoder", CLSID_FFEncoder, &FFEncoder::CreateInstance, MEDIASUBTYPE_PCM, MEDIATYPE_Audio,
         MEDIATYPE_Audio, MEDIASUBTYPE_AAC},
        {u"Coralink FFWriter", CLSID_FFWriter, &FFWriter::CreateInstance, MEDIASUBTYPE_AAC, MEDIATYPE_Audio,
         MEDIATYPE_Stream, MEDIASUBTYPE_None},
        {u"Coralink VoiceToTextTransformer", CLSID_VoiceToTextTransformer, &VoiceToTetxTransformer::CreateInstance,
         MEDIASUBTYPE_PCM, MEDIATYPE_Audio, MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
    };
    return templates;
}

namespace {

std::atomic<LONG> g_serverLocks{0};

// The library's log file, in a folder made when the library is first asked
// for a class (not by a static initialiser). No line is ever written to it:
// the folder is all there is of the log.
void MakeLogFolder()
{
    static std::once_flag once;
    static CString logFile;
    std::call_once(once, [] {
        CString folder = GetLocalAppDataLowFolder();
        if (folder.IsEmpty())
            folder = GetLocalAppDataFolder();
        if (folder.IsEmpty())
            return;
        folder += u"\\Halvora Tamsu\\Coralink\\Logs";
        CreateFolderPath(folder);
        logFile = folder + u"\\" + u"qbaudio_filters.log";
    });
}

class CClassFactory final : public CComRefCounted<IClassFactory> {
public:
    explicit CClassFactory(const CFactoryTemplate& entry) : m_entry(entry) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        HRESULT hr = S_OK;
        CUnknown* created = m_entry.create(nullptr, &hr);
        if (!created)
            return E_OUTOFMEMORY;
        if (SUCCEEDED(hr))
            hr = created->NonDelegatingQueryInterface(iid, object);
        created->NonDelegatingRelease();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        g_serverLocks += lock ? 1 : -1;
        return S_OK;
    }

private:
    const CFactoryTemplate& m_entry;
};

CString ClassKeyPath(REFCLSID clsid)
{
    return CString(u"CLSID\\") + winx::GuidToString(clsid);
}

// Where the filter mapper keeps the legacy DirectShow filter category.
CString MapperKeyPath(REFCLSID clsid)
{
    return CString(u"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\") + winx::GuidToString(clsid);
}

HRESULT FromStatus(LSTATUS status)
{
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT RegisterClass(const CFactoryTemplate& entry, const CString& modulePath)
{
    winx::CRegKey key;
    LSTATUS status = key.Create(HKEY_CLASSES_ROOT, ClassKeyPath(entry.clsid).GetString());
    if (status == ERROR_SUCCESS)
        status = key.SetStringValue(nullptr, entry.name);
    winx::CRegKey server;
    if (status == ERROR_SUCCESS)
        status = server.Create(key, u"InprocServer32");
    if (status == ERROR_SUCCESS)
        status = server.SetStringValue(nullptr, modulePath.GetString());
    if (status == ERROR_SUCCESS)
        status = server.SetStringValue(u"ThreadingModel", u"Both");
    return FromStatus(status);
}

// The filter's row for the mapper: its name, class, merit and pin types
// ("Input" and "Output", one type each, as major and subtype).
HRESULT RegisterFilter(const CFactoryTemplate& entry)
{
    RegDeleteTreeW(HKEY_CLASSES_ROOT, MapperKeyPath(entry.clsid).GetString());
    winx::CRegKey key;
    LSTATUS status = key.Create(HKEY_CLASSES_ROOT, MapperKeyPath(entry.clsid).GetString());
    if (status == ERROR_SUCCESS)
        status = key.SetStringValue(u"FriendlyName", entry.name);
    if (status == ERROR_SUCCESS)
        status = key.SetStringValue(u"CLSID", winx::GuidToString(entry.clsid).GetString());
    if (status == ERROR_SUCCESS)
        status = key.SetDWORDValue(u"Merit", MERIT_NORMAL);
    const struct {
        const char16_t* name;
        GUID major;
        GUID sub;
    } pins[] = {{u"Input", entry.inputMajor, entry.inputSubtype}, {u"Output", entry.outputMajor, entry.outputSubtype}};
    for (const auto& pin : pins) {
        winx::CRegKey pinKey;
        if (status == ERROR_SUCCESS)
            status = pinKey.Create(key, (CString(u"Pins\\") + pin.name).GetString());
        if (status == ERROR_SUCCESS)
            status = pinKey.SetStringValue(u"MajorType", winx::GuidToString(pin.major).GetString());
        if (status == ERROR_SUCCESS)
            status = pinKey.SetStringValue(u"SubType", winx::GuidToString(pin.sub).GetString());
    }
    return FromStatus(status);
}

HRESULT Unregister(const CString& path)
{
    return FromStatus(RegDeleteTreeW(HKEY_CLASSES_ROOT, path.GetString()));
}

HRESULT RegisterAll(bool registering)
{
    const std::vector<CFactoryTemplate>& templates = FactoryTemplates();
    if (registering) {
        const CString modulePath = winx::GetModuleFilePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
        for (const CFactoryTemplate& entry : templates) {
            if (HRESULT hr = RegisterClass(entry, modulePath); FAILED(hr))
                return hr;
        }
        for (const CFactoryTemplate& entry : templates) {
            if (HRESULT hr = RegisterFilter(entry); FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    for (const CFactoryTemplate& entry : templates) {
        if (HRESULT hr = Unregister(MapperKeyPath(entry.clsid)); FAILED(hr))
            return hr;
    }
    for (const CFactoryTemplate& entry : templates) {
        if (HRESULT hr = Unregister(ClassKeyPath(entry.clsid)); FAILED(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace

}  // namespace qbaudio

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    qbaudio::MakeLogFolder();
    if (iid != IUnknown::Iid && iid != IClassFactory::Iid)
        return E_NOINTERFACE;
    for (const qbaudio::CFactoryTemplate& entry : qbaudio::FactoryTemplates()) {
        if (entry.clsid == clsid) {
            *object = static_cast<IClassFactory*>(new qbaudio::CClassFactory(entry));
            return S_OK;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DllCanUnloadNow()
{
    return qbaudio::g_serverLocks > 0 || CUnknown::ObjectsActive() > 0 ? S_FALSE : S_OK;
}

HRESULT DllRegisterServer()
{
    return qbaudio::RegisterAll(true);
}

HRESULT DllUnregisterServer()
{
    return qbaudio::RegisterAll(false);
}

}  // extern "C"
