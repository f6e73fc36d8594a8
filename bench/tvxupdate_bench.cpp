// tvxupdate_bench: the index update road on a table of the Python
// documentation: the initial load without and with an active cache,
// incremental updates after a number of changed rows each, beside
// PostgreSQL's GIN index taking the same changes, and the cost per document
// of each phase of the road (the log, the select of the rows, the index
// library, the commits).
//
//   tvxupdate_bench --kit ROOT [--instance NAME] [--paragraphs N | --rows N]
//                   [--changes C1,C2,...] [--dir DIR]
//
// ROOT and NAME name a running kit instance (xdqkit create); the program
// connects to its database TVXDB, installs the catalog in XDQEXT, runs the
// shared-memory holder on a thread and the lock service "TEXT" of the
// instance in this process, and makes a schema UPDBENCH with the table DOCS
// (ID INTEGER PRIMARY KEY, BODY CLOB, TITLE VARCHAR(100)) and an index on
// it as the create command makes one (catalog rows, event table,
// trigger-fed log, engine index in a folder under DIR, default /tmp). The
// rows are N paragraphs (default 5000; <p> elements of the HTML files,
// sorted by path, markup stripped) or, with --rows, N pieces of about 1 KB
// of the stripped text, the text repeated as often as N needs. Beside it
// UPDBENCH.GINDOCS holds the same rows with a GIN index on
// to_tsvector('english', BODY) (pending list on, no autovacuum).
//
// Each run is one call of synchronizeXDQAndIndex on a new driver, as the
// update utilities make it. An incremental update follows the change of
// every k-th row (k = N / C, for each C of --changes; default 1 % and 10 %
// of the rows), and the GIN table then takes the same change and the flush
// of its pending list, timed beside it. The phase rows replay the road's
// per-document calls (the log's blocks, the select of their rows,
// engineUpdateDocument, the commits) on a driver of their own over the same
// rows, each timed alone. The last lines give the cost per changed document
// (the difference of the first and the last incremental update over the
// difference of their rows) beside the initial load's, and a digest of the
// documents that searches for a fixed set of words find afterwards: a
// change that leaves results alone leaves it alone.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/hvkbench_corpus.h"
#include "bench/tvxbench_kit.h"
#include "bench/tvxbench_pq.h"
#include "tvxcache.h"
#include "tvxevtbl.h"
#include "tvxformats.h"
#include "tvxftidx.h"
#include "tvxixex.h"
#include "tvxlgtbl.h"
#include "tvxshmhl.h"
#include "tvxtxfac.h"
#include "tvxutil.h"

namespace {

using tvxbench::Clock;
using tvxbench::secondsSince;

[[noreturn]] void die(const std::string& what, const TvxError* error = nullptr) {
    tvxbench::die("tvxupdate_bench", what, error);
}

bool failed(const TvxError& error) { return (error.currentEntry().kind & 1) == 0; }

struct Options {
    std::string kit, instance = "INST1", dir = "/tmp";
    size_t paragraphs = 5000;
    size_t rows = 0;              // pieces of about 1 KB instead of paragraphs
    std::vector<size_t> changes;  // empty: 1 % and 10 % of the rows
};

std::vector<size_t> counts(const char* text) {
    std::vector<size_t> out;
    for (const char* at = text; *at != '\0';) {
        char* end = nullptr;
        const unsigned long value = strtoul(at, &end, 10);
        if (end == at || value == 0 || (*end != ',' && *end != '\0')) die("bad --changes list");
        out.push_back(value);
        at = *end == ',' ? end + 1 : end;
    }
    return out;
}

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
        else if (arg == "--paragraphs")
            o.paragraphs = strtoul(value, nullptr, 10);
        else if (arg == "--rows")
            o.rows = strtoul(value, nullptr, 10);
        else if (arg == "--changes")
            o.changes = counts(value);
        else if (arg == "--dir")
            o.dir = value;
        else
            die("unknown option " + arg);
    }
    if (o.kit.empty() || o.paragraphs == 0 || o.dir.empty())
        die("usage: tvxupdate_bench --kit ROOT [--instance NAME] [--paragraphs N | --rows N] "
            "[--changes C1,C2,...] [--dir DIR]");
    return o;
}

