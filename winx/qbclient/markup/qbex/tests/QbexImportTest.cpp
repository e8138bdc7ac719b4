// QBEX import and export against a real note database file: hostile input
// stays data, refusals name their cause, and the exporter's edges.

#include "qbclient/markup/qbex/QBEXFormat.h"
#include "qbclient/markup/qbex/QBExporter.h"
#include "qbclient/markup/qbex/QBImport.h"

#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

constexpr char kNoteContent[] =
    "<![CDATA[<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE qb-note SYSTEM \"http://xml.coralink.halvora.com/pub/qbml2.dtd\">"
    "<qb-note>text</qb-note>]]>";

std::string Document(const std::string& notes, const std::string& doctype = std::string())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype + "<qb-export export-date=\"20240101T000000Z\">" +
           notes + "</qb-export>";
}

std::string Note(const std::string& title, const std::string& more = std::string())
{
    return "<note><title>" + title + "</title><content>" + kNoteContent + "</content>" + more + "</note>";
}

// Collects what the exporter writes.
class CStringExportStream final : public IQBExportStream {
public:
    bool Write(CQBExporter&, const void* bytes, UINT count) override
    {
        text.append(static_cast<const char*>(bytes), count);
        return true;
    }
    std::string text;
};

class QbexImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitProgramStatics();
        m_folder = coralink::testing::TestHome() + "/qbex";
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        ASSERT_TRUE(m_base.Open(CString((m_folder + "/notes.lnb").c_str()), QBBASE_OPEN_CREATE));
    }
    void TearDown() override
    {
        m_base.Close();
        TermProgramStatics();
    }

    bool Import(CQBImport& import, const std::string& document)
    {
        return import.ImportMemory(document.data(), document.size(), 0);
    }

    std::set<std::string> Listing(const std::string& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    CQBBase m_base;
    std::string m_folder;
};

TEST_F(QbexImportTest, AnotherRootFailsNamingIt)
{
    CQBImport import(m_base, 0, u"Imported", nullptr);
    const std::string document = "<?xml version=\"1.0\"?><html><note/></html>";
    EXPECT_FALSE(Import(import, document));
    EXPECT_EQ(import.GetError(), QBEX_IMPORT_INVALID_ROOT);
    EXPECT_EQ(GetImportErrorName(import.GetError()), u"INVALID_ROOT");
    EXPECT_EQ(import.GetErrorText(), u"Error in line 1, token \"html\"");
    EXPECT_TRUE(import.GetImportedNotes().empty());
}

TEST_F(QbexImportTest, DeclaredEntitiesAreNeverExpandedNorTheirFilesOpened)
{
    const int watcher = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(inotify_add_watch(watcher, "/etc/hostname", IN_OPEN | IN_ACCESS), 0);
    CQBImport import(m_base, 0, u"Imported", nullptr);
    const std::string doctype =
        "<!DOCTYPE qb-export [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>\n";
    ASSERT_TRUE(Import(import, Document(Note("a &x; b"), doctype))) << import.GetErrorText().ToUtf8();
    char events[4096];
    EXPECT_LT(read(watcher, events, sizeof events), 0) << "the named file was opened";
    close(watcher);
    ASSERT_EQ(import.GetImportedNotes().size(), 1u);
    // The reference stays text (the parser keeps its name and ";").
    const CString title = m_base.GetItemLabel(import.GetImportedNotes()[0]);
    EXPECT_GE(title.Find(u"x;"), 0) << title.ToUtf8();
    char hostname[256] = {};
    ASSERT_EQ(gethostname(hostname, sizeof hostname - 1), 0);
    EXPECT_LT(title.Find(CString(hostname).GetString()), 0) << title.ToUtf8();
}

TEST_F(QbexImportTest, FileNamesAreStoredAsTextAndNoFileAppears)
{
    const std::set<std::string> besideBefore = Listing(m_folder);
    const std::set<std::string> aboveBefore = Listing(m_folder + "/..");
    for (const char* name : {"../../x", ".."}) {
        CQBImport import(m_base, 0, u"Imported", nullptr);
        const std::string resource = std::string("<resource><data encoding=\"base64\">aGVsbG8=</data>") +
                                     "<mime>text/plain</mime><resource-attributes><file-name>" + name +
                                     "</file-name></resource-attributes></resource>";
        ASSERT_TRUE(Import(import, Document(Note("files", resource)))) << import.GetErrorText().ToUtf8();
        std::vector<UINT> resources;
        ASSERT_TRUE(m_base.GetNoteResources(import.GetImportedNotes().at(0), resources));
        EXPECT_EQ(m_base.GetText(resources.at(0), m_base.Aid(AttrDict::FILE_NAME)), CString(name));
    }
    EXPECT_EQ(Listing(m_folder), besideBefore);
    EXPECT_EQ(Listing(m_folder + "/.."), aboveBefore);
}

