// The XML reader and writer against libxml2 on the same bytes: real files of
// Debian packages (the shared MIME database, the ISO 639-3 language table,
// an XHTML page of the libxslt manual). Reading builds the tree on both
// sides; writing serialises the tree each side built to UTF-8.

#include "BenchRatios.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLParser.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

struct Input {
    const char* name;
    const char* path;
    const char* package;
};

constexpr Input kInputs[] = {
    {"mime", "/usr/share/mime/packages/freedesktop.org.xml", "shared-mime-info"},
    {"iso639", "/usr/share/xml/iso-codes/iso_639-3.xml", "iso-codes"},
    {"xhtml", "/usr/share/doc/libxslt1-dev/html/html/libxslt-xsltInternals.html", "libxslt1-dev"},
};

const std::string& Bytes(const Input& input)
{
    static std::map<std::string, std::string> cache;
    auto found = cache.find(input.path);
    if (found == cache.end()) {
        std::ifstream file(input.path, std::ios::binary);
        found = cache.emplace(input.path, std::string(std::istreambuf_iterator<char>(file), {})).first;
    }
    return found->second;
}

bool HaveInput(benchmark::State& state, const Input& input)
{
    if (!Bytes(input).empty())
        return true;
    state.SkipWithError((std::string(input.path) + " is missing; install " + input.package).c_str());
    return false;
}

void SetBytes(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

DocPtr ReadWithLibxml2(const std::string& bytes)
{
    return DocPtr(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", 0));
}

void BM_ReadOwn(benchmark::State& state, const Input& input)
{
    if (!HaveInput(state, input))
        return;
    const std::string& bytes = Bytes(input);
    for (auto _ : state) {
        CXMLDocument document;
        if (!document.LoadUtf8(bytes.data(), bytes.size()))
            state.SkipWithError("the reader refused the input");
        benchmark::DoNotOptimize(document.GetRoot());
    }
    SetBytes(state, bytes.size());
}

void BM_TokenizeOwn(benchmark::State& state, const Input& input)
{
    if (!HaveInput(state, input))
        return;
    const std::string& bytes = Bytes(input);
    for (auto _ : state) {
        CXMLParser parser(nullptr);
        if (!parser.ParseUtf8(bytes.data(), bytes.size()))
            state.SkipWithError("the parser refused the input");
    }
    SetBytes(state, bytes.size());
}

void BM_ReadLibxml2(benchmark::State& state, const Input& input)
{
    if (!HaveInput(state, input))
        return;
    const std::string& bytes = Bytes(input);
    for (auto _ : state) {
        DocPtr doc = ReadWithLibxml2(bytes);
        if (!doc)
            state.SkipWithError("libxml2 refused the input");
        benchmark::DoNotOptimize(doc.get());
    }
    SetBytes(state, bytes.size());
}

void BM_WriteOwn(benchmark::State& state, const Input& input)
{
    if (!HaveInput(state, input))
        return;
    CXMLDocument document;
    if (!document.LoadUtf8(Bytes(input).data(), Bytes(input).size())) {
        state.SkipWithError("the reader refused the input");
        return;
    }
    size_t size = 0;
    for (auto _ : state) {
        CBuffer out;
        if (!document.ToUtf8(out, 0)) {
            state.SkipWithError("cannot write the document");
            return;
        }
        size = out.GetSize();
        benchmark::DoNotOptimize(out.GetData());
    }
    SetBytes(state, size);
}

void BM_WriteLibxml2(benchmark::State& state, const Input& input)
{
    if (!HaveInput(state, input))
        return;
    const DocPtr doc = ReadWithLibxml2(Bytes(input));
    size_t size = 0;
    for (auto _ : state) {
        xmlChar* out = nullptr;
        int length = 0;
        xmlDocDumpMemoryEnc(doc.get(), &out, &length, "UTF-8");
        size = static_cast<size_t>(length);
        benchmark::DoNotOptimize(out);
        xmlFree(out);
    }
    SetBytes(state, size);
}

}  // namespace

int main(int argc, char** argv)
{
    xmlInitParser();
    for (const Input& input : kInputs) {
        const std::string name = input.name;
        benchmark::RegisterBenchmark(("BM_ReadOwn/" + name).c_str(), BM_ReadOwn, input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ReadLibxml2/" + name).c_str(), BM_ReadLibxml2, input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_TokenizeOwn/" + name).c_str(), BM_TokenizeOwn, input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_WriteOwn/" + name).c_str(), BM_WriteOwn, input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_WriteLibxml2/" + name).c_str(), BM_WriteLibxml2, input)
            ->Unit(benchmark::kMillisecond);
        benchratios::AddPair("BM_ReadOwn/" + name, "BM_ReadLibxml2/" + name,
                             "XML reader vs libxml2 tree, " + name + " (target >= 1.0)");
        benchratios::AddPair("BM_WriteOwn/" + name, "BM_WriteLibxml2/" + name,
                             "XML writer vs libxml2 serialiser, " + name + " (target >= 1.0)");
    }
    for (const Input& input : kInputs)
        std::printf("input %s: %s, %zu bytes\n", input.name, input.path, Bytes(input).size());
    const int result = benchratios::RunAndPrintRatios(argc, argv);
    xmlCleanupParser();
    return result;
}
