#pragma once
// Which service profile the client is connected to. The account layer owns
// the bootstrap profiles and registers a source of the active profile's
// name at start-up; until then there is no profile (an empty name).
//
// Several features run only against the local-edition service, whose
// profile is named "Quillbox-China".

#include "platform/String.h"

#include <memory>

// The name of the local-edition service profile.
inline constexpr const char16_t* kLocalEditionProfileName = u"Quillbox-China";

class IBootstrapProfileSource {
public:
    virtual ~IBootstrapProfileSource() = default;
    // The active profile's name, read under the profile list's lock.
    virtual CString GetActiveProfileName() const = 0;
    // The active profile's service host ("service.example.com"), read under
    // the same lock; empty when the source does not know it.
    virtual CString GetActiveServiceHost() const { return CString(); }
};

namespace qb {

// Registers the process's source (null removes it). Thread-safe.
void SetBootstrapProfileSource(std::shared_ptr<const IBootstrapProfileSource> source);
std::shared_ptr<const IBootstrapProfileSource> GetBootstrapProfileSource();

}  // namespace qb

// The active profile's name; empty without a source.
CString GetActiveBootstrapProfileName();

// The active profile's service host; empty without a source.
CString GetActiveBootstrapServiceHost();

// True exactly when the active profile's name is "Quillbox-China" (compared
// exactly, case included).
bool IsChinaProfile();