TEST_F(QbexImportTest, RefusalsAndSoftFailuresNameTheirCause)
{
    const struct {
        std::string notes;
        int error;
        size_t imported;
    } cases[] = {
        // Escaped text is no content.
        {"<note><title>t</title><content>&lt;qb-note/&gt;</content></note>", QBEX_IMPORT_MISSING_NOTE_CONTENT, 0},
        {"<note><content>" + std::string(kNoteContent) + "</content></note>", QBEX_IMPORT_MISSING_NOTE_TITLE, 0},
        // A bad width keeps the note and its resource, and fails the run.
        {Note("w", "<resource><data>aGVsbG8=</data><mime>text/plain</mime><width>1x</width></resource>"),
         QBEX_IMPORT_INVALID_RESOURCE_WIDTH, 1},
        {Note("d", "<resource><data encoding=\"hex\">00</data></resource>"),
         QBEX_IMPORT_INVALID_RESOURCE_DATA_ENCODING, 1},
        // Padding only ends the data.
        {Note("p", "<resource><data>aGVsbG8=aGVs</data></resource>"), QBEX_IMPORT_INVALID_RESOURCE_DATA, 1},
    };
    for (const auto& entry : cases) {
        CQBImport import(m_base, 0, u"Imported", nullptr);
        EXPECT_FALSE(Import(import, Document(entry.notes))) << entry.notes;
        EXPECT_EQ(import.GetError(), entry.error) << entry.notes;
        EXPECT_EQ(import.GetImportedNotes().size(), entry.imported) << entry.notes;
    }
}

TEST_F(QbexImportTest, TagsJoinByNameWhateverTheLetterCase)
{
    CQBImport import(m_base, 0, u"Imported", nullptr);
    ASSERT_TRUE(Import(import, Document(Note("one", "<tag>Work</tag>") + Note("two", "<tag>work</tag>"))));
    ASSERT_EQ(import.GetCreatedTags().size(), 1u);
    std::vector<UINT> first;
    std::vector<UINT> second;
    m_base.GetNoteCategories(import.GetImportedNotes().at(0), first, 0);
    m_base.GetNoteCategories(import.GetImportedNotes().at(1), second, 0);
    EXPECT_EQ(first, second);
}

TEST_F(QbexImportTest, ExportEdges)
{
    CStringExportStream empty;
    CQBExporter exporter(m_base, empty);
    EXPECT_TRUE(exporter.ExportNotes({}, 0));
    EXPECT_EQ(empty.text.find("<note>"), std::string::npos);
    EXPECT_EQ(empty.text.substr(empty.text.size() - 14), "</qb-export>\r\n");

    CQBImport import(m_base, 0, u"Imported", nullptr);
    ASSERT_TRUE(Import(import, Document(Note("kept"))));
    const UINT note = import.GetImportedNotes().at(0);
    const UINT notebook = m_base.GetNoteNotebook(note);
    CStringExportStream stream;
    CQBExporter second(m_base, stream);
    EXPECT_FALSE(second.ExportNotes({notebook, note}, 0));
    EXPECT_EQ(second.GetError(), QBEX_EXPORT_INVALID_ITEM_TYPE);
    EXPECT_NE(stream.text.find("<note><title>kept</title>"), std::string::npos);
}

TEST_F(QbexImportTest, CancellingAtTheFirstCallWritesNoNotes)
{
    struct CCancel final : CQBExportProgress {
        void OnExportProgress(CQBExporter&, UINT, UINT, bool& cancel) override { cancel = true; }
        void OnExportEnd(CQBExporter&) override { ended = true; }
        bool ended = false;
    } progress;
    CQBImport import(m_base, 0, u"Imported", nullptr);
    ASSERT_TRUE(Import(import, Document(Note("kept"))));
    CStringExportStream stream;
    CQBExporter exporter(m_base, stream, &progress);
    EXPECT_FALSE(exporter.ExportNotes(import.GetImportedNotes(), 0));
    EXPECT_EQ(exporter.GetError(), QBEX_EXPORT_EXPORT_CANCELLED);
    EXPECT_TRUE(progress.ended);
    EXPECT_EQ(stream.text.find("<note>"), std::string::npos);
    EXPECT_NE(stream.text.find("</qb-export>\r\n"), std::string::npos);
}

