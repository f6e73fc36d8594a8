// The kill harness: a command of the administration, run on a kit instance
// of its own as a user runs it, has one of its processes killed (SIGKILL)
// at a point of its life; then only the command is run again, as its
// messages tell an administrator, with no CONTROL CLEAR ALL LOCKS and no
// other repair. After every trial the harness checks what a user relies on:
//   - the repeated command succeeds;
//   - every row is found by its current word exactly once, and the words
//     of former versions and deleted rows find nothing;
//   - no command-lock row and no listed lock remains, and the lock
//     service's index entries are those of the indexes that exist;
//   - the index folder, TMP_<index>, the work folder and the instance's
//     tmp/ hold no file beyond those of a clean run.
// A killed DROP INDEX leaves, before it is repeated, an index that is whole
// (it answers as before and takes an update), gone (no catalog row, file,
// table, view or trigger of it) or refused: an update fails with TVX0313E,
// which names DROP INDEX, and a search answers as before or fails with it
// (with TVX0198E once no file of the index is left), never with fewer rows.
//
// The kill points: the first run of each command and program is not
// killed; it measures the victim's life, from the moment the harness sees
// it to its end. Each later run draws a fraction of that life from the seed
// (TVX_KILL_SEED, printed; each test draws from it anew, so a test run
// alone replays its points) and kills there. A victim that ended first is
// counted apart, and after three such runs in a row the life is measured
// again; every test requires that its kills landed.
//
// One test per killed program: the update worker, the front end xdqtext,
// the administration server, the create and the drop worker. The number
// of kills of each is TVX_KILL_TRIALS (10 by default; the long form sets a
// few hundred), the rows TVX_KILL_ROWS; each test prints its figures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/read_file.h"
#include "tests/system/road_kit.h"
#include "win/win_process.h"

namespace {

namespace fs = std::filesystem;
using road::describe;
using road::Ran;
using road::Rows;
using Clock = std::chrono::steady_clock;

#define ASSERT_RAN(ran)                                      \
    do {                                                     \
        const Ran& ran_ = (ran);                             \
        ASSERT_EQ(ran_.exitCode, 0) << road::describe(ran_); \
    } while (0)

int setting(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

using tvxtest::readFile;

// ---- Processes of the stage's installation -------------------------------

// A process known by its id and its start time, so that an id given out
// again is not taken for it.
struct Process {
    pid_t pid = 0;
    unsigned long long start = 0;
    bool operator<(const Process& o) const { return pid < o.pid || (pid == o.pid && start < o.start); }
};

unsigned long long startOf(pid_t pid) { return winProcessStartTime(static_cast<uint32_t>(pid)); }

bool runs(const Process& p) {
    return p.pid > 0 && winProcessFate(static_cast<uint32_t>(p.pid), p.start, 64) == WIN_PROCESS_RUNS;
}

// The running processes of a program of the installation's bin folder (an
// empty name: of every program there but the instance service).
std::vector<Process> processesOf(const std::string& install, const std::string& program) {
    std::vector<Process> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string exe = fs::read_symlink(entry.path() / "exe", ec).string();
        if (ec || exe.rfind(install + "/bin/", 0) != 0) continue;
        const std::string leaf = fs::path(exe).filename().string();
        if (program.empty() ? leaf == "tvxlock" : leaf != program) continue;
        const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str()));
        if (const unsigned long long start = startOf(pid)) found.push_back({pid, start});
    }
    return found;
}

// Whether an update worker runs the disk-space check that goes before an
// incremental update ("-cs" in its parameter file), not the update.
bool checkRun(const Process& p) {
    const std::string line = readFile("/proc/" + std::to_string(p.pid) + "/cmdline");
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        const size_t end = line.find('\0', at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "-p") return readFile(words[i + 1]).find("-cs") != std::string::npos;
    return false;
}

