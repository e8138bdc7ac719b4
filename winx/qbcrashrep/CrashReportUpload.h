#pragma once
// The report routine: asks whether a crash report goes out and puts up to
// three objects into the crash-report storage: the minidump, the text
// report and a short description document.
//
// Object URLs are "<storage>/<folder>/<date>/<revision>/<name>_<device><ext>"
// with the folder "crash/vq" for the dump (".dump") and "log/vq" for the
// text report (".txt") and the description (".desc").
//
// The storage, the application id and the storage keys are settings of the
// machine (CCrashUploadSettings); without them nothing is sent and nobody
// is asked.
//
// Threads: runs on the calling thread; the prompt and the requests block it.

#include "qbcrashrep/CrashSettings.h"
#include "qbcrashrep/HttpPutRequest.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <string>

// HKEY_LOCAL_MACHINE "Software\Halvora Tamsu\Coralink\CrashReport":
// "StorageUrl" (an https URL; a bare host name is taken as https),
// "ApplicationId", "AccessKeyId", "SecretKey". All empty by default.
struct CCrashUploadSettings {
    static constexpr const char16_t* kKey = u"Software\\Halvora Tamsu\\Coralink\\CrashReport";

    CString storageUrl;
    CString applicationId;
    CStorageKeys keys;

    static CCrashUploadSettings Read();
    // Whether an upload can be made: a storage and both keys.
    bool IsComplete() const;
};

// "LastLogin" of the main program's settings key (created empty when missing).
CString ReadLastLogin();

// The object URL for a local file: the form is "<storage>/%s/%s/%s/%s".
CString BuildObjectUrl(const CString& storageUrl, const CString& objectFolder, const CString& objectExtension,
                       const CString& localPath, const CString& revision, const CString& deviceId,
                       const CString& date);

class CCrashReportUpload {
public:
    static constexpr const char* kUserAgent = "HVTS CL/Windows";

    explicit CCrashReportUpload(CCrashUploadSettings settings);

    void SetSystem(const CString& osName, const CString& osDescription);
    void SetVersion(const CString& version) { m_version = version; }
    void SetContact(const CString& contact) { m_contact = contact; }
    void SetDescription(const CString& description) { m_description = description; }
    // Empty values keep "0".
    void SetDeviceId(const CString& deviceId);
    void SetRevision(const CString& revision);

    void AddTextFile(const CString& textPath);
    void AddDumpFile(const CString& dumpPath);

    // The description document, UTF-8.
    std::string BuildDescription() const;
    // Sends the dump, the text report and the description, each on its own;
    // true when at least one was stored.
    bool UploadAll();

    const CString& TextUrl() const { return m_textUrl; }
    const CString& DumpUrl() const { return m_dumpUrl; }
    const CString& DescriptionUrl() const { return m_descriptionUrl; }

private:
    bool Put(const CString& url, const std::string& body);

    CCrashUploadSettings m_settings;
    CString m_textUrl;
    CString m_dumpUrl;
    CString m_descriptionUrl;
    CString m_osName;
    CString m_version;
    CString m_osDescription;
    CString m_contact;
    CString m_description;
    CString m_textPath;
    CString m_dumpPath;
    CString m_deviceId = u"0";
    CString m_revision = u"0";
    CString m_date;
};

// Asks (unless "QBCRASHREPORT" names the contact) and uploads. 0 when at
// least one object was stored; 1 when the user cancelled, the upload is not
// configured or nothing was stored.
LONG BuildAndSendReport(const CString& dumpPath, const CString& textPath, bool earlierCrash,
                        const CCrashSettings& settings);