// The kit instance's environment, as its services get it.
void useKit(const Options& o) { tvxbench::useKit(o.kit, o.instance); }

// SQL of the cluster's own (what the host's dialect has no statement for).
void admin(const Options& o, const std::string& text) {
    const std::string file = "/tmp/tvxupdate_bench." + std::to_string(getpid()) + ".sql";
    std::ofstream(file) << text;
    const std::string command = "/usr/lib/postgresql/15/bin/psql -X -q -v ON_ERROR_STOP=1 -h " + o.kit + "/" +
                                o.instance + "/pg/run -p 5432 -d tvxdb -f " + file + " >/dev/null";
    const int rc = system(command.c_str());
    std::remove(file.c_str());
    if (rc != 0) die("psql failed: " + text);
}

void execute(TvxCLIConnection& connection, const std::string& text) {
    TvxError error;
    {
        TvxCLIOtherStmt statement(connection, text, error);
        if (failed(error) || statement.execute(error) != 0)
            die("statement failed: " + text.substr(0, 80), &error);
    }
    if (connection.commit(error) != 0) die("commit failed", &error);
}

// N <p> elements of the documentation written "<p>" (no attributes),
// markup stripped, each at least 40 bytes.
std::vector<std::string> paragraphs(size_t n) {
    std::vector<std::string> out;
    for (const std::string& html : hvkbench::rawCorpus()) {
        hvkbench::Paragraph p;
        for (size_t at = 0; out.size() < n && hvkbench::nextParagraph(html, at, &p, true); at = p.close + 4) {
            std::string text = hvkbench::stripMarkup(p.markup(html));
            if (text.size() >= 40) out.push_back(std::move(text));
        }
        if (out.size() >= n) break;
    }
    return out;
}

// The HTML files' text, markup stripped, control characters as blanks.
std::vector<std::string> htmlTexts() {
    std::vector<std::string> out;
    for (const std::string& raw : hvkbench::rawCorpus()) {
        if (raw.find("<html") == std::string::npos) continue;
        std::string text = hvkbench::stripMarkup(raw);
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        out.push_back(std::move(text));
    }
    return out;
}

// N pieces of the HTML files' text of about 1 KB, each ending before a
// blank where there is one, the text taken again from its start as often
// as N needs.
std::vector<std::string> pieces(size_t n) {
    constexpr size_t kBytes = 1024;
    const std::vector<std::string> texts = htmlTexts();
    std::vector<std::string> out;
    while (out.size() < n) {
        const size_t before = out.size();
        for (const std::string& text : texts) {
            for (size_t at = 0; at < text.size() && out.size() < n;) {
                const size_t end = hvkbench::pieceEnd(text, at, kBytes);
                if (end - at >= 40) out.push_back(text.substr(at, end - at));
                at = end + 1;
            }
            if (out.size() >= n) break;
        }
        if (out.size() == before) break;
    }
    return out;
}

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

void loadRows(TvxCLIConnection& connection, const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); i += 100) {
        std::string insert = "INSERT INTO UPDBENCH.DOCS (ID, BODY, TITLE) VALUES ";
        for (size_t j = i; j < texts.size() && j < i + 100; ++j)
            insert += std::string(j == i ? "" : ", ") + "(" + std::to_string(j + 1) + ", " +
                      quoted(texts[j]) + ", " + quoted(texts[j].substr(0, 60)) + ")";
        execute(connection, insert);
    }
}

// The driver with the road's steps in reach.
struct Driver : TvxFullTextIndex {
    using TvxFullTextIndex::checkCommitPx5AndXDQ;
    using TvxFullTextIndex::engineCommit;
    using TvxFullTextIndex::engineUpdateDocument;
    using TvxFullTextIndex::ivDuvIndexHandle;
    using TvxFullTextIndex::ivDuvIndexUpdateHandle;
    using TvxFullTextIndex::TvxFullTextIndex;
};