void pause(std::chrono::microseconds length) {
    timespec ts{static_cast<time_t>(length.count() / 1000000),
                static_cast<long>(length.count() % 1000000) * 1000};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// ---- The table and the words its rows hold ---------------------------------

// Row i in version v holds "u<i>v<v> common shared<i mod 5>"; every version
// has a word of its own, so a search tells the version the index holds.
class Docs {
public:
    static std::string word(int id, int version) {
        return "u" + std::to_string(id) + "v" + std::to_string(version);
    }
    static std::string body(int id, int version) {
        return word(id, version) + " common shared" + std::to_string(id % 5);
    }
    const std::map<int, int>& rows() const { return rows_; }
    const std::set<std::string>& retired() const { return retired_; }
    void insert(int id) {
        rows_[id] = 0;
        next_ = std::max(next_, id + 1);
    }
    void update(int id) {
        retired_.insert(word(id, rows_[id]));
        ++rows_[id];
    }
    void remove(int id) {
        retired_.insert(word(id, rows_[id]));
        rows_.erase(id);
    }
    // An id never used before: a word names one version of one row only.
    int nextId() const { return next_; }

private:
    int next_ = 1;
    std::map<int, int> rows_;
    std::set<std::string> retired_;
};

// ---- What a killed program is ---------------------------------------------

enum class Target { updateWorker, xdqtext, server, createWorker, dropWorker };

const char* programOf(Target target) {
    switch (target) {
        case Target::updateWorker:
            return "tvxprupx";
        case Target::xdqtext:
            return "xdqtext";
        case Target::server:
            return "tvxadmsv";
        case Target::createWorker:
            return "tvxprcrx";
        default:
            return "tvxprdrx";
    }
}

class Kill : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::unsetenv("TZ");
        ::tzset();
        stage_ = new road::Stage('K');
        seed_ = static_cast<unsigned>(setting("TVX_KILL_SEED", 1547));
        std::cout << "kill: seed " << seed_ << " (TVX_KILL_SEED replays it)" << std::endl;
        random_.seed(seed_);
        ready_ = setUpStage();
    }
    static void TearDownTestSuite() {
        if (std::getenv("TVX_KILL_KEEP") != nullptr) {
            std::cout << "kill: the stage is kept in " << stage_->root() << std::endl;
            return;
        }
        stage_->clear();
        delete stage_;
        stage_ = nullptr;
    }
    void SetUp() override {
        kills_ = missed_ = measured_ = 0;
        states_.clear();
        used_.clear();
        points_.seed(seed_);
        begin_ = Clock::now();
        if (!ready_) GTEST_SKIP() << "the stage could not be set up";
    }
    void TearDown() override {
        const double seconds = std::chrono::duration<double>(Clock::now() - begin_).count();
        std::cout << "kill: " << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": seed "
                  << seed_ << ", " << kills_ << " kills landed, " << missed_ << " victims ended first, "
                  << measured_ << " lives measured (";
        for (const std::string& key : used_)
            std::cout << " " << key << " " << lives_[key].count() / 1000 << " ms";
        std::cout << " ),";
        for (const auto& [state, count] : states_) std::cout << " " << count << " " << state << ",";
        std::cout << " " << seconds << " s, " << docs_.rows().size() << " rows" << std::endl;
        if (HasFailure()) ready_ = false;  // the next test would start from a broken state
    }

    static road::Stage& stage() { return *stage_; }

    // The instance registered and started, the database enabled, the table
    // filled, the index made and loaded, the clean state recorded.
    static bool setUpStage() {
        std::string problem;
        if (!stage().makeInstance({}, &problem)) {
            std::cout << "kill: no stage: " << problem << std::endl;
            return false;
        }
        // A partition list of one partition: the updates run in the update
        // worker, as on every partitioned instance.
        const std::string nodes = stage().instanceDir() + "/xdqnodes.cfg";
        std::ofstream(nodes, std::ios::binary) << "0 localhost 0\n";
        struct stat owner;
        if (::stat(stage().instanceDir().c_str(), &owner) != 0 ||
            ::chown(nodes.c_str(), owner.st_uid, owner.st_gid) != 0)
            return false;
        ::chmod(nodes.c_str(), 0644);
        // An update waits up to two seconds for the update lock of a worker
        // whose command was killed and which still runs.
        const std::string config = stage().instanceDir() + "/xdqext/xdqextlm.cfg";
        std::ofstream(config, std::ios::binary)
            << "<DEFAULT UWAIT=\"100\" UATTEMPT=\"20\" SWAIT=\"50\" "
               "SATTEMPT=\"40\"\r\n          XWAIT=\"100\" XATTEMPT=\"20\"/>\r\n";
        ::chmod(config.c_str(), 0644);
        const std::vector<Ran> steps = {
            stage().owner("tvxreg", {"register", stage().instance()}),
            stage().xdqtext("start"),
            stage().script("GRANT DBADM ON DATABASE TO USER " + stage().ownerId() + ";\n"),
            stage().xdqtext("enable database for text connect to TVXDB"),
        };
        for (const Ran& ran : steps)
            if (ran.exitCode != 0) {
                std::cout << "kill: no stage:\n" << describe(ran) << std::endl;
                return false;
            }
        // BODY2 holds the same text for the second index, which a column of
        // its own keeps apart from the first.
        std::string statements =
            "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, BODY CLOB(1M), BODY2 CLOB(1M));\n";
        for (int id = 1; id <= setting("TVX_KILL_ROWS", 24); ++id) {
            docs_.insert(id);
            statements += insertText(id);
        }
        const Ran filled = stage().script(statements);
        if (filled.exitCode != 0) {
            std::cout << "kill: no table:\n" << describe(filled) << std::endl;
            return false;
        }
        if (!createIndex(kIndex) || !update(kIndex)) return false;
        identifier_ = identifierOf(kIndex);
        entries_ = indexEntries();
        return !identifier_.empty() && entries_ > 0 && leftovers({identifier_}).empty();
    }

    static constexpr const char* kIndex = "DOCSIX";
    static constexpr const char* kSecond = "DOCSKX";

    static std::string insertText(int id) {
        return "INSERT INTO DOCS VALUES (" + std::to_string(id) + ", '" + Docs::body(id, 0) + "', '" +
               Docs::body(id, 0) + "');\n";
    }
    static std::string createText(const std::string& name) {
        return "create index " + name + " for text on DOCS (" + (name == kIndex ? "BODY" : "BODY2") + ")";
    }
    static bool createIndex(const std::string& name) {
        const Ran ran = stage().xdqtext(createText(name));
        if (ran.exitCode != 0) std::cout << describe(ran) << std::endl;
        return ran.exitCode == 0;
    }
    static bool update(const std::string& name) {
        const Ran ran = stage().xdqtext("update index " + name + " for text");
        if (ran.exitCode != 0) std::cout << describe(ran) << std::endl;
        return ran.exitCode == 0;
    }
    static std::string identifierOf(const std::string& name) {
        Rows rows;
        stage().psql("SELECT INDEXIDENTIFIER FROM XDQEXT.TTEXTINDEXES WHERE INDEXNAME = '" + name + "'",
                     &rows);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "";
    }

    // Rows changed every way between two runs: versions bumped, one row
    // deleted, one inserted.
    static void change() {
        std::string statements;
        std::vector<int> ids;
        for (const auto& [id, version] : docs_.rows()) ids.push_back(id);
        std::shuffle(ids.begin(), ids.end(), random_);
        for (size_t k = 0; k < 3 && k < ids.size(); ++k) {
            docs_.update(ids[k]);
            const std::string body = Docs::body(ids[k], docs_.rows().at(ids[k]));
            statements += "UPDATE DOCS SET BODY = '" + body + "', BODY2 = '" + body +
                          "' WHERE ID = " + std::to_string(ids[k]) + ";\n";
        }
        if (ids.size() > 3) {
            docs_.remove(ids[3]);
            statements += "DELETE FROM DOCS WHERE ID = " + std::to_string(ids[3]) + ";\n";
        }
        const int id = docs_.nextId();
        docs_.insert(id);
        statements += insertText(id);
        ASSERT_RAN(stage().script(statements));
    }

    // ---- A run with a kill

    enum class Outcome { measured, killed, endedFirst };
    struct Run {
        Outcome outcome = Outcome::endedFirst;
        Ran ran;
    };

    // Starts the command and kills the target program's first process at
    // the point of its life drawn from the seed; the first run of a command
    // and program, and the one after three victims in a row ended first,
    // measure the life instead.
    Run runKilling(const std::string& command, Target target) {
        const std::string program = programOf(target);
        std::vector<std::string> words;
        std::istringstream text(command);
        for (std::string w; text >> w;) words.push_back(w);
        const std::string key = program + " in " + words.front();
        used_.insert(key);
        const auto started = Clock::now();
        std::unique_ptr<tvxtest::ChildProcess> child =
            stage().ownerProcess(stage().install() + "/bin/xdqtext", words);
        child->closeInput();
        Run run;
        Process victim;
        // Found within the command's first 30 seconds, or not at all.
        std::set<Process> passed;
        while (Clock::now() - started < std::chrono::seconds(30)) {
            for (const Process& p : processesOf(stage().install(), program)) {
                if (passed.count(p)) continue;
                if (target == Target::updateWorker && checkRun(p)) {
                    passed.insert(p);  // the update's own run follows it
                    continue;
                }
                victim = p;
            }
            if (victim.pid != 0) break;
            if (startOf(child->pid()) == 0) break;  // the command ended without it
            pause(std::chrono::microseconds(200));
        }
        if (victim.pid != 0) {
            const auto seen = Clock::now();
            const auto life = lives_.find(key);
            if (life == lives_.end() || endedInARow_[key] >= 3) {
                waitForEnd(victim);
                lives_[key] = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - seen);
                endedInARow_[key] = 0;
                run.outcome = Outcome::measured;
            } else {
                const double fraction = std::uniform_real_distribution<double>(0.0, 1.0)(points_);
                const auto when = seen + std::chrono::microseconds(static_cast<long>(
                                             fraction * static_cast<double>(life->second.count())));
                while (Clock::now() < when && runs(victim)) pause(std::chrono::microseconds(100));
                if (runs(victim) && ::kill(victim.pid, SIGKILL) == 0) {
                    run.outcome = Outcome::killed;
                    waitForEnd(victim);
                }
            }
        }
        for (std::string line; !(line = child->line()).empty() || startOf(child->pid()) != 0;) {
            run.ran.output += line + "\n";
            if (line.empty()) pause(std::chrono::milliseconds(1));
        }
        run.ran.exitCode = child->wait();
        run.ran.shown = command;
        // What the killed command started goes on to its end; the user
        // repeats the command once the instance is quiet.
        waitQuiet();
        switch (run.outcome) {
            case Outcome::killed:
                ++kills_;
                endedInARow_[key] = 0;
                break;
            case Outcome::measured:
                ++measured_;
                break;
            case Outcome::endedFirst:
                ++missed_;
                ++endedInARow_[key];
                break;
        }
        return run;
    }

    // Until no program of the installation runs: a server that replied to
    // its client may still run its exit, which removes its holder record.
    static void waitQuiet() {
        for (const auto end = Clock::now() + std::chrono::seconds(60);
             !processesOf(stage().install(), "").empty() && Clock::now() < end;)
            pause(std::chrono::milliseconds(2));
    }

    // Until the process has ended, its exit done: one that no longer shows
    // its program may still run its exit, and a command repeated meanwhile
    // would take it for running.
    static void waitForEnd(const Process& victim) {
        for (const auto end = Clock::now() + std::chrono::seconds(120); runs(victim) && Clock::now() < end;)
            pause(std::chrono::microseconds(200));
    }

    // ---- The checks after a trial

    // A search of every current and retired word: the statement as it ran
    // and, when it answered, how its rows differ from the table's.
    struct Searched {
        Ran ran;
        std::string diff;
    };
    static Searched search(const std::string& identifier) {
        std::vector<std::pair<std::string, int>> words;
        for (const auto& [id, version] : docs_.rows()) words.push_back({Docs::word(id, version), id});
        for (const std::string& word : docs_.retired()) words.push_back({word, 0});
        std::string values;
        for (const auto& [word, id] : words)
            values += std::string(values.empty() ? "" : ", ") + "('" + word + "')";
        Rows rows;
        Searched searched;
        searched.ran = stage().psql(
            "SELECT W.WORD, XDQEXT.TVXUNPACKTEXTKEYINT(T.KEY, 0) FROM (VALUES " + values +
                ") AS W(WORD), LATERAL XDQEXT.TEXTSEARCH('" + identifier +
                "', '', (SELECT INDEXPROPERTIES FROM XDQEXT.TTEXTCOLUMNS WHERE INDEXIDENTIFIER = '" +
                identifier + "'), '\"' || W.WORD || '\"', NULL, NULL) AS T ORDER BY 1, 2",
            &rows);
        if (searched.ran.exitCode != 0) return searched;
        Rows expected;
        for (const auto& [word, id] : words)
            if (id != 0) expected.push_back({word, std::to_string(id)});
        std::sort(expected.begin(), expected.end());
        std::vector<std::vector<std::string>> missing, extra;
        std::set_difference(expected.begin(), expected.end(), rows.begin(), rows.end(),
                            std::back_inserter(missing));
        std::set_difference(rows.begin(), rows.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        for (const auto& row : missing) searched.diff += " missing " + row[0] + "->" + row[1];
        for (const auto& row : extra)
            searched.diff += " extra " + row[0] + "->" + (row.size() > 1 ? row[1] : "");
        return searched;
    }

    // Every current word finds its row once, no retired word finds a row.
    static void expectSearchesFollow(const std::string& identifier) {
        const Searched searched = search(identifier);
        ASSERT_RAN(searched.ran);
        EXPECT_EQ(searched.diff, "") << "every row by its current word once, no retired word";
    }

    // The lock service's listing: no index under a lock; the number of
    // index entries in use.
    static int indexEntries(std::string* locked = nullptr) {
        const Ran ran = stage().xdqtext("control list all locks for database TVXDB");
        if (locked != nullptr && ran.output.find(" 0 locks are listed") == std::string::npos)
            *locked = ran.output;
        const size_t at = ran.output.find("locks are listed; ");
        return at == std::string::npos ? -1 : std::atoi(ran.output.c_str() + at + 18);
    }

    static int rowsOf(const std::string& statement) {
        Rows rows;
        stage().psql(statement, &rows);
        return rows.size() == 1 && rows[0].size() == 1 ? std::atoi(rows[0][0].c_str()) : -1;
    }

    // What a run may leave in the index folder (which is the work folder
    // too) once it has ended: of each existing index X the files X.<one of
    // its components>, its engine folder X without a temporary file in it,
    // and an empty TMP_X. In the instance's tmp/ nothing.
    static std::vector<std::string> leftovers(const std::set<std::string>& identifiers) {
        static const std::set<std::string> components = {"ini", "mox", "mdx", "did", "dii", "ded",
                                                         "dei", "del", "tf",  "an",  "as"};
        std::vector<std::string> left;
        const std::string folder = stage().instanceDir() + "/xdqext/indexes/NODE0000";
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            const size_t dot = name.find('.');
            const std::string stem = name.substr(0, dot);
            if (dot != std::string::npos && identifiers.count(stem) && components.count(name.substr(dot + 1)))
                continue;
            if (dot == std::string::npos && identifiers.count(name) && entry.is_directory()) {
                for (const auto& inner : fs::recursive_directory_iterator(entry.path(), ec)) {
                    std::string leaf = inner.path().filename().string();
                    std::transform(leaf.begin(), leaf.end(), leaf.begin(), ::tolower);
                    if (leaf.find("tmp") != std::string::npos || leaf.find("zolcopy") != std::string::npos ||
                        leaf.find('!') != std::string::npos || leaf.find(".new") != std::string::npos)
                        left.push_back(inner.path().string());
                }
                continue;
            }
            if (name.rfind("TMP_", 0) == 0 && identifiers.count(name.substr(4)) &&
                fs::is_empty(entry.path(), ec))
                continue;
            left.push_back(entry.path().string());
        }
        for (const auto& entry : fs::directory_iterator(stage().instanceDir() + "/tmp", ec))
            left.push_back(entry.path().string());
        return left;
    }

    static std::set<std::string> identifiers() {
        Rows rows;
        stage().psql("SELECT INDEXIDENTIFIER FROM XDQEXT.TTEXTINDEXES", &rows);
        std::set<std::string> found;
        for (const auto& row : rows)
            if (!row.empty()) found.insert(row[0]);
        return found;
    }

    // Nothing a trial leaves: no command-lock row, no lock, no lock-service
    // entry beyond the indexes', no file beyond a clean run's.
    void expectNothingLeft() {
        waitQuiet();
        EXPECT_EQ(rowsOf("SELECT count(*) FROM XDQEXT.TCOMMANDLOCKS"), 0) << "a command-lock row is left";
        std::string locked;
        EXPECT_EQ(indexEntries(&locked), entries_) << "lock-service entries";
        EXPECT_EQ(locked, "") << "a lock is left";
        const std::vector<std::string> left = leftovers(identifiers());
        std::string named;
        for (const std::string& path : left) named += "\n  " + path;
        EXPECT_EQ(named, "") << "files left";
    }

    // ---- The trials of one program

    // Every kill of a run of trials landed: a victim that ended first does
    // not count, and a machine where every run ends first fails.
    void expectKillsLanded(int landed, int wanted) {
        EXPECT_EQ(landed, wanted) << "kills that landed (" << missed_ << " victims ended first)";
    }

    // Update trials: the rows changed, the update killed, the update again.
    void updateTrials(Target target, int wanted) {
        const int before = kills_;
        for (int attempts = 0; kills_ - before < wanted && attempts < 3 * wanted; ++attempts) {
            change();
            ASSERT_FALSE(HasFatalFailure());
            const Run run = runKilling("update index DOCSIX for text", target);
            if (run.outcome != Outcome::killed) {
                EXPECT_EQ(run.ran.exitCode, 0) << describe(run.ran);
            }
            const Ran again = stage().xdqtext("update index DOCSIX for text");
            ASSERT_RAN(again);
            expectSearchesFollow(identifier_);
            expectNothingLeft();
            if (HasFailure()) return;
        }
        expectKillsLanded(kills_ - before, wanted);
    }

    // Create trials: a second index created and killed; the create again,
    // after a drop when the index is there already (133); its first update
    // and searches; then dropped, and everything as before.
    void createTrials(Target target, int wanted) {
        const int before = kills_;
        for (int attempts = 0; kills_ - before < wanted && attempts < 3 * wanted; ++attempts) {
            const Run run = runKilling(createText(kSecond), target);
            if (run.outcome != Outcome::killed) {
                ASSERT_EQ(run.ran.exitCode, 0) << describe(run.ran);
            } else {
                Ran again = stage().xdqtext(createText(kSecond));
                if (again.exitCode != 0 && again.output.find("TVX0133E") != std::string::npos) {
                    ASSERT_RAN(stage().xdqtext(dropText()));
                    again = stage().xdqtext(createText(kSecond));
                }
                ASSERT_RAN(again);
            }
            ASSERT_TRUE(update(kSecond));
            expectSearchesFollow(identifierOf(kSecond));
            ASSERT_RAN(stage().xdqtext(dropText()));
            expectNothingLeft();
            if (HasFailure()) return;
        }
        expectKillsLanded(kills_ - before, wanted);
    }

    static std::string dropText() { return std::string("drop index ") + kSecond + " for text"; }

    // Nothing of the index is left: no catalog row, no table, view, index,
    // trigger or trigger function named after its identifier, no file.
    static void expectGone(const std::string& identifier) {
        EXPECT_EQ(identifierOf(kSecond), "");
        const std::string id = "'" + identifier + "'";
        EXPECT_EQ(rowsOf("SELECT count(*) FROM XDQEXT.TTEXTCOLUMNS WHERE INDEXIDENTIFIER = " + id), 0);
        EXPECT_EQ(rowsOf("SELECT count(*) FROM XDQEXT.TCONFIGURATION WHERE INDEXIDENTIFIER = " + id), 0);
        const std::string named = " ILIKE '%" + identifier + "%'";
        EXPECT_EQ(rowsOf("SELECT count(*) FROM pg_class WHERE relname" + named), 0) << "tables and views";
        EXPECT_EQ(rowsOf("SELECT count(*) FROM pg_trigger WHERE tgname" + named), 0) << "triggers";
        EXPECT_EQ(rowsOf("SELECT count(*) FROM pg_proc WHERE proname" + named), 0) << "trigger functions";
        std::string files;
        std::error_code ec;
        for (const auto& entry :
             fs::directory_iterator(stage().instanceDir() + "/xdqext/indexes/NODE0000", ec))
            if (entry.path().filename().string().find(identifier) != std::string::npos)
                files += " " + entry.path().filename().string();
        EXPECT_EQ(files, "") << "files of the index";
    }

    // What a killed DROP left, before anything repairs it: the index gone,
    // whole (it answers as before and takes an update) or refused (an
    // update fails with TVX0313E, which names DROP INDEX; a search answers
    // as before or fails with it, also where no file of the index is left).
    void expectWholeGoneOrRefused(const std::string& identifier) {
        if (identifierOf(kSecond).empty()) {
            expectGone(identifier);
            ++states_["gone"];
            return;
        }
        const Searched searched = search(identifier);
        const Ran updated = stage().xdqtext("update index " + std::string(kSecond) + " for text");
        const bool answered = searched.ran.exitCode == 0;
        if (answered) {
            EXPECT_EQ(searched.diff, "") << "a search of an index that a kill left";
        } else {
            const std::string& out = searched.ran.output;
            EXPECT_NE(out.find("TVX0313E"), std::string::npos) << describe(searched.ran);
        }
        if (updated.exitCode == 0) {
            EXPECT_TRUE(answered) << "an update succeeded where a search failed:\n" << describe(searched.ran);
            ++states_["whole"];
        } else {
            EXPECT_NE(updated.output.find("TVX0313E"), std::string::npos) << describe(updated);
            ++states_[answered ? "refused, searches answered" : "refused"];
        }
    }

    // Drop trials: a second index made and loaded, its drop killed, what the
    // kill left, the drop again; everything as before.
    void dropTrials(Target target, int wanted) {
        const int before = kills_;
        for (int attempts = 0; kills_ - before < wanted && attempts < 3 * wanted; ++attempts) {
            ASSERT_TRUE(createIndex(kSecond));
            ASSERT_TRUE(update(kSecond));
            const std::string identifier = identifierOf(kSecond);
            const Run run = runKilling(dropText(), target);
            if (run.outcome != Outcome::killed) {
                ASSERT_EQ(run.ran.exitCode, 0) << describe(run.ran);
            } else {
                expectWholeGoneOrRefused(identifier);
                if (HasFailure()) return;
                // A kill after the drop was done: the index is not found,
                // which tells the administrator that it is gone.
                const Ran again = stage().xdqtext(dropText());
                const bool gone =
                    again.output.find("TVX0132E") != std::string::npos && identifierOf(kSecond).empty();
                ASSERT_TRUE(again.exitCode == 0 || gone) << describe(again);
            }
            expectGone(identifier);
            expectNothingLeft();
            if (HasFailure()) return;
        }
        expectKillsLanded(kills_ - before, wanted);
    }

    static int trials() { return setting("TVX_KILL_TRIALS", 10); }

    static inline road::Stage* stage_ = nullptr;
    static inline bool ready_ = false;
    static inline Docs docs_;
    static inline std::string identifier_;
    static inline int entries_ = 0;
    static inline unsigned seed_ = 0;
    static inline std::mt19937 random_;  // the rows' changes
    std::mt19937 points_;                // the kill points of this test
    // The victims' lives, by program and command, measured in this run.
    static inline std::map<std::string, std::chrono::microseconds> lives_;
    static inline std::map<std::string, int> endedInARow_;
    int kills_ = 0;
    int missed_ = 0;
    int measured_ = 0;
    std::map<std::string, int> states_;  // what the killed drops left
    std::set<std::string> used_;         // the lives this test drew from
    Clock::time_point begin_;
};

