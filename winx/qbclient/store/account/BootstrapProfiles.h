#pragma once
// The service deployments the client may talk to (its bootstrap
// information): a list of profiles, each a service host, the web pages it
// links to and the features the deployment offers, and the choice of the
// active profile. The list is read from and written to an XML document
// ("bootstrap_info" with one "profile" per deployment), kept on the base
// item of the note database, and has a built-in default: the local
// edition's deployment, whose host and addresses are settings.

#include "platform/String.h"
#include "platform/Types.h"

#include <array>
#include <vector>

class CXMLDocument;
class CXMLElement;

class CBootstrapProfile {
public:
    // The feature flags in their stored order.
    enum Feature : UINT {
        FacebookSharing,
        GiftSubscriptions,
        SupportTickets,
        SharedNotebooks,
        SingleNoteSharing,
        SponsoredAccounts,
        TwitterSharing,
        LinkedInSharing,
        GoogleSignIn,
        FeatureCount,
    };

    explicit CBootstrapProfile(const char16_t* name = nullptr);

    // Resets the profile, then reads "name" and the first "settings" child;
    // false (defaults and name kept) without "settings".
    bool Parse(const CXMLElement& profile);
    // Appends a "profile" element to the document's root.
    bool Write(CXMLDocument& document) const;

    CString name;
    CString serviceHost;
    CString marketingUrl;
    CString supportUrl;
    CString accountEmailDomain;
    CString cardScanUrl;
    std::array<bool, FeatureCount> features{};

    bool operator==(const CBootstrapProfile& other) const = default;
};

class CBootstrapProfiles {
public:
    // Replaces the list; the active index becomes 0, then "active_profile"
    // selects. False when the root is not "bootstrap_info" or a profile
    // has no settings (the profiles before it stay).
    bool LoadFromXml(const CXMLDocument& document);
    bool SaveToXml(CXMLDocument& document) const;
    // The list becomes the built-in profile of the local edition.
    void SetDefaultProfiles();
    // The list becomes `profiles`, with the first one active.
    void SetProfiles(std::vector<CBootstrapProfile> profiles);
    // True when the active index changed; an empty name selects index 0
    // and an unknown one changes nothing.
    bool SelectProfileByName(const char16_t* name);
    // Selects the first profile of that host (case ignored) by its name;
    // true when there is one.
    bool SelectProfileByServiceHost(const char16_t* host);
    bool HasServiceHost(const char16_t* host) const;
    // "a,b[1]": the names, and the active index when it is not 0.
    CString GetProfileNamesText() const;
    // The profile at the active index, else an empty profile.
    const CBootstrapProfile& GetActiveProfile() const;

    const std::vector<CBootstrapProfile>& GetProfiles() const { return m_profiles; }
    UINT GetActiveIndex() const { return m_activeIndex; }

private:
    std::vector<CBootstrapProfile> m_profiles;
    UINT m_activeIndex = 0;
};

// The built-in profile of the local edition: "Quillbox-China" with shared
// notebooks on. Its host and addresses are settings (values "ServiceHost",
// "MarketingUrl", "SupportUrl", "AccountEmailDomain" and "CardScanUrl" of
// the options key's sub-key "Bootstrap"); the defaults are those of the
// BootstrapInfo.xml resource.
CBootstrapProfile GetBuiltInBootstrapProfile();
