// Saving the options: a save writes up to some 260 registry values, each its
// own transaction of the registry file, so it must stay in milliseconds both
// when every value changed (the first start, a restore of defaults) and when
// none did (most saves: only comparisons).

#include "qbclient/app/base/options/Options.h"
#include "qbclient/app/base/options/OptionsTable.h"
#include "qbclient/core/system/RegistryStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// A registry of its own under a temporary home, removed at exit.
class CBenchHome {
public:
    CBenchHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "coralink-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_root = pattern;
        ::setenv("CORALINK_HOME", m_root.c_str(), 1);
        m_registry.SetPath(u"Software", u"Halvora Tamsu", u"Coralink");
    }
    ~CBenchHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    CRegistryStore& Registry() { return m_registry; }

private:
    std::string m_root;
    CRegistryStore m_registry;
};

CBenchHome& Home()
{
    static CBenchHome home;
    return home;
}

// Gives every saved number and text a value it did not have.
void ChangeEveryOption(Options& options, DWORD round)
{
    for (const options_table::DwordRow& row : options_table::DwordRows())
        options.*row.member = row.defaultValue + round;
    CString text;
    text.Format(u"round %u", round);
    for (const options_table::StringRow& row : options_table::StringRows())
        options.*row.member = text;
}

void BM_OptionsSaveAllChanged(benchmark::State& state)
{
    Options options(Home().Registry());
    DWORD round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ChangeEveryOption(options, ++round);
        state.ResumeTiming();
        options.Save();
    }
}
BENCHMARK(BM_OptionsSaveAllChanged)->Unit(benchmark::kMillisecond);

void BM_OptionsSaveNothingChanged(benchmark::State& state)
{
    Options options(Home().Registry());
    options.Save();
    for (auto _ : state)
        options.Save();
}
BENCHMARK(BM_OptionsSaveNothingChanged)->Unit(benchmark::kMillisecond);

void BM_OptionsFirstStart(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Halvora Tamsu\\Coralink");
        state.ResumeTiming();
        auto options = std::make_unique<Options>(Home().Registry());
        benchmark::DoNotOptimize(options.get());
    }
}
BENCHMARK(BM_OptionsFirstStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
