// tvxcache_bench: rows per second of an index cache of two result columns
// (an INTEGER key and a VARCHAR(100) title): inserting N rows, updating
// them in place, reading them in this process, and reading them in one and
// in four reader processes while one writer updates them in place.
//
//   tvxcache_bench --kit ROOT [--instance NAME] [--rows N] [--rounds R]
//
// ROOT and NAME name a running kit instance (xdqkit create), whose database
// TVXDB gives the alias and the instance name that a cache records; the
// shared-memory holder runs on a thread of this program. A reader process
// is this program again:
//
//   tvxcache_bench --reader ID N R
//
// which attaches the cache segment of id string ID, says "ready", and on
// "go" reads every column of rows 1 to N, R times, then says "<rows read>
// <seconds> <rows refused>" (refused: the writer held the row). The last
// line is a digest of the key sums and title lengths read, which a change
// that leaves results alone leaves alone.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/tvxbench_kit.h"
#include "tests/support/child_process.h"
#include "tvxcache.h"
#include "tvxcli.h"
#include "tvxcolumns.h"
#include "tvxshmhl.h"

namespace {

using tvxbench::Clock;
using tvxbench::secondsSince;

[[noreturn]] void die(const std::string& what, const TvxError* error = nullptr) {
    tvxbench::die("tvxcache_bench", what, error);
}

// The two cached columns, described as a describe of the table would.
class BenchColumns : public TvxResultTableDescription {
public:
    BenchColumns() {
        struct Spec {
            const char* name;
            const char* type;
            int16_t sqlType;
            int32_t octets;
            bool variable;
        };
        for (const Spec& s :
             {Spec{"KEY", "INTEGER", 4, 4, false}, Spec{"TITLE", "VARCHAR(100)", 12, 100, true}}) {
            auto* column = new TvxResultColumnDescription(s.name);
            column->ivColumnNameOrNumber = s.name;
            column->ivTypeDefinition = s.type;
            column->ivIsVariableLength = s.variable;
            column->ivCLITypeInfo.sqlType = s.sqlType;
            column->ivCLITypeInfo.octetLength = s.octets;
            column->ivCLITypeInfo.columnSize = static_cast<uint32_t>(s.octets);
            column->ivCLITypeInfo.nullable = 1;
            ivColumns.push_back(column);
            ivTotalOctetLength += s.octets;
            ivHasVariableLength = ivHasVariableLength || s.variable;
        }
    }
};

class BenchRow : public TvxResultColumns {
public:
    BenchRow(const TvxResultTableDescription& description, TvxCLIConnection& connection, TvxError& error)
        : TvxResultColumns(&description, connection, error) {}
    void set(int32_t key, const std::string& title, TvxError& error) {
        auto value = ivValues.getDataTypes().begin();
        (*value)->setRawValue(&key, sizeof key, error);
        (*++value)->setRawValue(title.data(), static_cast<int32_t>(title.size()), error);
    }
};

// The title of row d in generation g: 40 to 71 bytes, the same length in
// every generation, so that an update stays in place.
std::string title(uint32_t d, uint32_t g) {
    std::string text = "document " + std::to_string(d) + " generation " + std::to_string(g % 10) + " ";
    const size_t length = 40 + d % 32;
    while (text.size() < length) text += static_cast<char>('a' + (d + text.size()) % 26);
    text.resize(length);
    return text;
}

struct Totals {
    uint64_t keys = 0, bytes = 0, rows = 0, refused = 0;
};

// Reads rows 1 to n once; a row the writer holds counts as refused.
void readAll(TvxIndexSharedMemory& cache, uint32_t n, Totals& totals) {
    TvxError error;
    for (uint32_t d = 1; d <= n; ++d) {
        const unsigned char* data = nullptr;
        int length = 0;
        if (cache.getNextResultData(d, &data, &length, error) != 0) {
            ++totals.refused;
            continue;
        }
        int32_t key = 0;
        if (length == 4) memcpy(&key, data, 4);
        cache.getNextResultData(d, &data, &length, error);
        totals.keys += static_cast<uint32_t>(key);
        totals.bytes += static_cast<uint64_t>(length > 0 ? length : 0);
        cache.getNextResultData(d, &data, &length, error);  // the row's end
        ++totals.rows;
    }
}

int reader(const char* idString, uint32_t n, uint32_t rounds) {
    TvxError error;
    TvxIndexSharedMemory cache(idString, error);
    if (error.status() != TVX_ERROR_NONE) die("the reader cannot attach the cache", &error);
    printf("ready\n");
    fflush(stdout);
    char go[8];
    if (fgets(go, sizeof go, stdin) == nullptr) return 1;
    Totals totals;
    const Clock::time_point start = Clock::now();
    for (uint32_t r = 0; r < rounds; ++r) readAll(cache, n, totals);
    printf("%llu %.6f %llu\n", static_cast<unsigned long long>(totals.rows), secondsSince(start),
           static_cast<unsigned long long>(totals.refused));
    fflush(stdout);
    return 0;
}

void report(const char* what, uint64_t rows, double seconds) {
    printf("%-34s %10llu rows %8.3f s %11.0f rows/s\n", what, static_cast<unsigned long long>(rows), seconds,
           seconds > 0 ? static_cast<double>(rows) / seconds : 0.0);
}

struct Options {
    std::string kit, instance = "INST1";
    uint32_t rows = 100000, rounds = 5;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr) die("missing value of " + arg);
        if (arg == "--kit")
            o.kit = value;
        else if (arg == "--instance")
            o.instance = value;
        else if (arg == "--rows")
            o.rows = static_cast<uint32_t>(strtoul(value, nullptr, 10));
        else if (arg == "--rounds")
            o.rounds = static_cast<uint32_t>(strtoul(value, nullptr, 10));
        else
            die("unknown option " + arg);
    }
    if (o.kit.empty() || o.rows == 0 || o.rounds == 0)
        die("usage: tvxcache_bench --kit ROOT [--instance NAME] [--rows N] [--rounds R]");
    return o;
}

