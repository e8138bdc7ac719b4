#include "qbclient/app/base/Options.h"

#include "qbclient/core/RegistryStore.h"

#include <gtest/gtest.h>

namespace {

// Options of their own key, apart from the program's.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.SetPath(u"Software", u"Coralink Tests", u"Options"));
        m_registry.DeleteSubtree(u"Options");
    }

    bool IsStored(const char16_t* name) const
    {
        CString path;
        m_registry.GetKeyPath(path);
        winx::CRegKey key;
        DWORD type = 0;
        std::vector<BYTE> data;
        return key.Open(HKEY_CURRENT_USER, path, KEY_READ) == ERROR_SUCCESS &&
               key.QueryValue(name, type, data) == ERROR_SUCCESS;
    }

    CRegistryStore m_registry;
};

}  // namespace

TEST_F(OptionsTest, FirstStartWritesTheDefaultsThatAreWrittenBack)
{
    Options options(m_registry);
    EXPECT_EQ(options.LoggingLevel, 2u);
    EXPECT_EQ(options.ApplicationLanguage.ToUtf8(), "en-US");
    EXPECT_TRUE(options.LastClientVersion.IsEmpty());
    EXPECT_FALSE(options.XmlHttpRequestApartmentThreaded);

    EXPECT_TRUE(IsStored(u"LastClientVersion"));
    EXPECT_TRUE(IsStored(u"ApplicationLanguage"));
    EXPECT_FALSE(IsStored(u"LoggingLevel"));  // read without writing the default
}

TEST_F(OptionsTest, StoredValuesLoadAndWrongTypesCountAsMissing)
{
    ASSERT_TRUE(m_registry.WriteDword(4, u"LoggingLevel"));
    ASSERT_TRUE(m_registry.WriteString(u"10.2.0.1", u"LastClientVersion"));
    ASSERT_TRUE(m_registry.WriteString(u"English", u"ApplicationLanguage"));
    {
        Options options(m_registry);
        EXPECT_EQ(options.LoggingLevel, 4u);
        EXPECT_EQ(options.LastClientVersion.ToUtf8(), "10.2.0.1");
        EXPECT_EQ(options.ApplicationLanguage.ToUtf8(), "en-US");  // the old English name
    }

    ASSERT_TRUE(m_registry.WriteString(u"4", u"LoggingLevel"));
    ASSERT_TRUE(m_registry.WriteDword(1, u"LastClientVersion"));
    Options options(m_registry);
    EXPECT_EQ(options.LoggingLevel, 2u);
    EXPECT_TRUE(options.LastClientVersion.IsEmpty());
    CString text;
    EXPECT_TRUE(m_registry.ReadString(text, u"LastClientVersion"));  // replaced by the default
}

TEST_F(OptionsTest, SaveWritesChangedMembers)
{
    Options options(m_registry);
    options.LoggingLevel = 4;
    options.LastClientVersion = u"10.2.0.7";
    options.Save();

    Options reloaded(m_registry);
    EXPECT_EQ(reloaded.LoggingLevel, 4u);
    EXPECT_EQ(reloaded.LastClientVersion.ToUtf8(), "10.2.0.7");

    // A second load keeps members whose values are missing.
    ASSERT_TRUE(m_registry.DeleteValue(u"LoggingLevel"));
    reloaded.Load();
    EXPECT_EQ(reloaded.LoggingLevel, 4u);
    reloaded.SetDefaults();
    EXPECT_EQ(reloaded.LoggingLevel, 2u);
}
