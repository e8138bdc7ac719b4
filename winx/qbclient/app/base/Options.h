#pragma once
// Options: the program-wide store of user settings.
//
// Every stored setting is one public member of this object, one registry
// value of the same name under the options key and one default. The object
// sets its defaults and loads the stored values when it is built; readers
// read the members directly, and a feature that changes one saves the object
// again (only values that differ from the stored ones are written).
//
// Each option is a row of the tables in Options.cpp: name, member, default,
// and whether a missing value gets its default written back at load and
// whether Save writes it. A new option is a new member and a new row.

#include "platform/String.h"
#include "platform/Types.h"

class CRegistryStore;

class Options {
public:
    // The values read from (or written to) the options key.
    CString LastClientVersion;    // the version text stored at shut-down
    CString ApplicationLanguage;  // the interface language tag ("en-US")
    DWORD LoggingLevel = 0;       // the log level taken at each log open

    // Run-time state that is never stored.
    // XMLHTTP threads initialise COM single-threaded when set (no setting
    // turns it on yet).
    bool XmlHttpRequestApartmentThreaded = false;

    // Sets the defaults and loads the stored values from `registry`, which
    // must outlive the object.
    explicit Options(CRegistryStore& registry);
    virtual ~Options() = default;
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    // Every member to its default.
    void SetDefaults();
    // Reads every option; a missing value (or one of another type) keeps the
    // member's current value and, for most options, is written with it.
    void Load();
    // Writes every saved option whose stored value differs.
    void Save();

    CRegistryStore& GetRegistry() const { return m_registry; }

private:
    CRegistryStore& m_registry;
};
