#include "qbclient/store/account/BootstrapProfiles.h"

#include "qbclient/app/base/identity/BootstrapProfile.h"
#include "qbclient/app/base/program/ProgramTexts.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLElement.h"

#include <memory>

namespace {

constexpr const char16_t* kFeatureAttributes[CBootstrapProfile::FeatureCount] = {
    u"enable_facebook_sharing", u"enable_gift_subscriptions", u"enable_support_tickets",
    u"enable_shared_notebooks", u"enable_single_notesharing", u"enable_sponsored_accounts",
    u"enable_twitter_sharing",  u"enable_linkedin_sharing",   u"enable_google",
};

// The text attributes of "settings" and their fields.
struct TextField {
    const char16_t* attribute;
    CString CBootstrapProfile::*field;
    const char16_t* setting;
    const char16_t* builtIn;
};
constexpr TextField kTextFields[] = {
    {u"service_host", &CBootstrapProfile::serviceHost, u"ServiceHost", u"app.quillbox.cn"},
    {u"marketing_url", &CBootstrapProfile::marketingUrl, u"MarketingUrl", u"https://www.quillbox.cn/"},
    {u"support_url", &CBootstrapProfile::supportUrl, u"SupportUrl", u"https://help.quillbox.cn/hc/"},
    {u"account_email_domain", &CBootstrapProfile::accountEmailDomain, u"AccountEmailDomain", u"m.quillbox.cn"},
    {u"cardscanUrl", &CBootstrapProfile::cardScanUrl, u"CardScanUrl", u"https://cardscan.quillbox.cn/cardagain"},
};

const CBootstrapProfile& EmptyProfile()
{
    static const CBootstrapProfile empty;
    return empty;
}

bool EqualNoCase(const CString& a, const char16_t* b)
{
    return b && a.CompareNoCase(b) == 0;
}

}  // namespace

CBootstrapProfile::CBootstrapProfile(const char16_t* profileName)
{
    if (profileName)
        name = profileName;
}

bool CBootstrapProfile::Parse(const CXMLElement& profile)
{
    *this = CBootstrapProfile(profile.GetAttributeText(u"name"));
    const CXMLElement* settings = profile.GetChildElement(u"settings");
    if (!settings)
        return false;
    for (const TextField& text : kTextFields)
        settings->GetAttribute(text.attribute, this->*text.field);
    for (UINT i = 0; i < FeatureCount; ++i) {
        CString value;
        if (settings->GetAttribute(kFeatureAttributes[i], value))
            features[i] = value == u"1";
    }
    return true;
}

bool CBootstrapProfile::Write(CXMLDocument& document) const
{
    CXMLElement* root = document.GetRoot();
    CXMLElement* profile = root ? root->AddChildElement(u"profile") : nullptr;
    CXMLElement* settings = profile ? profile->AddChildElement(u"settings") : nullptr;
    if (!settings)
        return false;
    profile->AddAttribute(u"name", name);
    for (const TextField& text : kTextFields)
        settings->AddAttribute(text.attribute, this->*text.field);
    for (UINT i = 0; i < FeatureCount; ++i)
        settings->AddAttribute(kFeatureAttributes[i], features[i] ? u"1" : u"0");
    return true;
}

bool CBootstrapProfiles::LoadFromXml(const CXMLDocument& document)
{
    m_profiles.clear();
    m_activeIndex = 0;
    const CXMLElement* root = document.GetRoot();
    if (!root || root->GetName() != u"bootstrap_info")
        return false;
    for (const auto& node : root->GetChildren()) {
        if (!node->IsElementNamed(u"profile"))
            continue;
        CBootstrapProfile profile;
        if (!profile.Parse(static_cast<const CXMLElement&>(*node)))
            return false;
        m_profiles.push_back(std::move(profile));
    }
    CString active;
    if (root->GetAttribute(u"active_profile", active))
        SelectProfileByName(active);
    return true;
}

bool CBootstrapProfiles::SaveToXml(CXMLDocument& document) const
{
    document.Clear();
    if (!document.SetRoot(CXMLElement::Create(u"bootstrap_info")))
        return false;
    for (const CBootstrapProfile& profile : m_profiles) {
        if (!profile.Write(document))
            return false;
    }
    if (m_activeIndex != 0)
        document.GetRoot()->SetAttribute(u"active_profile", GetActiveProfile().name);
    return true;
}

void CBootstrapProfiles::SetDefaultProfiles()
{
    m_profiles.assign(1, GetBuiltInBootstrapProfile());
    m_activeIndex = 0;
}

void CBootstrapProfiles::SetProfiles(std::vector<CBootstrapProfile> profiles)
{
    m_profiles = std::move(profiles);
    m_activeIndex = 0;
}

bool CBootstrapProfiles::SelectProfileByName(const char16_t* name)
{
    UINT index = m_activeIndex;
    if (!name || !*name) {
        index = 0;
    } else {
        for (UINT i = 0; i < m_profiles.size(); ++i) {
            if (EqualNoCase(m_profiles[i].name, name)) {
                index = i;
                break;
            }
        }
    }
    if (index == m_activeIndex)
        return false;
    m_activeIndex = index;
    return true;
}

bool CBootstrapProfiles::SelectProfileByServiceHost(const char16_t* host)
{
    for (const CBootstrapProfile& profile : m_profiles) {
        if (EqualNoCase(profile.serviceHost, host)) {
            SelectProfileByName(profile.name);
            return true;
        }
    }
    return false;
}

bool CBootstrapProfiles::HasServiceHost(const char16_t* host) const
{
    for (const CBootstrapProfile& profile : m_profiles) {
        if (EqualNoCase(profile.serviceHost, host))
            return true;
    }
    return false;
}

CString CBootstrapProfiles::GetProfileNamesText() const
{
    CString text;
    for (const CBootstrapProfile& profile : m_profiles) {
        if (!text.IsEmpty())
            text.Append(u",", 1);
        text.Append(profile.name);
    }
    if (m_activeIndex != 0)
        text.AppendFormat(u"[%u]", m_activeIndex);
    return text;
}

const CBootstrapProfile& CBootstrapProfiles::GetActiveProfile() const
{
    return m_activeIndex < m_profiles.size() ? m_profiles[m_activeIndex] : EmptyProfile();
}

CBootstrapProfile GetBuiltInBootstrapProfile()
{
    CBootstrapProfile profile(kLocalEditionProfileName);
    CRegistryStore settings;
    const bool haveSettings = settings.SetPath(kOptionsKeyPath, u"Bootstrap");
    for (const TextField& text : kTextFields) {
        CString value = text.builtIn;
        if (haveSettings)
            settings.ReadString(value, text.setting);
        profile.*text.field = value;
    }
    profile.features[CBootstrapProfile::SharedNotebooks] = true;
    return profile;
}
