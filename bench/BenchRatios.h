#pragma once
// The ratios a benchmark program prints after its runs: for each pair of an
// own implementation and the reference measured on the same input, how many
// times as fast ours is (the reference's time per iteration over ours; above
// 1.0 ours is faster).
//
// A program registers its pairs, then ends with RunAndPrintRatios() instead
// of BENCHMARK_MAIN().

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratios {

struct Pair {
    std::string own;        // benchmark names as Google Benchmark reports them
    std::string reference;
    std::string label;      // what the line says
};

inline std::vector<Pair>& Pairs()
{
    static std::vector<Pair> pairs;
    return pairs;
}

inline void AddPair(std::string own, std::string reference, std::string label)
{
    Pairs().push_back({std::move(own), std::move(reference), std::move(label)});
}

// The console reporter, keeping each run's real time per iteration in seconds.
class CRecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                m_seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        bool header = false;
        for (const Pair& pair : Pairs()) {
            const auto own = m_seconds.find(pair.own);
            const auto reference = m_seconds.find(pair.reference);
            if (own == m_seconds.end() || reference == m_seconds.end() || own->second <= 0)
                continue;
            if (!header) {
                std::printf("\n%-58s %12s %12s %8s\n", "ratio (reference time / own time)", "own", "reference",
                            "ratio");
                header = true;
            }
            std::printf("%-58s %10.3fms %10.3fms %8.2f\n", pair.label.c_str(), own->second * 1e3,
                        reference->second * 1e3, reference->second / own->second);
        }
    }

private:
    std::map<std::string, double> m_seconds;
};

inline int RunAndPrintRatios(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchratios
