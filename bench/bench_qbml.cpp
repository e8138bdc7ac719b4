// QBML validation of a small and a large note against `xmllint --dtdvalid`
// on the same files. xmllint gets the DTD and the three XHTML entity sets
// as local files through an XML catalog (no network), and its process start
// is left out: its time is that of a run with --repeat (100 validations)
// less that of a single run, over 99.

#include "bench/BenchFolder.h"
#include "BenchRatios.h"

#include "qbclient/markup/QBMLElementTable.h"
#include "qbclient/markup/QBMLValidator.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/resources/ResourceData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string Note(const std::string& body)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE qb-note SYSTEM \"") + kQBML2SystemId +
           "\">\n<qb-note>" + body + "</qb-note>\n";
}

const std::string& SmallNote()
{
    static const std::string note = Note("<div>x</div>");
    return note;
}

// Some 200 KB of the mark-up notes hold: paragraphs with inline styles,
// links, lists, tables and images.
const std::string& LargeNote()
{
    static const std::string note = [] {
        std::string body;
        for (int i = 0; i < 400; ++i) {
            const std::string n = std::to_string(i);
            body += "<div style=\"margin-bottom:4px\">Paragraph " + n +
                    " with <b>bold</b>, <i>italic</i> and <span style=\"color:#336699\">coloured</span> text, "
                    "caf&#233; and a <a href=\"https://example.com/page/" + n + "?q=1\">link</a>.</div>";
            body += "<ul><li>first item " + n + "</li><li>second <u>item</u></li></ul>";
            body += "<table><tr><td>cell " + n + "</td><td>value</td></tr></table>";
            if (i % 10 == 0)
                body += "<div><img src=\"https://example.com/img/" + n + ".png\" width=\"32\"/></div>";
        }
        return Note(body);
    }();
    return note;
}

void ValidateOwn(benchmark::State& state, const std::string& note)
{
    for (auto _ : state) {
        CQBMLValidator validator;
        if (!validator.Validate(note.data(), static_cast<int>(note.size()), CQBMLValidator::kExtraChecks)) {
            std::string why = "the note is not valid:";
            for (const CString& message : validator.GetMessages())
                why += " " + message.ToUtf8();
            state.SkipWithError(why.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(note.size()));
}

void BM_ValidateOwnSmall(benchmark::State& state) { ValidateOwn(state, SmallNote()); }
void BM_ValidateOwnLarge(benchmark::State& state) { ValidateOwn(state, LargeNote()); }
BENCHMARK(BM_ValidateOwnSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateOwnLarge)->Unit(benchmark::kMillisecond);

// The DTD, the entity sets and a catalog that maps their identifiers to
// them, in a temporary folder removed at exit.
class CXmllintFiles {
public:
    CXmllintFiles()
    {
        if (!m_folder.IsValid())
            return;
        std::string catalog = "<?xml version=\"1.0\"?>\n"
                              "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n";
        struct File {
            const char16_t* resource;
            const char* name;
            const char* systemId;
        };
        const File files[] = {
            {u"qbml2.dtd", "qbml2.dtd", kQBML2SystemId},
            {u"xhtml-lat1.ent", "xhtml-lat1.ent", "http://www.w3.org/TR/xhtml1/DTD/xhtml-lat1.ent"},
            {u"xhtml-symbol.ent", "xhtml-symbol.ent", "http://www.w3.org/TR/xhtml1/DTD/xhtml-symbol.ent"},
            {u"xhtml-markup-chars.ent", "xhtml-special.ent", "http://www.w3.org/TR/xhtml1/DTD/xhtml-special.ent"},
        };
        for (const File& file : files) {
            CBuffer data;
            if (!LoadResourceData(data, file.resource))
                return;
            Write(file.name, std::string(reinterpret_cast<const char*>(data.GetData()), data.GetSize()));
            catalog += std::string("  <system systemId=\"") + file.systemId + "\" uri=\"file://" + Path(file.name) +
                       "\"/>\n";
        }
        Write("catalog.xml", catalog + "</catalog>\n");
        Write("small.xml", SmallNote());
        Write("large.xml", LargeNote());
        m_ready = true;
    }
    bool IsReady() const { return m_ready; }
    std::string Path(const std::string& name) const { return m_folder.NativeFile(name); }

    // Seconds of wall time for one xmllint run, or a negative value when it
    // did not validate.
    double Run(const std::string& note, bool repeat) const
    {
        const std::string command = "XML_CATALOG_FILES='" + Path("catalog.xml") +
                                    "' xmllint --noout --nonet --noent " + (repeat ? "--repeat " : "") +
                                    "--dtdvalid '" + Path("qbml2.dtd") + "' '" + Path(note) + "' 2>/dev/null";
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return status == 0 ? took.count() : -1;
    }

private:
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    CBenchFolder m_folder;
    bool m_ready = false;
};

const CXmllintFiles& XmllintFiles()
{
    static const CXmllintFiles files;
    return files;
}

void ValidateXmllint(benchmark::State& state, const std::string& note)
{
    const CXmllintFiles& files = XmllintFiles();
    if (!files.IsReady()) {
        state.SkipWithError("the DTD files could not be written");
        return;
    }
    for (auto _ : state) {
        const double once = files.Run(note, false);
        const double hundred = files.Run(note, true);
        if (once < 0 || hundred < 0) {
            state.SkipWithError("xmllint did not validate the note (is libxml2-utils installed?)");
            break;
        }
        state.SetIterationTime(std::max(hundred - once, 0.0) / 99.0);
    }
}

void BM_ValidateXmllintSmall(benchmark::State& state) { ValidateXmllint(state, "small.xml"); }
void BM_ValidateXmllintLarge(benchmark::State& state) { ValidateXmllint(state, "large.xml"); }
BENCHMARK(BM_ValidateXmllintSmall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateXmllintLarge)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::printf("notes: small %zu bytes, large %zu bytes\n", SmallNote().size(), LargeNote().size());
    benchratios::AddPair("BM_ValidateOwnSmall", "BM_ValidateXmllintSmall/iterations:3/manual_time",
                         "QBML validation vs xmllint --dtdvalid, small note (target >= 1.0)");
    benchratios::AddPair("BM_ValidateOwnLarge", "BM_ValidateXmllintLarge/iterations:3/manual_time",
                         "QBML validation vs xmllint --dtdvalid, large note (target >= 1.0)");
    return benchratios::RunAndPrintRatios(argc, argv);
}
