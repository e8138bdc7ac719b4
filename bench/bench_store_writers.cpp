// Two processes writing one note database file, as the main program and the
// scripting tool do: each commits small transactions (one new item with a
// title) as fast as it can for a while. Reported per run: the lone writer's
// mean commit time (measured first, in the same run), each writer's commits
// per second while both write, and the longest single commit (its wait for
// the write lock included), also as a multiple of the lone mean commit.
// Fair turns mean neither writer falls far behind the other and no commit
// waits much longer than a few commits of the other writer.

#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/core/threads/Lock.h"

#include "platform/File.h"

#include "BenchFolder.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// What one writer did.
struct WriterResult {
    long commits = 0;
    long failures = 0;
    double seconds = 0;
    double longestMs = 0;
};

WriterResult WriteFor(const CString& file, std::chrono::milliseconds duration)
{
    WriterResult result;
    CBase base;
    if (!base.Open(file, 0))
        return result;
    const auto start = Clock::now();
    const auto end = start + duration;
    for (auto now = start; now < end; now = Clock::now()) {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base);
        CItem* item = tran.CreateItem(GUID_NULL, 1);
        const bool committed = item && item->SetTextAttr(0, u"a note of some length") && tran.Commit(TRAN_COMMIT_NO_HOOKS);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - now).count();
        result.longestMs = std::max(result.longestMs, ms);
        ++(committed ? result.commits : result.failures);
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    base.Close();
    return result;
}

void BM_TwoWriterProcesses(benchmark::State& state)
{
    const auto duration = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        CBenchFolder folder;
        if (!folder.IsValid()) {
            state.SkipWithError("no folder");
            return;
        }
        const CString file = folder.File("writers.lnb");
        {
            CBase base;
            if (!base.Open(file, BASE_OPEN_CREATE)) {
                state.SkipWithError("cannot create the database");
                return;
            }
        }
        const WriterResult lone = WriteFor(file, duration / 2);

        int channel[2];
        if (pipe(channel) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            const WriterResult other = WriteFor(file, duration);
            const ssize_t written = write(channel[1], &other, sizeof other);
            _exit(written == sizeof other ? 0 : 1);
        }
        close(channel[1]);
        const WriterResult mine = WriteFor(file, duration);
        WriterResult other;
        const bool received = read(channel[0], &other, sizeof other) == sizeof other;
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!received || lone.commits == 0) {
            state.SkipWithError("a writer did not report");
            return;
        }

        const double loneMeanMs = lone.seconds * 1000 / static_cast<double>(lone.commits);
        const double mineRate = static_cast<double>(mine.commits) / mine.seconds;
        const double otherRate = static_cast<double>(other.commits) / other.seconds;
        const double longestMs = std::max(mine.longestMs, other.longestMs);
        state.counters["lone_commit_ms"] = loneMeanMs;
        state.counters["writer1_commits_per_s"] = mineRate;
        state.counters["writer2_commits_per_s"] = otherRate;
        state.counters["slower_to_faster_rate"] = std::min(mineRate, otherRate) / std::max(mineRate, otherRate);
        state.counters["longest_wait_ms"] = longestMs;
        state.counters["longest_wait_in_lone_commits"] = longestMs / loneMeanMs;
        state.counters["failed_commits"] = static_cast<double>(mine.failures + other.failures);
    }
}
BENCHMARK(BM_TwoWriterProcesses)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
