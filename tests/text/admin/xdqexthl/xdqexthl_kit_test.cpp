// xdqexthl as the instance owner on a kit instance of its own, whose
// installation holds the function scripts each test writes: what the
// functions look like in the host's catalog afterwards, what the program
// printed and its exit code.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tests/support/read_file.h"
#include "tvxcli.h"
#include "tvxutil.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Runs the reinstall program through the kit's shell and compares its output, its exit code and
// the functions in the server's catalog before and after. Most tests first bring the functions to
// a known state with a size of 100, then spoil a script or the configuration and run again with
// 50. Unchanged function identifiers and sizes then prove that the failed run was rolled back. The
// scripts lie in an installation the tests share, so they are written afresh before each test.
const std::string kScripts = std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/";
const std::string kCreate = kScripts + "tvxcudf.ddl";
const std::string kDrop = kScripts + "tvxdudf.ddl";
const char* const kSuccess = "TVX0001I The operation completed successfully.\n";
// The functions of the create script, by name.
const std::vector<std::string> kFunctions = {"SBCSWORDBREAK",
                                             "TEXTHIGHLIGHT",
                                             "TEXTMATCH",
                                             "TEXTMATCHCOUNT",
                                             "TEXTSCORE",
                                             "TEXTSEARCH",
                                             "TEXTSEARCHROWS",
                                             "TVXUNPACKTEXTKEYBINT",
                                             "TVXUNPACKTEXTKEYDATE",
                                             "TVXUNPACKTEXTKEYDOUBLE",
                                             "TVXUNPACKTEXTKEYINT",
                                             "TVXUNPACKTEXTKEYREAL",
                                             "TVXUNPACKTEXTKEYSINT",
                                             "TVXUNPACKTEXTKEYSTAMP",
                                             "TVXUNPACKTEXTKEYTIME",
                                             "TVXUNPACKTEXTKEYVFBD"};

using tvxtest::readFile;

// Replaces the whole file. Mode 0644 is set whatever the umask, because the program reads the
// script as the instance owner, who may be another user than the one running the test.
void writeScript(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(name, std::filesystem::perms(0644));
}

struct Outcome {
    // Stays -1 when the program did not end by itself, so a crash cannot pass for an exit code.
    int exitCode = -1;
    std::string printed;
};

class Reinstaller : public utiltest::UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        TvxError error;
        ASSERT_EQ(TvxUtilities::grantDBADMAuthority(conn_->getInstanceName(), *conn_, error), 0u)
            << utiltest::describe(error);
        // The program connects on its own and has the granted authority only once this is
        // committed.
        ASSERT_EQ(conn_->commit(error), 0u);
        // An earlier test may have left a broken create script or no drop script at all.
        installScripts();
    }

    // The build's function scripts into the test installation.
    static void installScripts() {
        writeScript(kCreate, readFile(std::string(TVX_TEST_DDL) + "/tvxcudf.ddl"));
        writeScript(kDrop, readFile(std::string(TVX_TEST_DDL) + "/tvxdudf.ddl"));
    }

    // The program as the instance owner with the default database set.
    Outcome reinstall(const std::string& argument) {
        const std::string out = hosttest::kitRoot() + "/xdqexthl." + std::to_string(::getpid()) + ".out";
        const std::string inst = hosttest::kitRoot() + "/" + hosttest::kInstance;
        // Only standard output goes into the file, so the comparisons of the printed text cover
        // nothing written to standard error.
        const int status = hosttest::run(
            std::string("bash ") + TVX_TEST_KIT + " exec " + hosttest::kitRoot() + " --instance " +
            hosttest::kInstance + " -- env ODBCINI=" + inst + "/odbc.ini ODBCSYSINI=" + inst +
            " XDQDBDFT=" + hosttest::kAlias + " " + TVX_XDQEXTHL + " " + argument + " >" + out);
        // The file is read while the outcome is built, before the removal below.
        Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out)};
        std::remove(out.c_str());
        return outcome;
    }

    // The product's functions as the server knows them: name and the
    // server's own identifier, which a re-created function changes.
    Rows functions() {
        // Sorted by upper-case name, the order kFunctions is written in, so the two can be
        // compared position by position.
        std::string errors;
        Rows rows = hosttest::psqlRows(
            "SELECT upper(p.proname), p.oid::text FROM pg_proc p JOIN pg_namespace n ON n.oid = "
            "p.pronamespace "
            "WHERE n.nspname = 'xdqext' ORDER BY 1",
            &errors);
        EXPECT_EQ(errors, "");
        return rows;
    }

    // TEXTHIGHLIGHT's document and result lengths in the host's catalog.
    Rows highlightSizes() {
        // The order puts the result (row type C) before the parameter (P), so the expected rows
        // list the result length first.
        return query(
            "SELECT ROWTYPE, ORDINAL, TYPENAME, LENGTH FROM SYSCAT.FUNCPARMS WHERE FUNCSCHEMA='XDQEXT' AND "
            "SPECIFICNAME='TVX4D1' AND TYPENAME='CLOB' ORDER BY ROWTYPE, ORDINAL");
    }
};

