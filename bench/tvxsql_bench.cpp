// Text search from SQL beside PostgreSQL's own full-text search, on a
// private kit instance: rows of the Python documentation in a table DOCS
// (ID INTEGER PRIMARY KEY, BODY CLOB), our index over PACK_TEXT_KEY(ID)
// built by the tests' indexer through the index library as the instance
// owner, and a GIN index on to_tsvector('english', BODY).
//
//   bench/setup                      # the Python documentation, once
//   build/release/bin/tvxsql_bench [--chunk-bytes B | --paragraphs N]
//                                  [--runs R] [--query KIND] [--hold]
//
// For a frequent word, a rare word, two words ANDed, two rare words ANDed
// and a phrase it prints the plans of PostgreSQL's statement and of our
// join, then for each statement the hits, the median of R timed runs
// (after one untimed run) and that time per table row:
//   TEXTMATCH = 1      the scalar function on every row with the property
//                      string XDQHOST.TEXT_PROPS written inline;
//   TEXTMATCH, props   the same with the property string read once by a
//                      scalar subquery;
//   TEXTSEARCH         our search alone: the table function's rows;
//   TEXTSEARCH join    the table function's keys joined back to DOCS by
//                      its own key index, through the integer unpacker;
//   GIN index          to_tsvector(...) @@ to_tsquery(...), sequential scans
//                      off, so the plan reads the GIN index;
//   sequential scan    the same with index and bitmap scans off.
// and then each of our statements' time over the GIN statement's, and the
// inline property form's over the subquery form's. Every statement is a
// COUNT in one session (no parallel workers, no JIT), timed at the client.
// Our engine matches word forms as written (case folded), PostgreSQL's
// English configuration matches stems, so the hits of the two may differ.
// The last line is a digest of the row count, the text's size and every
// statement's hits and ID sums: runs over the same text must print the same
// digest.
//
// Rows are, by default, the text of the HTML files (sorted by path, markup
// stripped) cut at blanks into chunks of about B bytes (default 1024);
// with --paragraphs, N of the <p> elements taken evenly spread over all of
// them. HVK_BENCH_DOCS names another folder. --query runs one kind of
// query only; --hold keeps the instance until a line arrives on standard
// input (for a profile of the server process, whose id is printed, or of
// sessions of one's own).
// The instance (its name unique, as the lock service's kernel objects are
// named after it) lives in a fresh folder under /tmp and is destroyed at
// the end, also after a failure or an interrupt.
#include <libpq-fe.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/hvkbench_corpus.h"
#include "bench/tvxbench_pq.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kIndex = "BENCHIX";
constexpr const char* kTable = "TVXBENCH.DOCS";

volatile sig_atomic_t g_signal = 0;
void onSignal(int s) { g_signal = s; }

