#include "qbcrashrep/CrashReportUpload.h"

#include "qbcrashrep/CrashFileName.h"
#include "qbcrashrep/QbCrashRepDlg.h"

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Registry.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr const char16_t* kMainSettingsKey = u"Software\\Halvora Tamsu\\Coralink";
// A crash report's files are read whole; none is larger than this.
constexpr size_t kMaxObjectSize = 256 * 1024 * 1024;

CString ReadString(HKEY key, const char16_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size < 2)
        return {};
    std::vector<char16_t> text(size / 2 + 1, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return {};
    return CString(text.data());
}

CString LocalDateText()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CString date;
    date.Format(u"%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
    return date;
}

CString UtcTimeText()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    CString text;
    text.Format(u"%04d/%02u/%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond);
    return text;
}

CString WithoutFolderAndExtension(const CString& path)
{
    CString name = path.Mid(std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\')) + 1);
    const int dot = name.ReverseFind(u'.');
    return dot >= 0 ? name.Left(dot) : name;
}

std::string ReadObjectFile(const CString& path)
{
    std::string body;
    if (!winx::ReadWholeFile(path, body, kMaxObjectSize))
        body.clear();
    return body;
}

}  // namespace

CCrashUploadSettings CCrashUploadSettings::Read()
{
    CCrashUploadSettings settings;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return settings;
    settings.storageUrl = ReadString(key, u"StorageUrl");
    settings.applicationId = ReadString(key, u"ApplicationId");
    settings.keys.accessKeyId = ReadString(key, u"AccessKeyId").ToUtf8();
    settings.keys.secretKey = ReadString(key, u"SecretKey").ToUtf8();
    RegCloseKey(key);
    if (!settings.storageUrl.IsEmpty() && settings.storageUrl.Find(u"://") < 0)
        settings.storageUrl = u"https://" + settings.storageUrl;
    settings.storageUrl.TrimRight(u'/');
    return settings;
}

bool CCrashUploadSettings::IsComplete() const
{
    return !storageUrl.IsEmpty() && !keys.accessKeyId.empty() && !keys.secretKey.empty();
}

CString ReadLastLogin()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kMainSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    if (RegQueryValueExW(key, u"LastLogin", nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) {
        const char16_t empty = u'\0';
        RegSetValueExW(key, u"LastLogin", 0, REG_SZ, reinterpret_cast<const BYTE*>(&empty), sizeof empty);
    }
    const CString login = ReadString(key, u"LastLogin");
    RegCloseKey(key);
    return login;
}

CString BuildObjectUrl(const CString& storageUrl, const CString& objectFolder, const CString& objectExtension,
                       const CString& localPath, const CString& revision, const CString& deviceId,
                       const CString& date)
{
    CString name;
    name.Format(u"%s_%s%s", WithoutFolderAndExtension(localPath).GetString(), deviceId.GetString(),
                objectExtension.GetString());
    CString url;
    url.Format(u"%s/%s/%s/%s/%s", storageUrl.GetString(), objectFolder.GetString(), date.GetString(),
               revision.GetString(), name.GetString());
    return url;
}

CCrashReportUpload::CCrashReportUpload(CCrashUploadSettings settings)
    : m_settings(std::move(settings)), m_date(LocalDateText())
{
}

void CCrashReportUpload::SetSystem(const CString& osName, const CString& osDescription)
{
    m_osName = osName;
    m_osDescription = osDescription;
}

void CCrashReportUpload::SetDeviceId(const CString& deviceId)
{
    if (!deviceId.IsEmpty())
        m_deviceId = deviceId;
}

void CCrashReportUpload::SetRevision(const CString& revision)
{
    if (!revision.IsEmpty())
        m_revision = revision;
}

void CCrashReportUpload::AddTextFile(const CString& textPath)
{
    if (textPath.IsEmpty())
        return;
    m_textPath = textPath;
    m_textUrl = BuildObjectUrl(m_settings.storageUrl, u"log/vq", u".txt", textPath, m_revision, m_deviceId, m_date);
    m_descriptionUrl =
        BuildObjectUrl(m_settings.storageUrl, u"log/vq", u".desc", textPath, m_revision, m_deviceId, m_date);
}

void CCrashReportUpload::AddDumpFile(const CString& dumpPath)
{
    if (dumpPath.IsEmpty())
        return;
    m_dumpPath = dumpPath;
    m_dumpUrl =
        BuildObjectUrl(m_settings.storageUrl, u"crash/vq", u".dump", dumpPath, m_revision, m_deviceId, m_date);
}

std::string CCrashReportUpload::BuildDescription() const
{
    CString text;
    text.Format(u"Package: %s\nVersion: %s\nAndroid: %s\nManufacturer: %s\nModel: %s\nDate: %s\nContact: %s\nDescription: %s\n\nMinidumpContainer",
                m_settings.applicationId.GetString(), m_version.GetString(), m_osName.GetString(), u"Microsoft",
                m_osDescription.GetString(), UtcTimeText().GetString(), m_contact.GetString(),
                m_description.GetString());
    return text.ToUtf8();
}

bool CCrashReportUpload::Put(const CString& url, const std::string& body)
{
    const std::string target = url.ToUtf8();
    CHttpPutRequest request(kUserAgent);
    return request.Send(target, BuildUploadHeaders(target, m_settings.keys), body);
}

bool CCrashReportUpload::UploadAll()
{
    bool stored = false;
    if (!m_dumpPath.IsEmpty())
        stored |= Put(m_dumpUrl, ReadObjectFile(m_dumpPath));
    if (!m_textPath.IsEmpty())
        stored |= Put(m_textUrl, ReadObjectFile(m_textPath));
    stored |= Put(m_descriptionUrl, BuildDescription());
    return stored;
}

LONG BuildAndSendReport(const CString& dumpPath, const CString& textPath, bool earlierCrash,
                        const CCrashSettings& settings)
{
    CCrashUploadSettings upload = CCrashUploadSettings::Read();
    // Nobody is asked to send what cannot be sent.
    if (!upload.IsComplete())
        return 1;

    CString description;
    CString contact;
    if (const char* variable = std::getenv("QBCRASHREPORT"); variable && *variable)
        contact = CString(variable);

    CString version;
    if (earlierCrash) {
        CCrashFileName name;
        if (!textPath.IsEmpty())
            name.Parse(textPath);
        else if (!dumpPath.IsEmpty())
            name.Parse(dumpPath);
        version = name.ProgramVersion();
    }
    if (version.IsEmpty())
        version = settings.hostVersion;

    if (contact.IsEmpty()) {
        // The last signed-in user is offered in the e-mail box, where the
        // user sees it and may clear it; it is never sent unseen.
        CQbCrashRepDlg dialog(textPath, earlierCrash, settings.hostTitle, ReadLastLogin());
        if (dialog.DoModal() != kCrashRepSend)
            return 1;
        description = dialog.Description();
        contact = dialog.Email();
    }

    CCrashReportUpload report(std::move(upload));
    report.SetSystem(settings.osName, settings.osDescription);
    report.SetVersion(version);
    report.SetContact(contact);
    report.SetDescription(description);
    report.SetDeviceId(settings.deviceId);
    report.SetRevision(settings.revision);
    report.AddTextFile(textPath);
    report.AddDumpFile(dumpPath);
    return report.UploadAll() ? 0 : 1;
}