// The update mode of a record, which it keeps to itself.
struct UpdateMode : TvxTextIndexDefinition {
    static void set(TvxTextIndexDefinition& record, int mode) {
        TvxError error;
        (record.*(&UpdateMode::UPDATEMODE)).setValue(mode, error);
    }
};

struct Bench {
    TvxCLIConnection& connection;
    TvxTextIndexExtendedInformation& index;
    TvxFormatTable& formats;

    // One update run on a new driver; its seconds.
    double run(const char* what, int mode, size_t documents) {
        UpdateMode::set(index, mode);
        TvxError error;
        Driver driver(connection, index, formats, false, error);
        if (failed(error)) die("no driver", &error);
        uint32_t errors = 0;
        const Clock::time_point start = Clock::now();
        if (driver.synchronizeXDQAndIndex(index, 1, 0, false, errors, error) != 0 || errors != 0)
            die(std::string(what) + " failed", &error);
        const double seconds = secondsSince(start);
        printf("%-40s %8zu docs %9.3f s %10.0f docs/s\n", what, documents, seconds, documents / seconds);
        return seconds;
    }

    // The road's calls for every row (of the table, or of the log's
    // range), each phase timed alone.
    void phases(const char* what, bool fromLog) {
        TvxError error;
        Driver driver(connection, index, formats, false, error);
        if (failed(error) || driver.requestUpdateLock(error) != 0) die("no driver for the phases", &error);
        if (duvHandleNewIndexUpdate(driver.ivDuvIndexHandle, &driver.ivDuvIndexUpdateHandle) != 0)
            die("no index update");
        double log = 0, select = 0, library = 0, commit = 0;
        size_t n = 0;
        const auto apply = [&](TvxTextDocument* document, TvxLogOperationId::TvxLogOperation operation) {
            const Clock::time_point start = Clock::now();
            if (driver.engineUpdateDocument(document, operation, error) != 0)
                die("a document failed", &error);
            library += secondsSince(start);
            ++n;
        };
        if (!fromLog) {
            TvxXDQFactoryTextDocumentByIterator factory(connection, index, formats, true, 0, error);
            for (;;) {
                TvxTextDocument* document = nullptr;
                TvxXDQFactoryTextDocument::TvxTextDocumentFetchState state{false, false};
                const Clock::time_point start = Clock::now();
                if (factory.fetch(document, &state, error) != 0) die("a fetch failed", &error);
                select += secondsSince(start);
                if (state.endOfData) break;
                apply(document, TvxLogOperationId::TvxLogInsert);
            }
        } else {
            TvxXDQFactoryTextDocumentByKey factory(connection, index, formats, true, 0, error);
            std::unique_ptr<TvxLogTable> changes(TvxLogTable::newTvxLogTable(index, 0, connection, error));
            bool end = false;
            if (!changes || changes->determineSequenceIdRange(error) != 0 ||
                changes->prepareForFetch(false, &end, error) != 0)
                die("the log cannot be read", &error);
            // A block of the log's rows at a time, their rows by one select, as
            // the road reads them.
            std::vector<std::unique_ptr<TvxKeyColumns>> keys;
            while (!end) {
                std::vector<const TvxKeyColumns*> block;
                Clock::time_point start = Clock::now();
                while (block.size() < TvxXDQFactoryTextDocumentByKey::kKeysPerBlock) {
                    TvxLogTableRow* row = nullptr;
                    if (changes->fetchRelevantRow(row, &end, error) != 0) die("a log fetch failed", &error);
                    if (end) break;
                    if (keys.size() == block.size())
                        keys.push_back(
                            std::make_unique<TvxKeyColumns>(&index.getKeyDescription(), connection, error));
                    *keys[block.size()] = row->ivKeyColumns;
                    block.push_back(keys[block.size()].get());
                }
                log += secondsSince(start);
                start = Clock::now();
                if (factory.setSelectKeys(block, error) != 0) die("the block's keys failed", &error);
                select += secondsSince(start);
                for (size_t i = 0; i < block.size(); ++i) {
                    TvxTextDocument* document = nullptr;
                    TvxXDQFactoryTextDocument::TvxTextDocumentFetchState state{false, false};
                    start = Clock::now();
                    if (factory.fetchNextKey(document, &state, error) != 0)
                        die("a select by key failed", &error);
                    select += secondsSince(start);
                    if (!state.endOfData) apply(document, TvxLogOperationId::TvxLogUpdate);
                }
            }
        }
        const Clock::time_point start = Clock::now();
        if (connection.commit(error) != 0 || driver.engineCommit(error) != 0)
            die("the commit failed", &error);
        commit += secondsSince(start);
        duvHandleDeleteIndexUpdate(&driver.ivDuvIndexUpdateHandle);
        driver.releaseUpdateLock(error);
        const double us = 1e6 / static_cast<double>(n == 0 ? 1 : n);
        printf("%-40s %8zu docs  log %6.1f us  select %6.1f us  library %6.1f us  commit %6.1f us\n", what, n,
               log * us, select * us, library * us, commit * us);
    }

