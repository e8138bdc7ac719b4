#include "qbclient/app/base/Options.h"

#include "qbclient/core/RegistryStore.h"

namespace {

enum OptionFlags : unsigned {
    // A value missing at load is written with the member's default.
    kWriteDefault = 0x1,
    // Save writes the member.
    kSaved = 0x2,
    kStoredOption = kWriteDefault | kSaved,
};

struct DwordOption {
    const char16_t* name;
    DWORD Options::*member;
    DWORD defaultValue;
    unsigned flags;
};

struct StringOption {
    const char16_t* name;
    CString Options::*member;
    const char16_t* defaultValue;
    unsigned flags;
};

constexpr DwordOption kDwordOptions[] = {
    {u"LoggingLevel", &Options::LoggingLevel, 2, kSaved},
};

constexpr StringOption kStringOptions[] = {
    {u"LastClientVersion", &Options::LastClientVersion, u"", kStoredOption},
    {u"ApplicationLanguage", &Options::ApplicationLanguage, u"en-US", kStoredOption},
};

}  // namespace

Options::Options(CRegistryStore& registry) : m_registry(registry)
{
    SetDefaults();
    Load();
}

void Options::SetDefaults()
{
    for (const DwordOption& option : kDwordOptions)
        this->*option.member = option.defaultValue;
    for (const StringOption& option : kStringOptions)
        this->*option.member = option.defaultValue;
    XmlHttpRequestApartmentThreaded = false;
}

void Options::Load()
{
    for (const DwordOption& option : kDwordOptions)
        m_registry.ReadDword(this->*option.member, option.name, nullptr, (option.flags & kWriteDefault) != 0);
    for (const StringOption& option : kStringOptions)
        m_registry.ReadString(this->*option.member, option.name, nullptr, (option.flags & kWriteDefault) != 0);

    // The language was once stored by its English name.
    if (ApplicationLanguage == u"English")
        ApplicationLanguage = u"en-US";
}

void Options::Save()
{
    for (const DwordOption& option : kDwordOptions)
        if (option.flags & kSaved)
            m_registry.WriteDword(this->*option.member, option.name, nullptr, true);
    for (const StringOption& option : kStringOptions)
        if (option.flags & kSaved)
            m_registry.WriteString(this->*option.member, option.name, nullptr, true);
}