TEST_F(Kill, TheUpdateWorker) { updateTrials(Target::updateWorker, trials()); }

TEST_F(Kill, TheFrontEndDuringAnUpdate) { updateTrials(Target::xdqtext, trials()); }

// The administration server runs CREATE and DROP (an owner's update runs in
// the front end): half the kills land in each.
TEST_F(Kill, TheAdministrationServer) {
    const int half = (trials() + 1) / 2;
    createTrials(Target::server, half);
    ASSERT_FALSE(HasFailure());
    dropTrials(Target::server, half);
}

TEST_F(Kill, TheCreateWorker) { createTrials(Target::createWorker, trials()); }

// Twenty at least: every one of them leaves the lock service's index
// entries where they were.
TEST_F(Kill, TheDropWorker) { dropTrials(Target::dropWorker, std::max(trials(), 20)); }

// A DROP while a search holds its index lock cannot take the exclusive
// lock: the index stays whole (catalog row, files, searches); once the
// lock is let go, the next DROP removes it whole.
TEST_F(Kill, ADropDuringAHeldIndexLockLeavesTheIndexWhole) {
    ASSERT_TRUE(createIndex(kSecond));
    ASSERT_TRUE(update(kSecond));
    const std::string identifier = identifierOf(kSecond);
    const std::unique_ptr<tvxtest::ChildProcess> search =
        stage().ownerProcess(TVX_ROAD_LOCK_CHILD, {stage().instance(), "TVXDB", identifier, "S"});
    ASSERT_EQ(search->line(), "held");
    const Ran refused = stage().xdqtext(dropText());
    EXPECT_NE(refused.exitCode, 0) << describe(refused);
    EXPECT_EQ(identifierOf(kSecond), identifier) << "the catalog keeps the index";
    expectSearchesFollow(identifier);
    EXPECT_TRUE(fs::exists(stage().instanceDir() + "/xdqext/indexes/NODE0000/" + identifier + ".ini"));
    search->send("");
    EXPECT_EQ(search->wait(), 0);
    // Nothing was removed, so nothing marks the index: it takes updates.
    EXPECT_TRUE(update(kSecond));
    ASSERT_RAN(stage().xdqtext(dropText()));
    expectGone(identifier);
    expectNothingLeft();
}

}  // namespace
