#include "qbclient/telemetry/update/UpdateManifest.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/xml/XMLElement.h"

#include "platform/Error.h"

namespace {

constexpr DWORD kNoUpperBound = 0xFFFFFFFF;

std::optional<CString> Attribute(const CXMLElement& element, const char16_t* name)
{
    CString value;
    if (!element.GetAttribute(name, value))
        return std::nullopt;
    return value;
}

DWORD LeadingOr(const std::optional<CString>& text, DWORD fallback)
{
    return text ? ReadLeadingNumber(*text) : fallback;
}

// A patch with a whole-number target equal to the revision.
bool TargetsRevision(const CXMLElement& patch, DWORD revision)
{
    DWORD target = 0;
    return ReadWholeNumber(patch.GetAttributeText(u"target"), target) && target == revision;
}

// The binary file's url, length and checksum are usable.
bool ReadBinaryFile(const CXMLElement& element, CString& url, DWORD& length, CString& checksum, CString& type)
{
    if (!element.GetAttribute(u"url", url) || !element.GetAttribute(u"checksum", checksum) ||
        !ReadWholeNumber(element.GetAttributeText(u"length"), length))
        return false;
    if (!element.GetAttribute(u"type", type))
        type = u"exe";
    return true;
}

}  // namespace

DWORD ReadLeadingNumber(const CString& text)
{
    unsigned long long value = 0;
    for (int i = 0; i < text.GetLength() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - u'0');
        if (value > kNoUpperBound)
            return kNoUpperBound;
    }
    return static_cast<DWORD>(value);
}

bool ReadWholeNumber(const CString& text, DWORD& value)
{
    if (text.IsEmpty() || text.GetLength() > 10)
        return false;
    unsigned long long number = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        number = number * 10 + static_cast<unsigned>(text[i] - u'0');
    }
    if (number > kNoUpperBound)
        return false;
    value = static_cast<DWORD>(number);
    return true;
}

COSVersionBound ParseOSVersion(const CString& text)
{
    COSVersionBound bound;
    if (text.IsEmpty())
        return bound;
    bound.present = true;
    const int dot = text.Find(u'.');
    bound.major = ReadLeadingNumber(dot < 0 ? text : text.Left(dot));
    if (dot >= 0) {
        const CString rest = text.Mid(dot + 1);
        const int next = rest.Find(u'.');
        bound.minor = ReadLeadingNumber(next < 0 ? rest : rest.Left(next));
    }
    return bound;
}

CUpdateManifest::CUpdateManifest(ILogger& logger) : m_logger(logger) {}

void CUpdateManifest::Reset()
{
    m_document.Clear();
    m_release = nullptr;
    m_version.reset();
    m_revision.reset();
    m_minRevision.reset();
    m_maxQB.reset();
    m_minTargetRevision.reset();
    m_maxTargetRevision.reset();
    m_releasePercentage.reset();
    m_minOSVersion.reset();
    m_maxOSVersion.reset();
    m_executable = nullptr;
    m_releaseNotes.clear();
    m_patches.clear();
}

DWORD CUpdateManifest::Load(const BYTE* bytes, size_t count)
{
    Reset();
    if (!m_document.LoadUtf8(reinterpret_cast<const char*>(bytes), count)) {
        const int code = m_document.GetErrorCode();
        m_logger.Error(u"Unable to load XML file: %d - %s\n", code, m_document.GetErrorText().GetString());
        const DWORD result = code ? static_cast<DWORD>(code) : ERROR_XML_PARSE_ERROR;
        Reset();
        return result;
    }
    const DWORD result = Parse();
    if (result)
        Reset();
    return result;
}

DWORD CUpdateManifest::Fail(const char16_t* message)
{
    m_logger.Error(u"%s\n", message);
    return ERROR_XML_PARSE_ERROR;
}

bool CUpdateManifest::CheckDownloadableFile(const CXMLElement& element)
{
    if (Attribute(element, u"url"))
        return true;
    (void)Fail(u"Element of type 'DownloadableFileType' requires attribute 'url'.");
    return false;
}

bool CUpdateManifest::CheckBinaryFile(const CXMLElement& element)
{
    if (!CheckDownloadableFile(element))
        return false;
    if (!Attribute(element, u"length")) {
        (void)Fail(u"Element of type 'BinaryFileType' requires attribute 'length'.");
        return false;
    }
    if (!Attribute(element, u"checksum")) {
        (void)Fail(u"Element of type 'BinaryFileType' requires attribute 'checksum'.");
        return false;
    }
    return true;
}