    // Documents found for each word, into the digest.
    void digest(const std::vector<std::string>& words, hvkbench::Digest& d) {
        TvxError error;
        Driver driver(connection, index, formats, false, error);
        DuvTyIndexSearchHandle search = nullptr;
        if (duvHandleNewIndexSearch(driver.ivDuvIndexHandle, &search) > DuvEnReturnCode_Warning)
            die("no search handle");
        for (const std::string& word : words) {
            DuvTyErrorInfoHandle info = nullptr;
            duvHandleNewErrorInfo(&info);
            DuvTySearchStringHandle text = nullptr;
            DuvTySearchTermHandle term = nullptr;
            DuvTyQueryHandle query = nullptr;
            DuvTyQueryResultHandle result = nullptr;
            DuvTyListHandle list = nullptr;
            DuvTyContextHandle context = nullptr;
            duvHandleNewContext(&context, info);
            DuvTyDocumentCount found = 0;
            int32_t occurrences = 0;
            DuvTyFlag ranked = 0;
            if (duvHandleNewSearchString(word.data(), word.size(), &text, &info) != 0 ||
                duvHandleNewSearchTerm(text, &term, &info) != 0 ||
                duvHandleNewQuery(search, "en_US", 1208, &query) != 0 ||
                duvQueryAddSearchTerm(query, term) != 0 || duvHandleNewQueryResult(&result, context) != 0 ||
                duvQueryProcess(query, result, &list) > DuvEnReturnCode_Warning ||
                duvQueryResultObtainStatistics(result, &found, &occurrences, &ranked) != 0)
                die("the search for " + word + " failed");
            printf("%-40s %8llu docs\n", ("  " + word).c_str(), static_cast<unsigned long long>(found));
            d.add(word.data(), word.size());
            d.add(&found, sizeof found);
            duvHandleDeleteList(&list);
            duvHandleDeleteQueryResult(&result);
            duvHandleDeleteQuery(&query);
            duvHandleDeleteSearchTerm(&term);
            duvHandleDeleteSearchString(&text);
            duvHandleDeleteContext(&context);
            duvHandleDeleteErrorInfo(&info);
        }
        duvHandleDeleteIndexSearch(&search);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    useKit(o);
    const std::vector<std::string> texts = o.rows != 0 ? pieces(o.rows) : paragraphs(o.paragraphs);
    if (texts.empty()) die("no documents: run bench/setup or set HVK_BENCH_DOCS");
    const size_t n = texts.size();
    std::vector<size_t> changes = o.changes;
    if (changes.empty()) changes = {std::max<size_t>(1, n / 100), std::max<size_t>(1, n / 10)};

    TvxError error;
    TvxCLIConnection connection("TVXDB", "", "", error);
    if (failed(error)) die("no connection to TVXDB of the kit", &error);
    // PostgreSQL's own statements, in a session of their own.
    tvxbench::PgSession postgres(o.kit + "/" + o.instance + "/pg/run",
                                 [](const std::string& message) { die(message); });
    std::string instance = connection.getInstanceName();
    std::thread holder(runTvxShmHolder, static_cast<void*>(instance.data()));
    for (int i = 0; i < 10000 && !shmHolderIsUp(instance.c_str()); ++i) std::this_thread::yield();
    if (!shmHolderIsUp(instance.c_str())) die("the shared-memory holder did not start");
    const std::string base = o.dir + "/tvxupdate_bench." + std::to_string(getpid());
    for (const char* dir : {"/idx/NODE0000", "/work/NODE0000"})
        std::filesystem::create_directories(base + dir);
    std::ofstream(base + "/xdqextlm.cfg")
        << "<DEFAULT UWAIT=\"10\" UATTEMPT=\"100\" SWAIT=\"10\" SATTEMPT=\"100\"\r\n"
           "          XWAIT=\"10\" XATTEMPT=\"100\"/>\r\n";
    void* service = nullptr;
    TVXLM_LOCK_ERROR lockError{0, 0};
    if (TvxStartLockingService(instance.c_str(), "TEXT", (base + "/xdqextlm.cfg").c_str(), &service,
                               &lockError) != TVXLM_RC_OK)
        die("the lock service did not start");

    // The catalog, the table and its index.
    admin(o,
          "DROP SCHEMA IF EXISTS updbench CASCADE; CREATE SCHEMA updbench; "
          "DROP TABLE IF EXISTS xdqext.lupdbench CASCADE;");
    const std::string catalog = std::string(TVX_BENCH_INSTALL) + "/xdqext/ddl/tvxctbl.ddl";
    if (TvxUtilities::executeDDL(catalog, true, connection, error) != 0 && failed(error))
        die("the catalog script failed", &error);
    error.reset();
    connection.commit(error);
    execute(connection, "DELETE FROM XDQEXT.TTEXTINDEXES WHERE INDEXIDENTIFIER = 'UPDBENCH'");
    execute(connection, "DELETE FROM XDQEXT.TFORMATS WHERE SOURCEIDENTIFIER = 100000");
    execute(connection,
            "INSERT INTO XDQEXT.TFORMATS (SOURCEIDENTIFIER, SOURCENAME, TARGETIDENTIFIER) VALUES "
            "(100000, 'TEXT', 100000)");
    execute(
        connection,
        "CREATE TABLE UPDBENCH.DOCS (ID INTEGER NOT NULL PRIMARY KEY, BODY CLOB(1M), TITLE VARCHAR(100))");
    const Clock::time_point loading = Clock::now();
    loadRows(connection, texts);
    printf("%-40s %8zu rows %9.3f s\n", "rows loaded into the table", n, secondsSince(loading));
    const Clock::time_point gin = Clock::now();
    postgres.exec(
        "CREATE TABLE updbench.gindocs (id integer PRIMARY KEY, body text, title varchar(100)) "
        "WITH (autovacuum_enabled = false)");
    postgres.exec("INSERT INTO updbench.gindocs SELECT id, body, title FROM updbench.docs");
    postgres.exec("CREATE INDEX gindocs_body ON updbench.gindocs USING gin (to_tsvector('english', body))");
    postgres.exec("ANALYZE updbench.gindocs");
    printf("%-40s %8zu rows %9.3f s\n", "the GIN table, its index made", n, secondsSince(gin));

    TvxTextIndexExtendedInformation index("UPDBENCH", "UPDBENCH", "IX", base + "/idx", base + "/work",
                                          "UPDBENCH", "EVT", "UPDBENCH", "EVV", "D(*)H(*)M(0)", "UPDBENCH",
                                          "DOCS", "BODY", 1208, "EN_US", 100000, true, "", connection, error);
    if (failed(error)) die("no index definition", &error);
    index.setIncrementalUpdate("XDQEXT", "LUPDBENCH", "UPDBENCH", "LV", "", "", "", "", "", error);
    index.setCacheColumns("\"TITLE\"", 1, error);
    index.setMaximumCacheSize(64, error);
    index.setNodeInfo({0}, error);
    if (index.insertEntries(connection, error) != 0 ||
        TvxEventTable::createTable(index, "", connection, error) != 0)
        die("the index's catalog rows or event table failed", &error);
    {
        std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(index, 0, connection, error));
        if (!log || log->createTable("", error) != 0 || log->startTrackChanges(error) != 0)
            die("the log failed", &error);
    }
    connection.commit(error);
    TvxFormatTable formats(connection, error);
    if (failed(error)) die("no format table", &error);
    {
        Driver driver(connection, index, formats, false, error);
        if (failed(error) || driver.engineCreateIndex(error) != 0) die("the engine index failed", &error);
    }

