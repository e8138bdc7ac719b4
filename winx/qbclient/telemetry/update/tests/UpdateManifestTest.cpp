#include "qbclient/telemetry/update/UpdateManifest.h"

#include "qbclient/telemetry/update/UpdateCore.h"
#include "qbclient/telemetry/update/tests/UpdateFixtures.h"
#include "testing/RecordingLogger.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

using coralink::testing::CRecordingLogger;
using update_fixtures::Manifest;

namespace {

const std::string kExe = "<executable url=\"http://h/x.exe\" length=\"3\" checksum=\"00\"/>";
const std::string kNotes = "<releasenotes url=\"http://h/rn.html\" lang=\"en-us\"/>";

std::vector<std::string> ErrorLines(const CRecordingLogger& logger)
{
    std::vector<std::string> lines;
    for (const CString& line : logger.Lines(LOG_LEVEL_ERROR))
        lines.push_back(line.ToUtf8());
    return lines;
}

DWORD Load(CUpdateManifest& manifest, const std::string& xml)
{
    return manifest.Load(reinterpret_cast<const BYTE*>(xml.data()), xml.size());
}

TEST(UpdateManifestTest, ValidationLogsEachFaultAndAnswers1465)
{
    const struct {
        std::string xml;
        std::vector<std::string> lines;
    } cases[] = {
        {"<other/>", {"The root element is not an 'update' tag.\n"}},
        {"<update/>", {"Unable to locate 'release3' tag.\n", "Unable to locate 'release2' tag.\n"}},
        {"<update><release3 revision=\"1\">" + kExe + kNotes + "</release3></update>",
         {"Unable to locate 'version' attribute.\n"}},
        {"<update><release3 version=\"1\">" + kExe + kNotes + "</release3></update>",
         {"Unable to locate 'revision' attribute.\n"}},
        {Manifest({}, "<minrevision/>" + kExe + kNotes), {"Unable to locate 'minrevision/@revision' attribute.\n"}},
        {Manifest({}, "<maxQB/>" + kExe + kNotes), {"Unable to locate 'maxQB/@revision' attribute.\n"}},
        {Manifest({}, kNotes), {"Unalbe to locate 'executable' tag.\n"}},
        {Manifest({}, "<executable length=\"1\" checksum=\"0\"/>" + kNotes),
         {"Element of type 'DownloadableFileType' requires attribute 'url'.\n"}},
        {Manifest({}, "<executable url=\"u\" checksum=\"0\"/>" + kNotes),
         {"Element of type 'BinaryFileType' requires attribute 'length'.\n"}},
        {Manifest({}, "<executable url=\"u\" length=\"1\"/>" + kNotes),
         {"Element of type 'BinaryFileType' requires attribute 'checksum'.\n"}},
        {Manifest({}, kExe), {"Unalbe to locate 'releasenotes' tag.\n"}},
        {Manifest({}, kExe + "<releasenotes lang=\"en-us\"/>"),
         {"Element of type 'DownloadableFileType' requires attribute 'url'.\n",
          "Unalbe to locate 'releasenotes' tag.\n"}},
        {Manifest({}, kExe + kNotes + "<releasenotes url=\"u\"/>"),
         {"Element of type 'ReleaseNotesType' requires attribute 'lang'.\n"}},
        {Manifest({}, kExe + kNotes + "<patch url=\"u\" length=\"1\" checksum=\"0\"/>"),
         {"Element of type 'PatchType' requires attribute 'target'.\n"}},
    };
    for (const auto& c : cases) {
        CRecordingLogger logger;
        CUpdateManifest manifest(logger);
        EXPECT_EQ(ERROR_XML_PARSE_ERROR, Load(manifest, c.xml)) << c.xml;
        EXPECT_EQ(c.lines, ErrorLines(logger)) << c.xml;
    }
}

TEST(UpdateManifestTest, Release2LoadsAfterTheMissingRelease3IsLogged)
{
    CRecordingLogger logger;
    CUpdateManifest manifest(logger);
    ASSERT_EQ(0u, Load(manifest, "<update><release2 version=\"9\" revision=\"7\">" + kExe + kNotes +
                                     "</release2></update>"));
    EXPECT_EQ(std::vector<std::string>{"Unable to locate 'release3' tag.\n"}, ErrorLines(logger));
    EXPECT_EQ(CString(u"9"), manifest.GetVersion());
}

TEST(UpdateManifestTest, MalformedXmlAnswersTheParserCode)
{
    CRecordingLogger logger;
    CUpdateManifest manifest(logger);
    EXPECT_NE(0u, Load(manifest, "<update><release3"));
    EXPECT_TRUE(logger.Contains("Unable to load XML file: "));
}

TEST(UpdateManifestTest, DefaultsAndLeadingNumbers)
{
    CRecordingLogger logger;
    CUpdateManifest manifest(logger);
    ASSERT_EQ(0u, Load(manifest, Manifest({{"revision", "250abc"}, {"maxTargetRevision", "x"}})));
    DWORD revision = 0, minTarget = 1, maxTarget = 0, minRevision = 1, maxQB = 1;
    manifest.GetRevisions(revision, minTarget, maxTarget, minRevision, maxQB);
    EXPECT_EQ(250u, revision);
    EXPECT_EQ(0u, minTarget);
    EXPECT_EQ(0u, maxTarget);  // present but not a number: 0
    EXPECT_EQ(0u, minRevision);
    EXPECT_EQ(0u, maxQB);
    EXPECT_EQ(100u, manifest.GetReleasePercentage());

    const COSVersionBound one = ParseOSVersion(u"10");
    EXPECT_TRUE(one.present);
    EXPECT_EQ(10u, one.major);
    EXPECT_EQ(0u, one.minor);
    const COSVersionBound three = ParseOSVersion(u"6.1.7601");
    EXPECT_EQ(6u, three.major);
    EXPECT_EQ(1u, three.minor);
    EXPECT_FALSE(ParseOSVersion(u"").present);
}

TEST(UpdateManifestTest, PackageSelectionPrefersThePatchForTheLocalRevision)
{
    CRecordingLogger logger;
    CUpdateManifest manifest(logger);
    const std::string children =
        "<executable url=\"http://h/full.exe\" length=\"10\" checksum=\"aa\" params=\"/full\"/>" + kNotes +
        "<patch url=\"http://h/bad.msp\" length=\"1\" checksum=\"bb\" target=\"100x\"/>"
        "<patch url=\"http://h/p.msp\" length=\"4\" checksum=\"cc\" type=\"msp\" target=\"100\"/>"
        "<patch url=\"http://h/p2.msp\" length=\"4\" checksum=\"dd\" target=\"100\" params=\"/quiet\"/>";
    ASSERT_EQ(0u, Load(manifest, Manifest({}, children)));

    CUpdatePackage package;
    ASSERT_EQ(0u, SelectPackage(manifest, 100, true, package));
    EXPECT_EQ(CString(u"http://h/p.msp"), package.url);
    EXPECT_EQ(4u, package.length);
    EXPECT_EQ(CString(u"msp"), package.type);
    EXPECT_EQ(CString(u"/quiet"), package.params);
    EXPECT_TRUE(package.patch);

    ASSERT_EQ(0u, SelectPackage(manifest, 99, true, package));
    EXPECT_EQ(CString(u"http://h/full.exe"), package.url);
    EXPECT_EQ(CString(u"exe"), package.type);
    EXPECT_EQ(CString(u"/full"), package.params);
    EXPECT_FALSE(package.patch);

    ASSERT_EQ(0u, SelectPackage(manifest, 100, false, package));
    EXPECT_FALSE(package.patch);
}

TEST(UpdateManifestTest, AnExecutableLengthThatIsNoWholeNumberIsUnusable)
{
    CRecordingLogger logger;
    CUpdateManifest manifest(logger);
    ASSERT_EQ(0u, Load(manifest, Manifest({}, "<executable url=\"u\" length=\"12k\" checksum=\"0\"/>" + kNotes)));
    CUpdatePackage package;
    EXPECT_EQ(ERROR_XML_PARSE_ERROR, SelectPackage(manifest, 1, true, package));
}

TEST(UpdateManifestTest, ReleaseNotesByLanguage)
{
    CRecordingLogger logger;
    CUpdateManifest manifest(logger);
    ASSERT_EQ(0u, Load(manifest, Manifest({}, kExe + "<releasenotes url=\"http://h/en-us/rn.html\" lang=\"en-us\"/>"
                                                     "<releasenotes url=\"http://h/de.html\" lang=\"DE-de\"/>")));
    CString url;
    ASSERT_EQ(0u, manifest.GetReleaseNotesUrl(u"de-DE", url));
    EXPECT_EQ(CString(u"http://h/de.html"), url);
    EXPECT_EQ(ERROR_NOT_FOUND, manifest.GetReleaseNotesUrl(u"fr", url));
    ASSERT_EQ(0u, manifest.GetDefaultReleaseNotesUrl(url));
    EXPECT_EQ(CString(u"http://h/en-us/rn.html"), url);
}

TEST(UpdateManifestTest, DownloadFileNamesStayInTheUpdateFolder)
{
    const struct {
        const char16_t* url;
        const char16_t* name;
    } cases[] = {
        {u"https://h/dl/x.exe?y", u"x.exe"},
        {u"https://h/dl/x.msi#frag", u"x.msi"},
        {u"x.exe", u"QuillboxUpdate.exe"},
        {u"https://h/a\\..\\..\\x", u"a....x"},
        {u"https://h/..\\..\\x?y", u"....x"},
        {u"https://h/dl/..", u"_"},
        {u"https://h/dl/", u"_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CString(c.name), DownloadFileNameFromUrl(c.url, u"exe")) << CString(c.url).ToUtf8();
}

}  // namespace
