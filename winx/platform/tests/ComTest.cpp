#include "platform/Com.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>

namespace {

constexpr GUID kKnown = {0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};

// A second interface, to show objects that answer more than one.
struct IRevision : IUnknown {
    static constexpr IID Iid = {0x5E0B9C11, 0x7D21, 0x4C3A, {0x9E, 0x51, 0x20, 0x6F, 0x11, 0x3A, 0x42, 0x08}};
    using Base = IUnknown;
    virtual int Revision() = 0;
};

// A tiny in-memory stream that counts the live instances.
class CCountedStream : public CComRefCounted<IStream, IRevision> {
public:
    static inline int s_live = 0;

    CCountedStream() { ++s_live; }
    ~CCountedStream() override { --s_live; }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        const ULONG n = std::min<ULONG>(count, static_cast<ULONG>(m_bytes.size() - m_position));
        std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        if (read)
            *read = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        m_bytes.append(static_cast<const char*>(buffer), count);
        if (written)
            *written = count;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }
    int Revision() override { return 7; }

private:
    std::string m_bytes;
    std::size_t m_position = 0;
};

// The reference count, read by taking and dropping one reference.
template <class T>
ULONG References(const CComPtr<T>& object)
{
    object->AddRef();
    return object->Release();
}

}  // namespace

TEST(ComTest, GuidTextRoundTrips)
{
    EXPECT_EQ(winx::GuidToString(kKnown), CString(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
    EXPECT_EQ(winx::GuidToString(kKnown, false), CString(u"6B29FC40-CA47-1067-B31D-00DD010662DA"));

    OLECHAR text[39];
    EXPECT_EQ(StringFromGUID2(kKnown, text, 38), 0);  // no room for the terminator
    ASSERT_EQ(StringFromGUID2(kKnown, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");

    for (int i = 0; i < 20; ++i) {
        GUID made{};
        ASSERT_EQ(CoCreateGuid(&made), S_OK);
        for (bool braces : {true, false}) {
            GUID parsed{};
            ASSERT_TRUE(winx::ParseGuid(winx::GuidToString(made, braces).View(), parsed));
            EXPECT_EQ(parsed, made);
        }
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromString(winx::GuidToString(made), &clsid), S_OK);
        EXPECT_EQ(clsid, made);
    }

    GUID lower{};
    ASSERT_TRUE(winx::ParseGuid(u"{6b29fc40-ca47-1067-b31d-00dd010662da}", lower));
    EXPECT_EQ(lower, kKnown);
}

TEST(ComTest, MalformedGuidTextIsRefusedAndChangesNothing)
{
    const char16_t* const bad[] = {
        u"",
        u"{6B29FC40-CA47-1067-B31D-00DD010662DA",    // no closing brace
        u"6B29FC40-CA47-1067-B31D-00DD010662DA}",    // no opening brace
        u"{6B29FC40-CA47-1067-B31D-00DD010662DA}x",  // trailing text
        u"6B29FC40-CA47-1067-B31D-00DD010662D",      // short
        u"6B29FC40-CA47-1067-B31D00DD010662DA0",     // dash missing
        u"6B29FC40+CA47-1067-B31D-00DD010662DA",     // wrong separator
        u"6B29FC4G-CA47-1067-B31D-00DD010662DA",     // not hex
        u" 6B29FC40-CA47-1067-B31D-00DD010662D",     // leading space
        u"{0x6B29FC4-CA47-1067-B31D-00DD010662DA}",  // prefix inside a field
    };
    for (const char16_t* text : bad) {
        GUID guid = kKnown;
        EXPECT_FALSE(winx::ParseGuid(text, guid)) << CString(text).ToUtf8();
        EXPECT_EQ(guid, kKnown);
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING);
        IID iid{};
        EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG);
    }
    // The system parsers take only the braced form.
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(u"6B29FC40-CA47-1067-B31D-00DD010662DA", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), CO_E_CLASSSTRING);
}