void checkInterrupt() {
    if (g_signal != 0) throw std::runtime_error("interrupted by signal " + std::to_string(g_signal));
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// n paragraphs spread evenly over all of them, in their order.
std::vector<std::string> sample(const std::vector<std::string>& all, size_t n) {
    if (n >= all.size()) return all;
    std::vector<std::string> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(all[i * all.size() / n]);
    return out;
}

// --- The instance ---------------------------------------------------------

// A fresh folder under /tmp: the kit's root, the scripts, the documents
// file, the logs. The index lives beside it (the instance owner makes it).
class Workspace {
public:
    Workspace() {
        char tmpl[] = "/tmp/tvxsqlb-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("cannot make a folder under /tmp");
        dir_ = tmpl;
        ::chmod(dir_.c_str(), 0755);  // the instance owner reads the documents file
        log_ = dir_ + "/commands.log";
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(dir_ + "-ix", ec);
        fs::remove_all(dir_, ec);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::string& dir() const { return dir_; }
    std::string indexDir() const { return dir_ + "-ix"; }
    const std::string& log() const { return log_; }

    // Writes a file readable by the instance owner.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        ::chmod(path.c_str(), 0644);
        return path;
    }

    // Runs a shell command with its output appended to the log; a failure
    // throws with the log's last lines.
    void run(const std::string& what, const std::string& command) const {
        checkInterrupt();
        const int rc = std::system((command + " >>" + shellQuote(log_) + " 2>&1").c_str());
        checkInterrupt();
        if (rc != 0) {
            std::string tail = hvkbench::readFile(log_);
            if (tail.size() > 2000) tail = "..." + tail.substr(tail.size() - 2000);
            throw std::runtime_error(what + " failed:\n" + tail);
        }
    }

private:
    std::string dir_, log_;
};

// A kit instance in the workspace, destroyed with its kernel-object folder.
class Instance {
public:
    explicit Instance(const Workspace& ws) : ws_(ws), root_(ws.dir() + "/kit") {
        for (int i = 0;; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "QB%06d", static_cast<int>((::getpid() + i) % 1000000));
            if (!fs::exists(std::string("/dev/shm/tvx-") + name)) {
                name_ = name;
                break;
            }
        }
        try {
            ws_.run("xdqkit create", kit("create") + " --install " + shellQuote(TVX_BENCH_INSTALL));
        } catch (...) {
            destroy();  // a half-made instance too
            throw;
        }
    }
    ~Instance() { destroy(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const std::string& name() const { return name_; }
    std::string socketDir() const { return root_ + "/" + name_ + "/pg/run"; }

    // The kit command for this instance.
    std::string kit(const char* command) const {
        return "bash " + shellQuote(TVX_BENCH_KIT) + " " + command + " " + shellQuote(root_) +
               " --instance " + name_;
    }
    void sqlFile(const std::string& what, const std::string& file) const {
        ws_.run(what, kit("sql") + " " + shellQuote(file));
    }
    void sqlText(const std::string& what, const std::string& script) const {
        sqlFile(what, ws_.write("script.ddl", script));
    }
    void asOwner(const std::string& what, const std::string& command) const {
        ws_.run(what, kit("exec") + " -- " + command);
    }

private:
    void destroy() const {
        std::system((kit("destroy") + " >>" + shellQuote(ws_.log()) + " 2>&1").c_str());
        std::error_code ec;
        fs::remove_all("/dev/shm/tvx-" + name_, ec);
    }

    const Workspace& ws_;
    std::string root_, name_;
};

// The instance service's lock service, run as the instance owner with short
// waits, for as long as the object lives.
class LockService {
public:
    LockService(const Workspace& ws, const Instance& instance) : output_(ws.dir() + "/locks.out") {
        const std::string config =
            ws.write("xdqextlm.cfg",
                     "<DEFAULT UWAIT=\"1\" UATTEMPT=\"2\" SWAIT=\"1\" SATTEMPT=\"2\"\r\n"
                     "          XWAIT=\"1\" XATTEMPT=\"2\"/>\r\n");
        pipe_ = ::popen((instance.kit("exec") + " -- " + shellQuote(TVX_BENCH_LOCKS) + " " + instance.name() +
                         " " + shellQuote(config) + " >" + shellQuote(output_) + " 2>&1")
                            .c_str(),
                        "w");
        if (pipe_ == nullptr) throw std::runtime_error("cannot start the lock service");
        for (int i = 0; i < 200; ++i) {
            const std::string out = hvkbench::readFile(output_);
            if (out.find("ready") != std::string::npos) return;
            if (out.find("failed") != std::string::npos) break;
            checkInterrupt();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        stop();
        throw std::runtime_error("the lock service did not start: " + hvkbench::readFile(output_));
    }
    ~LockService() { stop(); }
    LockService(const LockService&) = delete;
    LockService& operator=(const LockService&) = delete;

private:
    void stop() {
        if (pipe_ == nullptr) return;
        std::fputs("stop\n", pipe_);
        std::fflush(pipe_);
        ::pclose(pipe_);
        pipe_ = nullptr;
    }

    std::string output_;
    FILE* pipe_ = nullptr;
};

// --- The session ------------------------------------------------------------

using Result = tvxbench::PgResult;

// The session on the instance's first database; a statement does not start
// once a signal has come.
class Session : public tvxbench::PgSession {
public:
    explicit Session(const Instance& instance) : PgSession(instance.socketDir()) {}

    Result exec(const std::string& sql) {
        checkInterrupt();
        return PgSession::exec(sql);
    }
};

// --- The measurements -------------------------------------------------------

struct Query {
    const char* kind;
    const char* ours;      // our search argument
    const char* postgres;  // to_tsquery's text
};

constexpr Query kQueries[] = {
    {"frequent", "\"python\"", "python"},
    {"rare", "\"semaphore\"", "semaphore"},
    {"and", "\"file\" & \"directory\"", "file & directory"},
    {"rare and", "\"multipart\" & \"transfer\"", "multipart & transfer"},
    {"phrase", "\"standard library\"", "standard <-> library"},
};

struct Timing {
    const char* statement;
    long long hits = 0;
    long long idSum = 0;
    double medianMs = 0;
};

// Runs a statement giving COUNT(*) and an ID sum once untimed, then `runs`
// times; every run must give the same hits.
Timing measure(Session& db, const char* statement, const std::string& sql, int runs) {
    Timing t;
    t.statement = statement;
    auto values = [&](Timing* into) {
        Result r = db.exec(sql);
        into->hits = std::atoll(PQgetvalue(r.get(), 0, 0));
        into->idSum = std::atoll(PQgetvalue(r.get(), 0, 1));
    };
    values(&t);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        Timing again;
        const auto t0 = std::chrono::steady_clock::now();
        values(&again);
        ms.push_back(secondsSince(t0) * 1000.0);
        if (again.hits != t.hits || again.idSum != t.idSum)
            throw std::runtime_error(std::string(statement) + " gave different rows from run to run");
    }
    t.medianMs = hvkbench::percentile(ms, 0.5);
    return t;
}

// Prints the statement's plan, which must read the table as `expected`
// says.
void printPlan(Session& db, const char* label, const std::string& sql, const char* expected) {
    Result r = db.exec("EXPLAIN (COSTS OFF) " + sql);
    std::cout << "  plan, " << label << ":\n";
    std::string plan;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        std::cout << "    " << PQgetvalue(r.get(), i, 0) << "\n";
        plan += PQgetvalue(r.get(), i, 0);
    }
    if (plan.find(expected) == std::string::npos)
        throw std::runtime_error(std::string("the plan of the ") + label + " has no " + expected);
}

struct Options {
    size_t chunkBytes = 1024;
    size_t paragraphs = 0;  // 0: chunks
    int runs = 9;
    std::string query;  // empty: every kind
    bool hold = false;  // wait for a line on standard input before the end
};

bool parseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        char* end = nullptr;
        if (a == "--hold") {
            o->hold = true;
        } else if (a == "--query" && i + 1 < argc) {
            o->query = argv[++i];
            if (std::none_of(std::begin(kQueries), std::end(kQueries),
                             [&](const Query& q) { return o->query == q.kind; }))
                return false;
        } else if ((a == "--paragraphs" || a == "--runs" || a == "--chunk-bytes") && i + 1 < argc) {
            const long v = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || v < 1 || v > 10000000) return false;
            if (a == "--paragraphs")
                o->paragraphs = static_cast<size_t>(v);
            else if (a == "--chunk-bytes")
                o->chunkBytes = static_cast<size_t>(v);
            else
                o->runs = static_cast<int>(v);
        } else {
            return false;
        }
    }
    return true;
}

