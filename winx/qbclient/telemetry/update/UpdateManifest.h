#pragma once
// CUpdateManifest: the update manifest of one update channel, parsed,
// validated and answered from: the release it describes (version,
// revisions, target bounds, release percentage, operating-system bounds),
// its installer package, its patches and its release-notes pages.
//
// The manifest is a UTF-8 XML document; element and attribute names compare
// exactly. Numbers are decimal, read either as a leading number (leading
// digits; other text reads as 0) or as a whole number (the whole value must
// be digits, else the attribute is unusable). Every validation failure is
// logged at error level with its own line and answers 1465
// (ERROR_XML_PARSE_ERROR); a document that does not parse answers the
// parser's code.
//
// Ownership: owned by one update core, or a local of a caller that holds
// manifest bytes. The logger is borrowed and outlives the object.
//
// Threads: one thread at a time; queries only read.

#include "qbclient/core/xml/XMLDocument.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <optional>
#include <vector>

class CXMLElement;
class ILogger;

inline constexpr DWORD ERROR_XML_PARSE_ERROR = 1465;
inline constexpr DWORD ERROR_NOT_CAPABLE = 775;

// The package a download fetches: the installer, or a patch for the local
// revision.
struct CUpdatePackage {
    CString url;
    DWORD length = 0;
    CString checksum;
    CString type;
    CString params;
    bool patch = false;
};

// A Windows version bound of the manifest ("10.0"); present is false for an
// absent or empty text.
struct COSVersionBound {
    DWORD major = 0;
    DWORD minor = 0;
    bool present = false;
};

// Splits the text at its dots: the first two components are major and minor
// (leading numbers); one component gives minor 0.
COSVersionBound ParseOSVersion(const CString& text);

// The leading decimal digits of the text as an unsigned 32-bit number
// (saturated); 0 when it does not start with a digit.
DWORD ReadLeadingNumber(const CString& text);
// The whole text as an unsigned 32-bit decimal number; false when it is
// empty, holds anything but digits or does not fit.
bool ReadWholeNumber(const CString& text, DWORD& value);

class CUpdateManifest {
public:
    explicit CUpdateManifest(ILogger& logger);
    CUpdateManifest(const CUpdateManifest&) = delete;
    CUpdateManifest& operator=(const CUpdateManifest&) = delete;

    // Clears, parses the bytes and validates them: 0, 1465 or the parser's
    // code.
    [[nodiscard]] DWORD Load(const BYTE* bytes, size_t count);

    // The release's revision, minTargetRevision (default 0),
    // maxTargetRevision (default 4294967295), minrevision (default 0) and
    // maxQB (default 0).
    void GetRevisions(DWORD& revision, DWORD& minTarget, DWORD& maxTarget, DWORD& minRevision,
                      DWORD& maxQB) const;
    // releasePercentage, 100 when absent.
    DWORD GetReleasePercentage() const;
    // minOSVersion and maxOSVersion, empty when absent.
    void GetOSVersions(CString& minVersion, CString& maxVersion) const;
    CString GetVersion() const;

    // The first releasenotes element whose lang equals `language` ignoring
    // case: 0, or 1168 (ERROR_NOT_FOUND).
    [[nodiscard]] DWORD GetReleaseNotesUrl(const CString& language, CString& url) const;
    // The URL of the first releasenotes element: 0, or 1465 without one.
    [[nodiscard]] DWORD GetDefaultReleaseNotesUrl(CString& url) const;

    // The first usable patch whose target is the revision; url stays empty
    // when there is none.
    void FindPatch(DWORD revision, CString& url, DWORD& length, CString& checksum, CString& type) const;
    // The params of the first patch for the revision that has params.
    void GetPatchParams(DWORD revision, CString& params) const;
    // The installer: 0, or 1465 when its url, length (whole number) or
    // checksum is unusable.
    [[nodiscard]] DWORD GetExecutable(CString& url, DWORD& length, CString& checksum, CString& type) const;
    void GetExecutableParams(CString& params) const;

private:
    [[nodiscard]] DWORD Parse();
    [[nodiscard]] DWORD Fail(const char16_t* message);
    [[nodiscard]] bool CheckBinaryFile(const CXMLElement& element);
    [[nodiscard]] bool CheckDownloadableFile(const CXMLElement& element);
    void Reset();

    ILogger& m_logger;
    CXMLDocument m_document;
    const CXMLElement* m_release = nullptr;
    std::optional<CString> m_version;
    std::optional<CString> m_revision;
    std::optional<CString> m_minRevision;
    std::optional<CString> m_maxQB;
    std::optional<CString> m_minTargetRevision;
    std::optional<CString> m_maxTargetRevision;
    std::optional<CString> m_releasePercentage;
    std::optional<CString> m_minOSVersion;
    std::optional<CString> m_maxOSVersion;
    const CXMLElement* m_executable = nullptr;
    std::vector<const CXMLElement*> m_releaseNotes;
    std::vector<const CXMLElement*> m_patches;
};

// Chooses the package to download: with patches permitted, the first
// usable patch for the local revision (with the params of the first patch
// for it that has params); else the installer. 0 or 1465.
[[nodiscard]] DWORD SelectPackage(const CUpdateManifest& manifest, DWORD localRevision, bool patchesPermitted,
                                  CUpdatePackage& package);