TEST(ComTest, NewGuidsAreRandomVersionFour)
{
    std::unordered_set<GUID> seen;
    for (int i = 0; i < 100; ++i) {
        GUID guid{};
        ASSERT_EQ(CoCreateGuid(&guid), S_OK);
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
        EXPECT_TRUE(seen.insert(guid).second);
    }
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

TEST(ComTest, GuidsOrderFieldByField)
{
    const GUID a = {1, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    const GUID b = {2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    const GUID c = {2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_LT(GUID_NULL, a);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    const std::set<GUID> ordered = {c, a, b, GUID_NULL, b};
    EXPECT_EQ(ordered.size(), 4u);
    EXPECT_EQ(*ordered.rbegin(), c);
    EXPECT_TRUE(IsEqualGUID(c, GUID{2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}));
}

TEST(ComTest, HresultsFromWin32Codes)
{
    struct Case {
        DWORD code;
        HRESULT expected;
    };
    const Case cases[] = {
        {ERROR_SUCCESS, S_OK},
        {ERROR_ACCESS_DENIED, E_ACCESSDENIED},
        {ERROR_INVALID_HANDLE, E_HANDLE},
        {ERROR_OUTOFMEMORY, E_OUTOFMEMORY},
        {ERROR_INVALID_PARAMETER, E_INVALIDARG},
        {ERROR_FILE_NOT_FOUND, winx::Hr(0x80070002)},
        {0x80004005, E_FAIL},  // already an HRESULT
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HRESULT_FROM_WIN32(c.code), c.expected) << c.code;
        EXPECT_EQ(HRESULT_CODE(c.expected), static_cast<LONG>(c.code & 0xFFFF));
    }
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_FALSE(FAILED(S_FALSE));
    EXPECT_TRUE(FAILED(STG_E_INVALIDFUNCTION));
    EXPECT_EQ(HRESULT_FACILITY(STG_E_INVALIDFUNCTION), FACILITY_STORAGE);
    EXPECT_EQ(MAKE_HRESULT(1, FACILITY_WIN32, 5), E_ACCESSDENIED);
}

TEST(ComTest, StreamLivesAsLongAsItsReferences)
{
    CCountedStream::s_live = 0;
    {
        CComPtr<CCountedStream> object = winx::MakeComObject<CCountedStream>();
        ASSERT_EQ(CCountedStream::s_live, 1);
        EXPECT_EQ(References(object), 1u);

        CComPtr<IStream> stream;
        ASSERT_EQ(object.QueryInterface(&stream), S_OK);
        EXPECT_EQ(References(object), 2u);

        CComPtr<IStream> copy = stream;
        CComPtr<ISequentialStream> sequential;
        ASSERT_EQ(copy.QueryInterface(&sequential), S_OK);
        EXPECT_EQ(References(object), 4u);

        // Every route to IUnknown gives the same identity.
        CComPtr<IUnknown> viaStream;
        CComPtr<IUnknown> viaRevision;
        CComPtr<IRevision> revision;
        ASSERT_EQ(stream->QueryInterface(&viaStream), S_OK);
        ASSERT_EQ(stream->QueryInterface(&revision), S_OK);
        ASSERT_EQ(revision->QueryInterface(&viaRevision), S_OK);
        EXPECT_EQ(viaStream.p, viaRevision.p);
        EXPECT_EQ(revision->Revision(), 7);
        EXPECT_EQ(References(object), 7u);

        // An interface it does not have: null out, count unchanged.
        void* none = &none;
        EXPECT_EQ(stream->QueryInterface(GUID_NULL, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(stream->QueryInterface(IID_IStream, nullptr), E_POINTER);
        EXPECT_EQ(References(object), 7u);

        // Filling an out parameter twice releases the first reference.
        ASSERT_EQ(object.QueryInterface(&stream), S_OK);
        EXPECT_EQ(References(object), 7u);

        // Writes through one interface are read through another.
        ULONG written = 0;
        ASSERT_EQ(sequential->Write("abc", 3, &written), S_OK);
        char buffer[8] = {};
        ULONG read = 0;
        EXPECT_EQ(stream->Read(buffer, 8, &read), S_FALSE);
        EXPECT_EQ(std::string(buffer, read), "abc");

        // Detach hands the reference over; Attach takes one without AddRef.
        IStream* raw = copy.Detach();
        EXPECT_EQ(copy.p, nullptr);
        CComPtr<IStream> adopted;
        adopted.Attach(raw);
        EXPECT_EQ(References(object), 7u);

        viaStream.Release();
        viaRevision = nullptr;
        revision.Release();
        sequential.Release();
        adopted.Release();
        stream.Release();
        EXPECT_EQ(References(object), 1u);
        EXPECT_EQ(CCountedStream::s_live, 1);
    }
    EXPECT_EQ(CCountedStream::s_live, 0);
}

TEST(ComTest, CreatesRegisteredClassesOnly)
{
    constexpr CLSID kClass = {0x1A2B3C4D, 0x0001, 0x4002, {0x80, 0x03, 0, 0, 0, 0, 0, 0x04}};
    CCountedStream::s_live = 0;
    winx::RegisterComClass(kClass, [](REFIID iid, void** object) {
        CComPtr<CCountedStream> made = winx::MakeComObject<CCountedStream>();
        return made->QueryInterface(iid, object);
    });

    CComPtr<IStream> stream;
    ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, reinterpret_cast<void**>(&stream)),
              S_OK);
    EXPECT_EQ(References(stream), 1u);

    CComPtr<IUnknown> outer(stream.p);
    IUnknown* none = nullptr;
    EXPECT_EQ(CoCreateInstance(kClass, outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&none)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(GUID_NULL, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&none)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none, nullptr);

    winx::RegisterComClass(kClass, nullptr);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&none)),
              REGDB_E_CLASSNOTREG);
    outer.Release();
    stream.Release();
    EXPECT_EQ(CCountedStream::s_live, 0);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
}