// The rows of the table in COPY's text format.
std::string copyRows(const std::vector<std::string>& paragraphs) {
    std::string data;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        data += std::to_string(i + 1);
        data += '\t';
        for (char c : paragraphs[i]) {
            if (c == '\\') data += '\\';
            data += c;
        }
        data += '\n';
    }
    return data;
}

// The documents file of the indexer: each row's key in hex, a tab, its text.
std::string documentsFile(Session& db) {
    Result r = db.exec(std::string("SELECT ENCODE(SYSTARQ.PACK_TEXT_KEY(ID), 'hex'), BODY FROM ") + kTable +
                       " ORDER BY ID");
    std::string out;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        out += PQgetvalue(r.get(), i, 0);
        out += '\t';
        out += PQgetvalue(r.get(), i, 1);
        out += '\n';
    }
    return out;
}

// The statements of one kind of query, ours first, then PostgreSQL's.
struct Statements {
    std::string match, matchOnce, search, join, postgres;
};

Statements statementsOf(const Query& q) {
    const std::string count = std::string("SELECT COUNT(*), COALESCE(SUM(ID), 0) FROM ") + kTable + " WHERE ";
    const std::string props = std::string("XDQHOST.TEXT_PROPS('") + kIndex + "')";
    const std::string args = std::string("'") + kIndex + "', '', ";
    const std::string search = "XDQEXT.TEXTSEARCH(" + args + props + ", '" + q.ours + "', NULL, NULL) AS T";
    Statements st;
    st.match =
        count + "XDQEXT.TEXTMATCH(SYSTARQ.PACK_TEXT_KEY(ID), " + args + props + ", '" + q.ours + "') = 1";
    st.matchOnce = count + "XDQEXT.TEXTMATCH(SYSTARQ.PACK_TEXT_KEY(ID), " + args + "(SELECT " + props +
                   "), '" + q.ours + "') = 1";
    st.search = "SELECT COUNT(*), 0 FROM " + search;
    st.join = "SELECT COUNT(*), COALESCE(SUM(D.ID), 0) FROM " + search + " JOIN " + kTable +
              " AS D ON D.ID = XDQEXT.TVXUNPACKTEXTKEYINT(T.KEY, 0)";
    st.postgres = count + "TO_TSVECTOR('english', BODY) @@ TO_TSQUERY('english', '" + q.postgres + "')";
    return st;
}