TEST_F(Reinstaller, RecreatesEveryFunctionWithTheSizes) {
    // Gives the first case functions to compare with; their identifiers must all differ after its
    // run.
    ASSERT_EQ(reinstall("100").printed, kSuccess);
    Rows before = functions();
    struct Case {
        const char* argument;
        const char* document;
        const char* result;
    };
    // The argument counts units of 1024 for the document, and the result is twice that: 50 gives
    // 51200 and 102400. A leading plus sign is accepted, so "+5" gives 5120 and 10240.
    for (const Case& c :
         {Case{"50", "51200", "102400"}, Case{"+5", "5120", "10240"}, Case{"100", "102400", "204800"}}) {
        SCOPED_TRACE(c.argument);
        const Outcome outcome = reinstall(c.argument);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.printed, kSuccess);
        EXPECT_EQ(highlightSizes(), (Rows{{"C", "0", "CLOB", c.result}, {"P", "1", "CLOB", c.document}}));
        const Rows after = functions();
        // Has to stop the test on a mismatch, as the loop below uses the same index for
        // kFunctions.
        ASSERT_EQ(after.size(), kFunctions.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i][0], kFunctions[i]);
            EXPECT_NE(after[i][1], before[i][1]) << after[i][0] << " was not created again";
        }
        // Each case is compared with the run just before it, so every run must create the
        // functions again.
        before = after;
    }
}

TEST_F(Reinstaller, AFailingCreateStatementRollsTheDropBack) {
    ASSERT_EQ(reinstall("100").exitCode, 0);
    const Rows before = functions();
    // The type does not exist: 42704, which no create may pass over.
    writeScript(kCreate,
                readFile(kCreate) +
                    "CREATE FUNCTION XDQEXT.BROKEN (NOSUCHTYPE) RETURNS INTEGER SPECIFIC XDQEXT.TVXX1\n"
                    "  EXTERNAL NAME 'TVXUE!SBCSWordBreak' LANGUAGE C PARAMETER STYLE SQL NO SQL;\n");
    // The broken statement stands at the end of the script, so the drops and all valid creates
    // have already run when it fails.
    const Outcome outcome = reinstall("50");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.printed.find("42704"), std::string::npos) << outcome.printed;
    // Equal identifiers, not just equal names, show that the old functions are back and were not
    // created a second time.
    EXPECT_EQ(functions(), before);
    // Still the sizes of the first run: 100 times 1024 is 102400 for the document and twice that
    // for the result, nothing of the 50.
    EXPECT_EQ(highlightSizes(), (Rows{{"C", "0", "CLOB", "204800"}, {"P", "1", "CLOB", "102400"}}));
}

// A script that cannot be read ends the run without a commit: the functions
// stay as they were.
TEST_F(Reinstaller, AScriptThatCannotBeReadIs112WithItsPathRolledBack) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing and use only the
        // script paths at namespace scope.
        void (*spoil)();
        std::string path;
    };
    // The first case puts 3 and 97 characters into one line, 100 in all, which is reported with
    // the same message as a missing file.
    for (const Case& c :
         {Case{"a line of 100 characters",
               [] { writeScript(kCreate, "-- " + std::string(97, 'x') + "\n" + readFile(kCreate)); },
               kCreate},
          Case{"no drop script", [] { std::remove(kDrop.c_str()); }, kDrop}}) {
        SCOPED_TRACE(c.name);
        // Undoes what the case before has spoiled; the baseline run below needs both scripts
        // whole.
        installScripts();
        ASSERT_EQ(reinstall("100").exitCode, 0);
        const Rows before = functions();
        c.spoil();
        const Outcome outcome = reinstall("50");
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.printed, "TVX0112E The file \"" + c.path + "\" cannot be opened.\n");
        EXPECT_EQ(functions(), before);
    }
}

TEST_F(Reinstaller, AUserWhoIsNotTheOwnerIsRefused) {
    ASSERT_EQ(reinstall("100").exitCode, 0);
    const Rows before = functions();
    const std::string config = hosttest::kitRoot() + "/" + hosttest::kInstance + "/instance.cfg";
    const std::string saved = readFile(config);
    std::string changed;
    std::istringstream lines(saved);
    // Only the line that starts with "OWNER =" is exchanged. The user running the program stays
    // the same and is refused because the configuration now names somebody else.
    for (std::string line; std::getline(lines, line);)
        changed += (line.rfind("OWNER =", 0) == 0 ? std::string("OWNER = nottheowner") : line) + "\n";
    std::ofstream(config, std::ios::binary | std::ios::trunc) << changed;
    const Outcome outcome = reinstall("50");
    // Put back before the first check, so that the instance is usable for later tests whatever the
    // checks find.
    std::ofstream(config, std::ios::binary | std::ios::trunc) << saved;
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.printed, "TVX0228E Only the instance owner \"nottheowner\" may run this command.\n");
    EXPECT_EQ(functions(), before);
}

}  // namespace
