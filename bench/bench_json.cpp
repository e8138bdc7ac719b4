// The JSON reader and writer against nlohmann/json and RapidJSON on the same
// bytes: one array of objects shaped like the service's note metadata
// replies (strings with escapes and non-ASCII text, integers and decimals,
// nested objects and arrays), some 16 MB. The writers write compactly.

#include "BenchRatios.h"

#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/json/JSONStream.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int kObjects = 28000;

std::string Hex(std::uint64_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = kDigits[value & 0xF];
    return text;
}

std::string Guid(std::uint64_t seed)
{
    const std::string hex = Hex(seed * 0x9E3779B97F4A7C15ull, 16) + Hex(seed * 0xC2B2AE3D27D4EB4Full, 16);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

// Deterministic input: the same bytes on every run.
std::string MakeReplies()
{
    std::string text = "[";
    char number[64];
    for (int i = 0; i < kObjects; ++i) {
        const auto seed = static_cast<std::uint64_t>(i) + 1;
        if (i > 0)
            text += ",";
        text += "{\"guid\":\"" + Guid(seed) + "\",";
        text += "\"title\":\"Meeting notes " + std::to_string(i) + " \xE2\x80\x94 caf\xC3\xA9 M\xC3\xBCnchen \\\"draft\\\"\",";
        std::snprintf(number, sizeof number, "\"created\":%llu,\"updated\":%llu,",
                      1700000000000ull + seed * 7919, 1700000000000ull + seed * 15485863);
        text += number;
        text += "\"active\":" + std::string(i % 7 ? "true" : "false") + ",";
        text += "\"notebookGuid\":\"" + Guid(seed % 97) + "\",";
        text += "\"tagGuids\":[\"" + Guid(seed % 13) + "\",\"" + Guid(seed % 29) + "\"],";
        std::snprintf(number, sizeof number, "\"latitude\":%.6f,\"longitude\":%.6f,", 48.0 + (i % 1000) / 997.0,
                      2.0 + (i % 500) / 499.0);
        text += "\"attributes\":{" + std::string(number);
        text += "\"author\":\"J\xC3\xBCrgen \xE5\xB1\xB1\xE7\x94\xB0\",\"source\":\"web.clip\",";
        text += "\"sourceURL\":\"https:\\/\\/example.com\\/a?b=" + std::to_string(i) + "&c=d\",\"reminderOrder\":null},";
        text += "\"contentLength\":" + std::to_string(1000 + i % 5000) + ",";
        text += "\"contentHash\":\"" + Hex(seed * 0x100000001B3ull, 16) + Hex(seed, 16) + "\",";
        text += "\"snippet\":\"Line one\\nLine two\\twith a tab and \\u00e9 \\ud83d\\ude00 emoji\"}";
    }
    text += "]";
    return text;
}

const std::string& Replies()
{
    static const std::string text = MakeReplies();
    return text;
}

void SetBytes(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// ---- Reading

void BM_ReadOwn(benchmark::State& state)
{
    const std::string& text = Replies();
    for (auto _ : state) {
        CJSONReader reader;
        std::unique_ptr<CJSONValue> value = reader.ParseStdString(text);
        if (!value)
            state.SkipWithError("the reader refused the input");
        benchmark::DoNotOptimize(value.get());
    }
    SetBytes(state, text.size());
}
BENCHMARK(BM_ReadOwn)->MinTime(2.0)->Unit(benchmark::kMillisecond);

void BM_ReadNlohmann(benchmark::State& state)
{
    const std::string& text = Replies();
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    SetBytes(state, text.size());
}
BENCHMARK(BM_ReadNlohmann)->MinTime(2.0)->Unit(benchmark::kMillisecond);

void BM_ReadRapidJSON(benchmark::State& state)
{
    const std::string& text = Replies();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError())
            state.SkipWithError("RapidJSON refused the input");
        benchmark::DoNotOptimize(document);
    }
    SetBytes(state, text.size());
}
BENCHMARK(BM_ReadRapidJSON)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// ---- Writing

void BM_WriteOwn(benchmark::State& state)
{
    CJSONReader reader;
    const std::unique_ptr<CJSONValue> value = reader.ParseStdString(Replies());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out;
        if (!value->ToStdString(out, JSON_COMPACT)) {
            state.SkipWithError("cannot write the document");
            return;
        }
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state, bytes);
}
BENCHMARK(BM_WriteOwn)->MinTime(2.0)->Unit(benchmark::kMillisecond);

void BM_WriteNlohmann(benchmark::State& state)
{
    const nlohmann::json value = nlohmann::json::parse(Replies());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = value.dump();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state, bytes);
}
BENCHMARK(BM_WriteNlohmann)->MinTime(2.0)->Unit(benchmark::kMillisecond);

void BM_WriteRapidJSON(benchmark::State& state)
{
    rapidjson::Document document;
    document.Parse(Replies().c_str(), Replies().size());
    size_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer out;
        rapidjson::Writer<rapidjson::StringBuffer> writer(out);
        document.Accept(writer);
        bytes = out.GetSize();
        benchmark::DoNotOptimize(out.GetString());
    }
    SetBytes(state, bytes);
}
BENCHMARK(BM_WriteRapidJSON)->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::printf("input: %zu bytes, %d objects\n", Replies().size(), kObjects);
    // Google Benchmark names a run by its function and its minimum time.
    auto name = [](const char* function) { return std::string(function) + "/min_time:2.000"; };
    benchratios::AddPair(name("BM_ReadOwn"), name("BM_ReadNlohmann"), "JSON reader vs nlohmann/json (target >= 1.5)");
    benchratios::AddPair(name("BM_ReadOwn"), name("BM_ReadRapidJSON"), "JSON reader vs RapidJSON");
    benchratios::AddPair(name("BM_WriteOwn"), name("BM_WriteNlohmann"), "JSON writer (compact) vs nlohmann/json dump");
    benchratios::AddPair(name("BM_WriteOwn"), name("BM_WriteRapidJSON"), "JSON writer (compact) vs RapidJSON Writer");
    return benchratios::RunAndPrintRatios(argc, argv);
}