// Our statements' times over the GIN statement's, and the inline property
// form's over the subquery form's; geometric means over the kinds run.
void printRatios(const std::vector<const Query*>& kinds, const std::vector<std::vector<Timing>>& results) {
    const char* names[] = {"TEXTMATCH = 1", "TEXTMATCH, props", "TEXTSEARCH", "TEXTSEARCH join"};
    std::printf("\n%-9s %14s %17s %11s %16s %15s\n", "query", "TEXTMATCH = 1", "TEXTMATCH, props",
                "TEXTSEARCH", "TEXTSEARCH join", "inline / props");
    std::vector<double> logs(5, 0.0);
    for (size_t i = 0; i < results.size(); ++i) {
        const std::vector<Timing>& t = results[i];
        const double gin = t[4].medianMs;
        std::printf("%-9s", kinds[i]->kind);
        for (size_t j = 0; j < 4; ++j) {
            std::printf(" %*.2fx", static_cast<int>(std::strlen(names[j])) - 1 + (j == 0 ? 1 : 0),
                        t[j].medianMs / gin);
            logs[j] += std::log(t[j].medianMs / gin);
        }
        std::printf(" %14.2fx\n", t[0].medianMs / t[1].medianMs);
        logs[4] += std::log(t[0].medianMs / t[1].medianMs);
    }
    const double n = static_cast<double>(results.size());
    std::printf("%-9s %13.2fx %16.2fx %10.2fx %15.2fx %14.2fx\n", "geo mean", std::exp(logs[0] / n),
                std::exp(logs[1] / n), std::exp(logs[2] / n), std::exp(logs[3] / n), std::exp(logs[4] / n));
    std::printf(
        "ratios: our median over the GIN index statement's; the last column TEXTMATCH's inline\n"
        "property string over the subquery form's\n");
}