    Bench bench{connection, index, formats};
    const double load = bench.run("initial load", 0, n);
    bench.phases("  phases of the load, per document", false);
    {
        Driver driver(connection, index, formats, false, error);
        if (driver.cacheActivate(index, 0, false, error) != 0) die("the cache did not activate", &error);
    }
    bench.run("initial load, cache active", 0, n);
    std::vector<std::pair<size_t, double>> updates;
    for (size_t count : changes) {
        const size_t every = std::max<size_t>(1, n / count), changed = (n + every - 1) / every;
        const std::string step = std::to_string(every);
        Clock::time_point start = Clock::now();
        execute(connection,
                "UPDATE UPDBENCH.DOCS SET BODY = BODY || ' revised' WHERE MOD(ID - 1, " + step + ") = 0");
        printf("%-40s %8zu rows %9.3f s\n", ("rows changed, every " + step + "th").c_str(), changed,
               secondsSince(start));
        // The replay first: the run then deletes the log's rows.
        bench.phases("  phases of the changes, per document", true);
        const double ours =
            bench.run(("incremental update, " + std::to_string(changed) + " rows").c_str(), 1, changed);
        updates.emplace_back(changed, ours);
        start = Clock::now();
        postgres.exec("UPDATE updbench.gindocs SET body = body || ' revised' WHERE MOD(id - 1, " + step +
                      ") = 0");
        const double rows = secondsSince(start);
        start = Clock::now();
        postgres.exec("SELECT gin_clean_pending_list('updbench.gindocs_body'::regclass)");
        const double flush = secondsSince(start);
        printf("%-40s %8zu rows %9.3f s  (rows %.3f s, pending list %.3f s); ours / GIN %.2f\n",
               "GIN index, the same changes", changed, rows + flush, rows, flush, ours / (rows + flush));
    }
    const double loadPerDocument = load / static_cast<double>(n);
    if (updates.size() > 1 && updates.back().first != updates.front().first) {
        const double perChange = (updates.back().second - updates.front().second) /
                                 static_cast<double>(updates.back().first - updates.front().first);
        printf(
            "per changed document %.1f us (%zu to %zu rows); initial load %.1f us a document; ratio %.2f\n",
            perChange * 1e6, updates.front().first, updates.back().first, loadPerDocument * 1e6,
            perChange / loadPerDocument);
    }

    hvkbench::Digest digest;
    bench.digest({"python", "function", "revised", "module", "exception", "iterator"}, digest);
    {
        Driver driver(connection, index, formats, false, error);
        driver.cacheRemove(error);
    }
    printf("digest %016llx\n", static_cast<unsigned long long>(digest.h));

    TvxStopLockingService(TVXLM_STOP_FORCE{1}, &service, &lockError);
    std::filesystem::remove_all(base);
    execute(connection, "DELETE FROM XDQEXT.TTEXTINDEXES WHERE INDEXIDENTIFIER = 'UPDBENCH'");
    admin(o, "DROP SCHEMA IF EXISTS updbench CASCADE; DROP TABLE IF EXISTS xdqext.lupdbench CASCADE;");
    // The holder thread runs until the process ends.
    fflush(stdout);
    _exit(0);
}
