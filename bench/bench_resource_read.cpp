// Reading a 64 MiB resource through the note database in each of its three
// storage forms (inline in the item store, a row of the resources table, a
// file below the attachments folder), beside a plain read of a file of the
// same size. The aim: each form within 1.5 times the plain read.

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/buffers/MemBlock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"

#include "bench/BenchFolder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

constexpr UINT kResourceBytes = 64u << 20;

enum Form : int { kInline, kRow, kFile };

std::string ResourceBytes()
{
    std::string bytes(kResourceBytes, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131) >> 7);
    return bytes;
}

// A database holding one note whose resource is stored in `form`; the
// resource's uid, 0 on failure.
UINT StoreResource(CQBBase& base, Form form, const std::string& bytes)
{
    CSharedLockGuard hold(&base.GetLock());
    CTran tran(&base);
    CItem* note = base.CreateNote(tran, u"note", nullptr, 0);
    CItem* resource = note ? base.CreateResource(tran, note, u"r", bytes.data(), kResourceBytes) : nullptr;
    if (!resource || !resource->SetTextAttr(base.Aid(AttrDict::RESOURCE_DATA_TYPE), u"application/octet-stream"))
        return 0;
    const UINT data = base.Aid(AttrDict::RESOURCE_DATA);
    if (form == kRow) {
        CExclusiveLockGuard write(base.GetLock());
        LONGLONG rowid = 0;
        if (!base.WriteResourcesRow(resource->GetUid(), bytes.data(), kResourceBytes, rowid) ||
            !resource->RemoveAttr(data, TypedAttrAfl(0, atBlob)) || !resource->SetLongAttr(data, rowid))
            return 0;
    } else if (form == kFile) {
        CMemBlock block;
        CString path;
        if (!block.Create(kResourceBytes, false) || !block.Write(bytes.data(), kResourceBytes, 0) ||
            !base.WriteResourceDataFile(*resource, block, path) || !resource->RemoveAttr(data, TypedAttrAfl(0, atBlob)) ||
            !resource->SetTextAttr(data, path.GetString()))
            return 0;
    }
    const UINT uid = resource->GetUid();
    return tran.Commit() ? uid : 0;
}

void BM_ReadResource(benchmark::State& state)
{
    CBenchFolder folder;
    CQBBase base;
    if (!base.Open(folder.File("notes.lnb").GetString(), QBBASE_OPEN_CREATE)) {
        state.SkipWithError("the database does not open");
        return;
    }
    const UINT resource = StoreResource(base, static_cast<Form>(state.range(0)), ResourceBytes());
    if (resource == 0) {
        state.SkipWithError("the resource could not be stored");
        return;
    }
    CBuffer data;
    for (auto _ : state) {
        if (!base.GetResourceData(resource, data) || data.GetSize() != kResourceBytes) {
            state.SkipWithError("the read failed");
            break;
        }
        benchmark::DoNotOptimize(data.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kResourceBytes);
    base.Close();
}
BENCHMARK(BM_ReadResource)->Arg(kInline)->Arg(kRow)->Arg(kFile)->ArgNames({"form"})->Unit(benchmark::kMillisecond);

// The yardstick: the same bytes read from a plain file into a buffer.
void BM_ReadPlainFile(benchmark::State& state)
{
    CBenchFolder folder;
    const std::string path = folder.NativeFile("plain.bin");
    std::ofstream(path, std::ios::binary) << ResourceBytes();
    std::string data(kResourceBytes, '\0');
    for (auto _ : state) {
        std::ifstream file(path, std::ios::binary);
        if (!file.read(data.data(), kResourceBytes)) {
            state.SkipWithError("the read failed");
            break;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kResourceBytes);
}
BENCHMARK(BM_ReadPlainFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