int runBench(const Options& opt) {
    const std::string docs = hvkbench::docsRoot();
    const std::vector<std::string> rowsText = opt.paragraphs != 0
                                                  ? sample(hvkbench::allParagraphs(docs), opt.paragraphs)
                                                  : hvkbench::allChunks(docs, opt.chunkBytes);
    if (rowsText.empty()) {
        std::cerr << "tvxsql_bench: no text in " << docs << " (run bench/setup)\n";
        return 1;
    }
    size_t bytes = 0;
    for (const auto& p : rowsText) bytes += p.size();
    const long long rows = static_cast<long long>(rowsText.size());
    if (opt.paragraphs != 0)
        std::cout << "tvxsql_bench: " << rows << " paragraphs (" << bytes << " bytes) of " << docs;
    else
        std::cout << "tvxsql_bench: " << rows << " chunks of about " << opt.chunkBytes << " bytes (" << bytes
                  << " bytes) of " << docs;
    std::cout << "; median of " << opt.runs << " runs\n";

    Workspace ws;
    Instance instance(ws);
    instance.sqlFile("the function script", std::string(TVX_BENCH_INSTALL) + "/xdqext/ddl/tvxcudf.ddl");
    Session db(instance);
    db.exec("CREATE SCHEMA TVXBENCH");
    instance.sqlText("CREATE TABLE", std::string("CREATE TABLE ") + kTable + " (ID INTEGER, BODY CLOB);\n");

    auto t0 = std::chrono::steady_clock::now();
    // The kit's cluster commits asynchronously, and until the load's commit
    // is on disk VACUUM may not set the rows' hint bits, so it would leave
    // every page not all visible: the planner would then cost each probe of
    // a join by key as a heap fetch. The load commits synchronously.
    db.exec("SET synchronous_commit = on");
    db.copyIn(std::string("COPY ") + kTable + " (ID, BODY) FROM STDIN", copyRows(rowsText));
    db.exec(std::string("ALTER TABLE ") + kTable + " ADD PRIMARY KEY (ID)");
    db.exec("RESET synchronous_commit");
    // As autovacuum leaves a loaded table: the planner knows that its pages
    // are all visible, which an index-only scan of the key index relies on.
    db.exec(std::string("VACUUM ANALYZE ") + kTable);
    {
        Result visible = db.exec(std::string("SELECT RELPAGES, RELALLVISIBLE FROM PG_CLASS WHERE OID = '") +
                                 kTable + "'::REGCLASS");
        if (std::strcmp(PQgetvalue(visible.get(), 0, 0), PQgetvalue(visible.get(), 0, 1)) != 0)
            throw std::runtime_error(std::string("VACUUM left pages of ") + kTable + " not all visible");
    }
    const double loadSeconds = secondsSince(t0);

    t0 = std::chrono::steady_clock::now();
    db.exec(std::string("CREATE INDEX DOCS_BODY_GIN ON ") + kTable +
            " USING GIN (TO_TSVECTOR('english', BODY))");
    db.exec(std::string("ANALYZE ") + kTable);
    const double ginSeconds = secondsSince(t0);

    const std::string documents = ws.write("documents.txt", documentsFile(db));
    const std::string ix = ws.indexDir();
    instance.asOwner("the index folder", "mkdir -m 0755 " + shellQuote(ix));
    instance.asOwner("the index folders", "mkdir -p -m 0755 " + shellQuote(ix + "/idx/NODE0000") + " " +
                                              shellQuote(ix + "/work/NODE0000"));
    t0 = std::chrono::steady_clock::now();
    instance.asOwner("the indexer", shellQuote(TVX_BENCH_INDEXER) + " " + shellQuote(ix + "/idx/NODE0000") +
                                        " " + kIndex + " " + shellQuote(documents));
    const double oursSeconds = secondsSince(t0);
    instance.sqlText("the index registration", std::string("CALL XDQHOST.REGISTER_TEXT_INDEX('") + kIndex +
                                                   "',\n'" + ix + "/idx',\n'" + ix + "/work', 256);\n");
    LockService locks(ws, instance);

    std::printf("load %.2f s; GIN index %.2f s; our index %.2f s (the indexer as the instance owner)\n",
                loadSeconds, ginSeconds, oursSeconds);
    db.exec("SET max_parallel_workers_per_gather = 0");
    db.exec("SET jit = off");
    {
        Result pid = db.exec("SELECT PG_BACKEND_PID()");
        std::printf("server process %s\n", PQgetvalue(pid.get(), 0, 0));
    }

    hvkbench::Digest digest;
    digest.add(&rows, sizeof rows);
    const uint64_t size = bytes;
    digest.add(&size, sizeof size);
    std::vector<const Query*> kinds;
    std::vector<std::vector<Timing>> results;
    for (const Query& q : kQueries) {
        if (!opt.query.empty() && opt.query != q.kind) continue;
        const Statements st = statementsOf(q);
        std::cout << "\n" << q.kind << ": ours " << q.ours << ", to_tsquery '" << q.postgres << "'\n";
        printPlan(db, "TEXTSEARCH join", st.join, "Function Scan");
        std::vector<Timing> t;
        t.push_back(measure(db, "TEXTMATCH = 1", st.match, opt.runs));
        t.push_back(measure(db, "TEXTMATCH, props", st.matchOnce, opt.runs));
        t.push_back(measure(db, "TEXTSEARCH", st.search, opt.runs));
        t.push_back(measure(db, "TEXTSEARCH join", st.join, opt.runs));
        db.exec("SET enable_seqscan = off");
        printPlan(db, "GIN index", st.postgres, "Index Scan on docs_body_gin");
        t.push_back(measure(db, "GIN index", st.postgres, opt.runs));
        db.exec("RESET enable_seqscan");
        db.exec("SET enable_indexscan = off");
        db.exec("SET enable_bitmapscan = off");
        printPlan(db, "sequential scan", st.postgres, "Seq Scan on docs");
        t.push_back(measure(db, "sequential scan", st.postgres, opt.runs));
        db.exec("RESET enable_indexscan");
        db.exec("RESET enable_bitmapscan");
        for (const Timing& one : t) {
            digest.add(&one.hits, sizeof one.hits);
            digest.add(&one.idSum, sizeof one.idSum);
        }
        if (t[0].hits != t[1].hits || t[0].hits != t[2].hits || t[0].hits != t[3].hits ||
            t[0].idSum != t[1].idSum || t[0].idSum != t[3].idSum)
            std::cout << "  our statements disagree\n";
        if (t[4].hits != t[5].hits || t[4].idSum != t[5].idSum)
            std::cout << "  the GIN index and the sequential scan disagree\n";
        kinds.push_back(&q);
        results.push_back(std::move(t));
    }

    std::printf("\n%-9s %-17s %8s %12s %10s\n", "query", "statement", "hits", "median ms", "us/row");
    for (size_t i = 0; i < results.size(); ++i)
        for (size_t j = 0; j < results[i].size(); ++j) {
            const Timing& t = results[i][j];
            std::printf("%-9s %-17s %8lld %12.3f %10.3f\n", j == 0 ? kinds[i]->kind : "", t.statement, t.hits,
                        t.medianMs, t.medianMs * 1000.0 / static_cast<double>(rows));
        }
    std::printf("us/row: the median over the table's %lld rows\n", rows);
    printRatios(kinds, results);
    std::printf("digest %s\n", digest.hex().c_str());
    if (opt.hold) {
        std::printf("holding the instance: psql -h %s -p 5432 tvxdb; a line on standard input ends it\n",
                    instance.socketDir().c_str());
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parseOptions(argc, argv, &opt)) {
        std::cerr
            << "usage: tvxsql_bench [--chunk-bytes B | --paragraphs N] [--runs R] [--query KIND] [--hold]\n";
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    try {
        return runBench(opt);
    } catch (const std::exception& e) {
        std::cerr << "tvxsql_bench: " << e.what() << std::endl;
        return 1;
    }
}