DWORD CUpdateManifest::Parse()
{
    const CXMLElement* root = m_document.GetRoot();
    if (!root)
        return Fail(u"Unable to get root element.");
    if (root->GetName() != u"update")
        return Fail(u"The root element is not an 'update' tag.");
    m_release = root->GetChildElement(u"release3");
    if (!m_release) {
        m_logger.Error(u"Unable to locate 'release3' tag.\n");
        m_release = root->GetChildElement(u"release2");
        if (!m_release)
            return Fail(u"Unable to locate 'release2' tag.");
    }
    const CXMLElement& release = *m_release;
    m_version = Attribute(release, u"version");
    if (!m_version)
        return Fail(u"Unable to locate 'version' attribute.");
    m_revision = Attribute(release, u"revision");
    if (!m_revision)
        return Fail(u"Unable to locate 'revision' attribute.");
    if (const CXMLElement* minRevision = release.GetChildElement(u"minrevision")) {
        m_minRevision = Attribute(*minRevision, u"revision");
        if (!m_minRevision)
            return Fail(u"Unable to locate 'minrevision/@revision' attribute.");
    }
    if (const CXMLElement* maxQB = release.GetChildElement(u"maxQB")) {
        m_maxQB = Attribute(*maxQB, u"revision");
        if (!m_maxQB)
            return Fail(u"Unable to locate 'maxQB/@revision' attribute.");
    }
    m_executable = release.GetChildElement(u"executable");
    if (!m_executable)
        return Fail(u"Unalbe to locate 'executable' tag.");
    if (!CheckBinaryFile(*m_executable))
        return ERROR_XML_PARSE_ERROR;
    for (size_t i = 0;; ++i) {
        const CXMLElement* notes = release.GetChildElement(u"releasenotes", i);
        if (!notes)
            break;
        bool valid = CheckDownloadableFile(*notes);
        if (valid && !Attribute(*notes, u"lang")) {
            (void)Fail(u"Element of type 'ReleaseNotesType' requires attribute 'lang'.");
            valid = false;
        }
        if (!valid) {
            if (m_releaseNotes.empty())
                (void)Fail(u"Unalbe to locate 'releasenotes' tag.");
            return ERROR_XML_PARSE_ERROR;
        }
        m_releaseNotes.push_back(notes);
    }
    if (m_releaseNotes.empty())
        return Fail(u"Unalbe to locate 'releasenotes' tag.");
    for (size_t i = 0;; ++i) {
        const CXMLElement* patch = release.GetChildElement(u"patch", i);
        if (!patch)
            break;
        if (!CheckBinaryFile(*patch))
            return ERROR_XML_PARSE_ERROR;
        if (!Attribute(*patch, u"target"))
            return Fail(u"Element of type 'PatchType' requires attribute 'target'.");
        m_patches.push_back(patch);
    }
    m_minTargetRevision = Attribute(release, u"minTargetRevision");
    m_maxTargetRevision = Attribute(release, u"maxTargetRevision");
    m_releasePercentage = Attribute(release, u"releasePercentage");
    m_minOSVersion = Attribute(release, u"minOSVersion");
    m_maxOSVersion = Attribute(release, u"maxOSVersion");
    return 0;
}

void CUpdateManifest::GetRevisions(DWORD& revision, DWORD& minTarget, DWORD& maxTarget, DWORD& minRevision,
                                   DWORD& maxQB) const
{
    revision = LeadingOr(m_revision, 0);
    minTarget = LeadingOr(m_minTargetRevision, 0);
    maxTarget = LeadingOr(m_maxTargetRevision, kNoUpperBound);
    minRevision = LeadingOr(m_minRevision, 0);
    maxQB = LeadingOr(m_maxQB, 0);
}

DWORD CUpdateManifest::GetReleasePercentage() const
{
    return LeadingOr(m_releasePercentage, 100);
}

void CUpdateManifest::GetOSVersions(CString& minVersion, CString& maxVersion) const
{
    minVersion = m_minOSVersion.value_or(CString());
    maxVersion = m_maxOSVersion.value_or(CString());
}

CString CUpdateManifest::GetVersion() const
{
    return m_version.value_or(CString());
}

DWORD CUpdateManifest::GetReleaseNotesUrl(const CString& language, CString& url) const
{
    for (const CXMLElement* notes : m_releaseNotes) {
        if (notes->GetAttributeText(u"lang").CompareNoCase(language) == 0) {
            url = notes->GetAttributeText(u"url");
            return 0;
        }
    }
    return ERROR_NOT_FOUND;
}

DWORD CUpdateManifest::GetDefaultReleaseNotesUrl(CString& url) const
{
    if (m_releaseNotes.empty() || !m_releaseNotes.front()->GetAttribute(u"url", url))
        return ERROR_XML_PARSE_ERROR;
    return 0;
}

void CUpdateManifest::FindPatch(DWORD revision, CString& url, DWORD& length, CString& checksum, CString& type) const
{
    url.Empty();
    for (const CXMLElement* patch : m_patches) {
        CString patchUrl;
        if (TargetsRevision(*patch, revision) && ReadBinaryFile(*patch, patchUrl, length, checksum, type)) {
            url = patchUrl;
            return;
        }
    }
}

void CUpdateManifest::GetPatchParams(DWORD revision, CString& params) const
{
    params.Empty();
    for (const CXMLElement* patch : m_patches)
        if (TargetsRevision(*patch, revision) && patch->GetAttribute(u"params", params))
            return;
}

DWORD CUpdateManifest::GetExecutable(CString& url, DWORD& length, CString& checksum, CString& type) const
{
    if (!m_executable || !ReadBinaryFile(*m_executable, url, length, checksum, type))
        return ERROR_XML_PARSE_ERROR;
    return 0;
}

void CUpdateManifest::GetExecutableParams(CString& params) const
{
    params.Empty();
    if (m_executable)
        (void)m_executable->GetAttribute(u"params", params);
}

DWORD SelectPackage(const CUpdateManifest& manifest, DWORD localRevision, bool patchesPermitted,
                    CUpdatePackage& package)
{
    package = CUpdatePackage();
    if (patchesPermitted) {
        manifest.FindPatch(localRevision, package.url, package.length, package.checksum, package.type);
        if (!package.url.IsEmpty()) {
            manifest.GetPatchParams(localRevision, package.params);
            package.patch = true;
            return 0;
        }
    }
    if (const DWORD error = manifest.GetExecutable(package.url, package.length, package.checksum, package.type))
        return error;
    manifest.GetExecutableParams(package.params);
    return 0;
}
