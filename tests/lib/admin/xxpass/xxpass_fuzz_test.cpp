// The command input fuzzed for its connection clause: commands of both
// grammars end in a clause whose words are joined by generated spacing and
// quoting, with a password that carries a marker, and some texts are then
// mutated a few characters at a time. Each text goes through the parse
// driver; whenever it is accepted, no password (and no piece of the
// marked one) is left in the command text handed on.
//
// TVX_FUZZ_ITERATIONS sets the number of texts (a long run outside the
// suite), TVX_FUZZ_SEED the seed; a failure names the seed and the text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/admin/factory/tvxcmdfac.h"
#include "lib/admin/help/tvxhelp.h"
#include "tests/support/env_setting.h"
#include "tvxcmdin.h"

namespace {

// The driver over a factory that keeps the parsed command it is handed.
class RecordingFactory : public TvxCommandFactory {
public:
    bool made = false;
    std::string text;
    std::string user;
    std::string password;

protected:
    TvxCommand* createObject(const TvxCommandInput& input, TvxError&) override {
        made = true;
        text = input.ivCommandString;
        user = input.ivUserIdentifier;
        password = input.ivPassword;
        return new TvxHelpCommand(input);
    }
};

// Standard input on /dev/null while the fuzzer runs: a clause without a
// password makes the driver read one.
class NoStandardInput {
public:
    NoStandardInput() {
        ivSaved = dup(STDIN_FILENO);
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(fd, STDIN_FILENO);
        close(fd);
    }
    ~NoStandardInput() {
        dup2(ivSaved, STDIN_FILENO);
        close(ivSaved);
    }

private:
    int ivSaved;
};

// A small generator of its own, so that a seed gives the same texts with
// every library.
class Random {
public:
    explicit Random(uint64_t seed) : ivState(seed * 2862933555777941757ULL + 3037000493ULL) {}
    uint64_t next() {
        ivState ^= ivState << 13;
        ivState ^= ivState >> 7;
        ivState ^= ivState << 17;
        return ivState;
    }
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    // The first choice (odds - 1) times in odds, else any.
    template <class T>
    const T& pick(const std::vector<T>& from, size_t odds = 2) {
        return below(odds) != 0 ? from[0] : from[below(from.size())];
    }

private:
    uint64_t ivState;
};

const std::string kMarker = "Zq8x";

const std::vector<std::string> kCommands = {
    "DROP INDEX S.IX FOR TEXT",
    "UPDATE INDEX idx FOR TEXT",
    "update index \"Idx\" for text commitcount 5",
    "CLEAR INDEX EVENTS i FOR TEXT",
    "CLEAR EVENTS FOR INDEX i FOR TEXT",
    "CREATE INDEX i ON t (c) FOR TEXT",
    "CREATE INDEX i FOR TEXT ON t (c)",
    "CREATE INDEX i FOR TEXT ON t (c) INDEX DIRECTORY \"c:/x CONNECT TO y\"",
    "CREATE INDEX i FOR TEXT ON t (c) INDEX DIRECTORY /tmp/x",
    "ENABLE DATABASE FOR TEXT",
    "DISABLE DATABASE FOR TEXT",
    "RESET PENDING FOR TABLE T FOR TEXT",
    "ACTIVATE CACHE FOR INDEX i FOR TEXT",
    "ALTER INDEX I FOR TEXT UPDATE FREQUENCY D(*) H(0,12) M(30)",
    "CREATE INDEX I FOR TEXT ON T (C) ATTRIBUTES (a, \"b CONNECT TO c\")",
    "CREATE INDEX I FOR TEXT ON T (C) ATTRIBUTES (\"x) INDEX DIRECTORY \"/i\"",
    "CREATE INDEX I FOR TEXT ON T (C) ATTRIBUTES (f(\"a, b\"), g(h(\"c)))",
    "CREATE INDEX isch.idx FOR TEXT ON tsch.tab (fsch.fun(col)) ATTRIBUTES (a1, CAST(a2 AS INTEGER)) CCSID "
    "1208 "
    "LANGUAGE EN FORMAT xml DOCUMENTMODEL Model IN \"/m/a b.ini\" USING CCSID 819 UPDATE FREQUENCY D(0,6) "
    "H(*) "
    "M(15,45) UPDATE MINIMUM 10 REORGANIZE AUTOMATIC COMMITCOUNT FOR UPDATE 100 INDEX DIRECTORY /i WORK "
    "DIRECTORY "
    "\"/w x\" ADMINISTRATION TABLES IN ts CACHE TABLE (k, t) PERSISTENT IN /c PCTFREE 5 MAXIMUM CACHE SIZE "
    "64 "
    "INITIAL SEARCH RESULT ORDER (s DESC) KEY COLUMNS FOR INDEX ON VIEW (k1, k2) INDEX CONFIGURATION "
    "(UpdateDelay 30, CommitCount 1000)",
    "CREATE INDEX i ON t (c) FOR TEXT FORMAT TDS DOCUMENTMODEL m IN FILE \"/a b\" USING CCSID 819",
};

// What may stand between two words of the clause, and before and after it.
const std::vector<std::string> kGaps = {" ",    "  ", "\t", "\n", " \t ", "\"", " \"",  "\" ",
                                        "\"\"", "",   "(",  ",",  ".",    "\r", " \" ", "\t\""};
const std::vector<std::string> kTails = {"", "", " ", "\t\n", " x", "\"", " \"", " \"x\"", ")"};
const std::vector<std::string> kDatabases = {"mydb", "TVXDB", "\"MyDb\"", "\"My Db\"", "d.b", "\"d,b\""};
const std::vector<std::string> kUsers = {"bob", "U", "\"Bob\"", "\"b o\"", "\"bob"};
const std::vector<std::string> kPasswords = {
    kMarker + "pw",        "\"" + kMarker + " pw\"", "\"" + kMarker + "(p,w)\"",
    kMarker + "(p",        kMarker + "\"",           "\"" + kMarker,
    kMarker + ",w",        kMarker + ".pw",          kMarker + ")",
    "\"" + kMarker + "\"", "\"(" + kMarker + "\"",   "(" + kMarker,
    kMarker + "\"x\"",     "\"" + kMarker + "\"\"",
};
const std::string kEdits = " \t\n\"(),.\rxC";

std::string cased(Random& random, const std::string& word) {
    std::string out = word;
    for (char& c : out)
        if (random.below(3) == 0) c = static_cast<char>(c ^ 0x20);
    return out;
}

std::string generate(Random& random) {
    auto gap = [&] { return random.pick(kGaps, 6); };
    std::string text = random.pick(kCommands, 1) + gap() + cased(random, "CONNECT") + gap() +
                       cased(random, "TO") + gap() + random.pick(kDatabases) + gap() + cased(random, "USER") +
                       gap() + random.pick(kUsers) + gap() + cased(random, "USING") + gap() +
                       random.pick(kPasswords, 1) + random.pick(kTails);
    // Some texts mutated by a few characters: inserted, removed or replaced.
    for (size_t edits = random.below(4) == 0 ? 1 + random.below(3) : 0; edits > 0 && !text.empty(); --edits) {
        const size_t at = random.below(text.size());
        switch (random.below(3)) {
            case 0:
                text.insert(at, 1, kEdits[random.below(kEdits.size())]);
                break;
            case 1:
                text.erase(at, 1);
                break;
            default:
                text[at] = kEdits[random.below(kEdits.size())];
                break;
        }
    }
    return text;
}

TEST(CommandInputFuzz, NoPasswordSurvivesInTheTextHandedOn) {
    const uint64_t seed = tvxtest::envSetting("TVX_FUZZ_SEED", 166);
    const uint64_t iterations = tvxtest::envSetting("TVX_FUZZ_ITERATIONS", 20000);
    NoStandardInput noInput;
    Random random(seed);
    uint64_t withPassword = 0;
    int failures = 0;
    for (uint64_t i = 0; i < iterations; ++i) {
        const std::string text = generate(random);
        RecordingFactory factory;
        uint32_t result = 99;
        TvxError error;
        TvxCommand* command = factory.createCommand(text, result, error);
        delete command;
        if (result != 0 || !factory.made) continue;
        if (!factory.password.empty()) ++withPassword;
        const bool leaked =
            (!factory.password.empty() && factory.text.find(factory.password) != std::string::npos) ||
            (!factory.user.empty() && factory.text.find(kMarker) != std::string::npos);
        if (!leaked) continue;
        ADD_FAILURE() << "seed " << seed << ", text " << i << ": [" << text << "] handed on as ["
                      << factory.text << "] with the password [" << factory.password << "]";
        if (++failures == 20) return;
    }
    // The texts reach the clause: most of the unmutated ones are accepted.
    EXPECT_GT(withPassword, iterations / 10) << "of " << iterations;
}

}  // namespace