// The kit instance's environment, as its services get it.
void useKit(const Options& o) { tvxbench::useKit(o.kit, o.instance); }

// One writer updating rows in place beside `readers` reader processes
// until they are done.
void besideWriter(const char* what, TvxIndexSharedMemory& cache, BenchRow& row, const std::string& idString,
                  const Options& o, int readers, uint32_t& generation) {
    std::vector<std::unique_ptr<tvxtest::ChildProcess>> children;
    for (int i = 0; i < readers; ++i)
        children.push_back(std::make_unique<tvxtest::ChildProcess>(
            "/proc/self/exe", std::vector<std::string>{"--reader", idString, std::to_string(o.rows),
                                                       std::to_string(o.rounds)}));
    for (auto& child : children)
        if (child->line() != "ready") die("a reader did not start");
    std::atomic<int> done{0};
    std::vector<std::string> results(children.size());
    std::vector<std::thread> waiters;
    for (auto& child : children) child->send("go");
    for (size_t i = 0; i < children.size(); ++i)
        waiters.emplace_back([&, i] {
            results[i] = children[i]->line();
            ++done;
        });
    TvxError error;
    uint64_t updates = 0;
    const Clock::time_point start = Clock::now();
    while (done < readers) {
        ++generation;
        for (uint32_t d = 1; d <= o.rows && done < readers; ++d, ++updates) {
            row.set(static_cast<int32_t>(d), title(d, generation), error);
            if (cache.updateResult(&row, d, error) != 0) die("an update failed", &error);
        }
    }
    const double writerSeconds = secondsSince(start);
    for (auto& w : waiters) w.join();
    uint64_t rows = 0, refused = 0;
    double slowest = 0;
    for (const std::string& r : results) {
        unsigned long long n = 0, no = 0;
        double seconds = 0;
        if (sscanf(r.c_str(), "%llu %lf %llu", &n, &seconds, &no) != 3) die("a reader failed: " + r);
        rows += n;
        refused += no;
        slowest = seconds > slowest ? seconds : slowest;
    }
    for (auto& child : children) child->wait();
    report(("read, " + std::string(what)).c_str(), rows, slowest);
    report("  the writer's updates in place", updates, writerSeconds);
    printf("%-34s %10llu rows\n", "  refused to the readers", static_cast<unsigned long long>(refused));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "--reader") == 0)
        return reader(argv[2], static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)),
                      static_cast<uint32_t>(strtoul(argv[4], nullptr, 10)));
    const Options o = parse(argc, argv);
    useKit(o);
    TvxError error;
    TvxCLIConnection connection("TVXDB", "", "", error);
    if (error.status() != TVX_ERROR_NONE) die("no connection to TVXDB of the kit", &error);
    std::string holderInstance = connection.getInstanceName();
    std::thread holder(runTvxShmHolder, static_cast<void*>(holderInstance.data()));
    for (int i = 0; i < 10000 && !shmHolderIsUp(holderInstance.c_str()); ++i) std::this_thread::yield();
    if (!shmHolderIsUp(holderInstance.c_str())) die("the shared-memory holder did not start");

    {
        TvxGlobalSharedMemory directory(holderInstance.c_str(), 0, error);
        if (error.status() != TVX_ERROR_NONE) die("no cache directory", &error);
        BenchColumns columns;
        TvxIndexCacheDefinition d;
        d.indexIdentifier = "BENCH" + std::to_string(getpid());
        d.indexDirectory = "/bench/index";
        d.workDirectory = "/bench/work";
        d.ccsid = 1208;
        d.cacheMaximum = 4096;
        d.cachePctFree = 10;
        d.maxKeyLength = 4096;
        d.resultTable = &columns;
        d.indexSchema = "BENCH";
        d.indexName = d.indexIdentifier;
        std::unique_ptr<TvxIndexSharedMemoryEx> cache(
            TvxIndexSharedMemory::createIndexSharedMemory(d, connection, o.rows, directory, error));
        if (!cache) die("the cache cannot be created", &error);
        const std::string idString = cache->getIdString();
        BenchRow row(columns, connection, error);
        if (error.status() != TVX_ERROR_NONE) die("no row values", &error);
        printf(
            "%u rows of (INTEGER, VARCHAR(100)), titles of 40 to 71 bytes; readers read every column %u "
            "times\n",
            o.rows, o.rounds);

        Clock::time_point start = Clock::now();
        for (uint32_t r = 1; r <= o.rows; ++r) {
            row.set(static_cast<int32_t>(r), title(r, 0), error);
            if (cache->insertResult(&row, r, error) != 0) die("an insert failed", &error);
        }
        report("insert", o.rows, secondsSince(start));

        uint32_t generation = 0;
        start = Clock::now();
        for (uint32_t g = 0; g < o.rounds; ++g) {
            ++generation;
            for (uint32_t r = 1; r <= o.rows; ++r) {
                row.set(static_cast<int32_t>(r), title(r, generation), error);
                if (cache->updateResult(&row, r, error) != 0) die("an update failed", &error);
            }
        }
        report("update in place", static_cast<uint64_t>(o.rows) * o.rounds, secondsSince(start));

        Totals totals;
        start = Clock::now();
        for (uint32_t g = 0; g < o.rounds; ++g) readAll(*cache, o.rows, totals);
        report("read, in this process", totals.rows, secondsSince(start));

        besideWriter("1 reader beside a writer", *cache, row, idString, o, 1, generation);
        besideWriter("4 readers beside a writer", *cache, row, idString, o, 4, generation);

        uint64_t digest = 1469598103934665603ull;
        for (uint64_t v : {totals.keys, totals.bytes, totals.rows}) digest = (digest ^ v) * 1099511628211ull;
        printf("digest %016llx\n", static_cast<unsigned long long>(digest));
        if (cache->destroyIndexSharedMemory(connection.getDatabaseAlias(), d.indexSchema, d.indexName,
                                            directory, error) != 0)
            die("the cache cannot be removed", &error);
    }
    stopTvxShmHolder(holderInstance.c_str());
    holder.join();
    return 0;
}
