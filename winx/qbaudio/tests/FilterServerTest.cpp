// The library's class objects and its registration.

#include "platform/File.h"
#include "platform/Registry.h"
#include "qbclient/media/AppDataFolders.h"
#include "qbaudio/FilterInterfaces.h"
#include "qbaudio/server/FilterServer.h"

#include <gtest/gtest.h>

namespace qbaudio::testing {
namespace {

TEST(FilterServerTest, ClassObjectsAnswerOnlyFactoryInterfaces)
{
    void* object = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_AMREncoder, IBaseFilter::Iid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DllGetClassObject(IBaseFilter::Iid, IClassFactory::Iid, &object), CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(DllGetClassObject(CLSID_AMREncoder, IUnknown::Iid, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
    // The first request made the (empty) log folder.
    DWORD attributes = GetFileAttributesW((GetLocalAppDataFolder() + u"/Halvora Tamsu/Coralink/Logs").GetString());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(FilterServerTest, OnlyEncodersAndTheMeterTakeAVolume)
{
    for (const CFactoryTemplate& entry : FactoryTemplates()) {
        CComPtr<IClassFactory> factory;
        ASSERT_EQ(DllGetClassObject(entry.clsid, IClassFactory::Iid, reinterpret_cast<void**>(&factory)), S_OK);
        CComPtr<IBaseFilter> filter;
        ASSERT_EQ(factory->CreateInstance(nullptr, IBaseFilter::Iid, reinterpret_cast<void**>(&filter)), S_OK);
        CComPtr<IQuillboxVolumeInfo> volume;
        const bool takesVolume = entry.clsid == CLSID_AMREncoder || entry.clsid == CLSID_GSMEncoder ||
                                 entry.clsid == CLSID_FFEncoder || entry.clsid == CLSID_PCMTransformer;
        EXPECT_EQ(filter->QueryInterface(&volume) == S_OK, takesVolume) << CString(entry.name).ToUtf8();
        // The voice filter carries a name of its own, apart from its registration.
        if (entry.clsid != CLSID_VoiceToTextTransformer) {
            EXPECT_EQ(filter->QueryName(), entry.name);
        }
    }
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(FilterServerTest, RegistrationWritesEveryClassAsBothThreaded)
{
    ASSERT_EQ(FactoryTemplates().size(), 10u);
    ASSERT_EQ(DllRegisterServer(), S_OK);
    for (const CFactoryTemplate& entry : FactoryTemplates()) {
        winx::CRegKey key;
        const CString path = CString(u"CLSID\\") + winx::GuidToString(entry.clsid) + u"\\InprocServer32";
        ASSERT_EQ(key.Open(HKEY_CLASSES_ROOT, path.GetString(), KEY_READ), ERROR_SUCCESS);
        CString model;
        EXPECT_EQ(key.QueryStringValue(u"ThreadingModel", model), ERROR_SUCCESS);
        EXPECT_EQ(model, u"Both");
        CString server;
        EXPECT_EQ(key.QueryStringValue(nullptr, server), ERROR_SUCCESS);
        EXPECT_NE(server.Find(u"libFilters.so"), -1) << server.ToUtf8();
    }
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    winx::CRegKey gone;
    EXPECT_NE(gone.Open(HKEY_CLASSES_ROOT,
                        (CString(u"CLSID\\") + winx::GuidToString(CLSID_AMREncoder)).GetString(), KEY_READ),
              ERROR_SUCCESS);
}

}  // namespace
}  // namespace qbaudio::testing
