// QBEX export and import of a note with a 64 MiB resource, beside OpenSSL's
// base64 of the same bytes. The aims: the export within 4 times OpenSSL's
// encoding, and a peak memory below 3 times the resource (the counter
// peak_rss_per_resource; the process's peak resident size over the
// resource's size, measured from the start of the runs).

#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/markup/qbex/QBExporter.h"
#include "qbclient/markup/qbex/QBImport.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "bench/BenchFolder.h"
#include "bench/BenchRatios.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>


#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr UINT kResourceBytes = 64u << 20;

std::string ResourceBytes()
{
    std::string bytes(kResourceBytes, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131) >> 7);
    return bytes;
}

// Starts the peak resident size afresh (Linux: clear_refs 5).
void ResetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident size since the reset over the resource's size.
double PeakRssPerResource()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) * 1024.0 / kResourceBytes;
    }
    return 0;
}

// Counts the bytes, or keeps them.
class CBenchStream final : public IQBExportStream {
public:
    explicit CBenchStream(std::string* keep) : m_keep(keep) {}
    bool Write(CQBExporter&, const void* bytes, UINT count) override
    {
        written += count;
        if (m_keep)
            m_keep->append(static_cast<const char*>(bytes), count);
        return true;
    }
    size_t written = 0;

private:
    std::string* m_keep;
};

UINT StoreNote(CQBBase& base)
{
    const std::string bytes = ResourceBytes();
    CSharedLockGuard hold(&base.GetLock());
    CTran tran(&base);
    CItem* note = base.CreateNote(tran, u"big", nullptr, 0);
    if (!note || !base.SetNoteContent(note, u"<?xml version=\"1.0\"?><qb-note>big</qb-note>"))
        return 0;
    CItem* resource = base.CreateResource(tran, note, u"r", bytes.data(), kResourceBytes);
    if (!resource || !resource->SetTextAttr(base.Aid(AttrDict::RESOURCE_DATA_TYPE), u"application/octet-stream"))
        return 0;
    const UINT uid = note->GetUid();
    // Far beyond the account limits the commit checks: this note measures size.
    return tran.Commit(QBBASE_COMMIT_NO_LIMIT_CHECK) ? uid : 0;
}

void BM_QbexExport(benchmark::State& state)
{
    InitProgramStatics();
    {
        CBenchFolder folder;
        CQBBase base;
        const UINT note =
            base.Open(folder.File("notes.lnb").GetString(), QBBASE_OPEN_CREATE) ? StoreNote(base) : 0;
        if (note == 0) {
            state.SkipWithError("the note could not be stored");
        } else {
            ResetPeakRss();
            for (auto _ : state) {
                CBenchStream stream(nullptr);
                CQBExporter exporter(base, stream);
                if (!exporter.ExportNotes({note}, 0)) {
                    state.SkipWithError("the export failed");
                    break;
                }
                benchmark::DoNotOptimize(stream.written);
            }
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kResourceBytes);
            state.counters["peak_rss_per_resource"] = PeakRssPerResource();
        }
        base.Close();
    }
    TermProgramStatics();
}

void BM_QbexImport(benchmark::State& state)
{
    InitProgramStatics();
    {
        CBenchFolder folder;
        std::string document;
        {
            CQBBase source;
            const UINT note =
                source.Open(folder.File("source.lnb").GetString(), QBBASE_OPEN_CREATE) ? StoreNote(source) : 0;
            CBenchStream stream(&document);
            CQBExporter exporter(source, stream);
            if (note == 0 || !exporter.ExportNotes({note}, 0))
                state.SkipWithError("the export failed");
            source.Close();
        }
        int run = 0;
        ResetPeakRss();
        for (auto _ : state) {
            CQBBase target;
            if (!target.Open(folder.File(("target" + std::to_string(run++) + ".lnb").c_str()).GetString(),
                             QBBASE_OPEN_CREATE)) {
                state.SkipWithError("the target does not open");
                break;
            }
            CQBImport import(target, 0, u"Imported", nullptr);
            if (!import.ImportMemory(document.data(), document.size(), 0)) {
                state.SkipWithError("the import failed");
                break;
            }
            target.Close();
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kResourceBytes);
        state.counters["peak_rss_per_resource"] = PeakRssPerResource();
    }
    TermProgramStatics();
}

void BM_OpenSslBase64(benchmark::State& state)
{
    const std::string bytes = ResourceBytes();
    std::vector<unsigned char> out(kResourceBytes / 3 * 4 + 8);
    for (auto _ : state) {
        const int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kResourceBytes);
}

BENCHMARK(BM_OpenSslBase64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QbexExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QbexImport)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    benchratios::AddPair("BM_QbexExport", "BM_OpenSslBase64", "QBEX export of 64 MiB / OpenSSL base64 of it");
    return benchratios::RunAndPrintRatios(argc, argv);
}