TEST_F(QbexImportTest, ReadResourceFillsTheRecord)
{
    CXMLDocument document;
    const std::string text =
        "<resource><data>aGVs\r\nbG8=</data><mime> text/plain </mime><width>7</width>"
        "<recognition><![CDATA[ <reco/> ]]></recognition><resource-attributes><latitude>1.5</latitude>"
        "<file-name>..</file-name><attachment>true</attachment></resource-attributes></resource>";
    ASSERT_TRUE(document.LoadUtf8(text.data(), text.size()));
    CQBImport import(m_base, 0, CString(), nullptr);
    CResourceData record;
    ASSERT_TRUE(import.ReadResource(document.GetRoot(), record));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data.GetData()), record.data.GetSize()), "hello");
    EXPECT_EQ(record.size, 5);
    EXPECT_EQ(record.hash, u"5d41402abc4b2a76b9719d911017c592");
    EXPECT_EQ(record.mime, u"text/plain");
    EXPECT_EQ(record.width, 7u);
    EXPECT_EQ(record.recoData, u"<reco/>");
    EXPECT_EQ(record.latitude, 1.5);
    EXPECT_EQ(record.fileName, u"..");
    EXPECT_TRUE(record.isAttachment);
    EXPECT_FALSE(import.ReadResource(nullptr, record));

    // Text longer than one decoding piece, in the exporter's lines.
    std::string bytes(3000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 37);
    std::u16string lines(u"\r\n");
    Base64EncodeLines(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), lines);
    const std::string large = "<resource><data>" + CString(lines.c_str()).ToUtf8() + "</data></resource>";
    ASSERT_TRUE(document.LoadUtf8(large.data(), large.size()));
    ASSERT_TRUE(import.ReadResource(document.GetRoot(), record));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data.GetData()), record.data.GetSize()), bytes);
}

TEST_F(QbexImportTest, TargetNotesAreTakenFromTheEndAndDatesCanBeLeftOut)
{
    CQBImport first(m_base, 0, u"Imported", nullptr);
    ASSERT_TRUE(Import(first, Document(Note("a") + Note("b"))));
    const std::vector<UINT> targets = first.GetImportedNotes();
    ASSERT_EQ(targets.size(), 2u);

    CQBImport update(m_base, 0, u"Imported", nullptr);
    update.SetTargetNotes(targets);
    const std::string dated = "<created>20200101T000000Z</created><updated>20200102T000000Z</updated>";
    const std::string twoNotes = Document(Note("first", dated) + Note("second", dated));
    ASSERT_TRUE(update.ImportMemory(twoNotes.data(), twoNotes.size(), 0));
    EXPECT_EQ(update.GetImportedNotes(), (std::vector<UINT>{targets[1], targets[0]}));
    EXPECT_EQ(m_base.GetItemLabel(targets[1]), u"first");
    EXPECT_EQ(m_base.GetItemLabel(targets[0]), u"second");

    // With flag bit 1 a new note is dated now and the file's dates are ignored.
    CQBImport fresh(m_base, 0, u"Imported", nullptr);
    const std::string document = Document(Note("dated", dated));
    ASSERT_TRUE(fresh.ImportMemory(document.data(), document.size(), 0x2));
    const UINT note = fresh.GetImportedNotes().at(0);
    double created = 0;
    ASSERT_TRUE(ParseQBEXDate(u"20200101T000000Z", created));
    EXPECT_GT(m_base.GetDate(note, m_base.Aid(AttrDict::DATE_CREATED)), created + 365);
    EXPECT_NE(m_base.GetDate(note, m_base.Aid(AttrDict::DATE_UPDATED)), created + 1);
}

TEST_F(QbexImportTest, RealTimeEditorNotesLeadWithTheirCoEditingContent)
{
    CQBImport import(m_base, 0, u"Imported", nullptr);
    ASSERT_TRUE(Import(import, Document(Note("rte", "<note-attributes><source>mine</source>"
                                                    "<content-class>halvora.marlin.rte</content-class>"
                                                    "</note-attributes>"))));
    const UINT note = import.GetImportedNotes().at(0);
    ASSERT_TRUE(m_base.SetText(note, m_base.Aid(AttrDict::NOTE_YDOC_LOCAL), u"local"));
    ASSERT_TRUE(m_base.SetText(note, m_base.Aid(AttrDict::NOTE_YDOC_REMOTE), u"server"));
    CStringExportStream plain;
    CQBExporter withoutFlag(m_base, plain);
    ASSERT_TRUE(withoutFlag.ExportNotes({note}, 0));
    EXPECT_EQ(plain.text.find("rtecontent"), std::string::npos);
    EXPECT_NE(plain.text.find("<source>halvora.superNote</source>"), std::string::npos);
    EXPECT_NE(plain.text.find("<content-class>halvora.superNote</content-class>"), std::string::npos);
    CStringExportStream coEditing;
    CQBExporter withFlag(m_base, coEditing);
    ASSERT_TRUE(withFlag.ExportNotes({note}, kQBExportCoEditingContent));
    EXPECT_NE(coEditing.text.find("<note><rtecontent-local><![CDATA[local]]></rtecontent-local>"
                                  "<rtecontent-server><![CDATA[server]]></rtecontent-server><title>"),
              std::string::npos)
        << coEditing.text;
}

TEST_F(QbexImportTest, OnlyRegularFilesAreRead)
{
    const std::string fifo = m_folder + "/pipe.qbex";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CQBImport import(m_base, 0, u"Imported", nullptr);
    EXPECT_FALSE(import.ImportFile(CString(fifo.c_str()), 0));
    EXPECT_EQ(import.GetError(), QBEX_IMPORT_CANT_OPEN_FILE);
}

}  // namespace
