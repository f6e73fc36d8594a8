// The request checks of CREATE INDEX on the kit's database: one table of
// requests, each with the refusal it gets or what it holds completed.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "crtcmd_kit.h"
#include "host/host_paths.h"

namespace {

using namespace ixcmdtest;
using cmdtest::Entry;

using Edit = std::function<void(TvxCommandInput&)>;
using After = std::function<void(const Create&)>;

// The instance's model directory, made when missing.
std::string modelDirectory() {
    char instance[PATH_MAX];
    // An empty string reports failure, so the tests that need the directory assert that the result
    // isn't empty before building paths on it.
    if (hostInstancePath(-1, instance, sizeof instance) != 0) return std::string();
    // mkdir creates one level at a time, so xdqext has to come before models. The results are
    // ignored because a directory left by an earlier run makes mkdir fail harmlessly with EEXIST.
    const std::string directory = std::string(instance) + "/xdqext/models";
    ::mkdir((std::string(instance) + "/xdqext").c_str(), 0700);
    ::mkdir(directory.c_str(), 0700);
    return directory;
}

// A caller holding DBADM, and the PostgreSQL role of kNobody, who owns
// the functions that are neither the instance owner's nor the system's.
const char* const kDbadm = "TVXIXDBA";
// The name goes unquoted into the OWNER TO clauses, where PostgreSQL folds it to lower case, so it
// has to stay a plain lower-case identifier.
const char* const kStranger = "tvxixnone";

// Fixture for the checks: the suite creates the kDbadm role once, each test gets its own functions
// with chosen owners, and check() runs a table of requests against them. The DBADM grant itself is
// left to the tests that need it.
class CreateChecks : public CreateDb {
protected:
    // This hides the base's static method of the same name, so the base setup has to be called
    // explicitly, and first. A nonzero exit of the kit's script fails the suite's setup.
    static void SetUpTestSuite() {
        CreateDb::SetUpTestSuite();
        ASSERT_EQ(hosttest::run(std::string("bash ") + TVX_TEST_KIT + " role " + hosttest::kitRoot() +
                                " --instance " + hosttest::kInstance + " " + kDbadm),
                  0);
    }

    // Creates functions that differ in result type and in owner, the two properties the function
    // checks distinguish.
    void SetUp() override {
        CreateDb::SetUp();
        // A failed ASSERT in the base returns from the base's SetUp alone; without this test the
        // statements below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        // The SYSTARQ schema isn't the test's own, so the function's name is derived from pg_ and
        // TearDown has to drop it separately.
        systarq_ = "f" + pg_;
        // These two fragments follow a function's name: the first completes a CREATE FUNCTION, the
        // second an ALTER FUNCTION that gives it to kStranger.
        const std::string other = "(x varchar) RETURNS varchar LANGUAGE sql AS 'SELECT x';";
        const std::string toStranger = "(varchar) OWNER TO " + std::string(kStranger) + ";";
        ASSERT_TRUE(hosttest::admin(hosttest::compose(
            "CREATE DOMAIN {S}.\"long vargraphic\" AS text;"
            "CREATE FUNCTION {S}.fint(x varchar) RETURNS int LANGUAGE sql AS 'SELECT 1';"
            "CREATE FUNCTION {S}.flvg(x varchar) RETURNS {S}.\"long vargraphic\" LANGUAGE sql AS 'SELECT x';"
            "DO $$ BEGIN EXECUTE format('ALTER FUNCTION {S}.flvg(varchar) OWNER TO %I', "
            "(SELECT xdqhost.host_name(owner) FROM xdqhost.instance)); END $$;",
            pg_)));
        // Both functions belong to kStranger and have the same body, so the schema is what
        // separates the refused one from the accepted one.
        ASSERT_TRUE(hosttest::admin("CREATE FUNCTION " + pg_ + ".fother" + other + "ALTER FUNCTION " + pg_ +
                                    ".fother" + toStranger + "CREATE FUNCTION systarq." + systarq_ + other +
                                    "ALTER FUNCTION systarq." + systarq_ + toStranger));
    }

    // Runs before the base's cleanup. IF EXISTS tolerates a function that was never created, and
    // deleting the grantee's row keeps one test's DBADM from reaching the next.
    void TearDown() override {
        hosttest::admin("DROP FUNCTION IF EXISTS systarq." + systarq_ +
                        "(varchar); DELETE FROM xdqhost.dbauth WHERE grantee = '" + kDbadm + "';");
        CreateDb::TearDown();
    }

    // One row of a table. An empty edit sends the kit's request as it is, an empty after adds no
    // further checks, and user comes last so that rows for kUser can leave it out.
    struct Case {
        std::string name;
        Edit edit;
        Entry refusal;  // reason 1: accepted
        After after;
        std::string user = kUser;
    };

    // Builds a fresh command for each row, so no state carries over from one to the next. The
    // expectations are non-fatal: a failing row is reported under its name and the remaining rows
    // still run.
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto create = command<Create>(request(c.edit), c.user);
            TvxError error;
            const uint32_t result = create->checkIndex(error);
            if (c.refusal.reason == 1) {
                EXPECT_EQ(result, 0u) << describe(error);
            } else {
                EXPECT_EQ(result, 1u);
                // Works on a copy so that the function number can be blanked before the whole
                // entry is compared. The rows for reasons 131 and 137 use this; their other fields
                // and inserts must still match.
                Entry entry = entryOf(error);
                // function 0: set by the catalog under its own number
                if (c.refusal.function == 0) entry.function = 0;
                EXPECT_EQ(entry, c.refusal);
            }
            // Runs after refusals too, which lets a row check the values filled in before the
            // request was turned down.
            if (c.after) c.after(*create);
        }
    }

    std::string systarq_;  // a function of the test in SYSTARQ
};

// A default Entry has to carry reason 1, since that is the value check() takes as success.
Entry accepted() { return Entry{}; }

// Rows with several names missing fix the order of the checks: with index, table and column all
// empty the refusal is probe 5, with table and column empty probe 7, with the column alone probe
// 9.
TEST_F(CreateChecks, NamesColumnAndFunction) {
    // A local copy, because the lambdas below capture it by value and a member can't be captured
    // that way by name.
    const std::string s = schema_;
    check({
        {"no schemas: both the user's", [](TvxCommandInput& in) { in.ivIndexSchema = in.ivTableSchema = ""; },
         product(136, 634, 7, {"D", kUser, "DOCS"}),
         [](const Create& c) {
             // The request is refused because the user's schema has no such column, yet the
             // refusal's inserts and these fields show that both schemas had already been
             // defaulted.
             EXPECT_EQ(c.ivIndexSchema, kUser);
             EXPECT_EQ(c.ivTableSchema, kUser);
         }},
        {"index name first",
         [](TvxCommandInput& in) { in.ivIndexName = in.ivTableName = in.ivColumnName = ""; },
         fault(633, 5, "mandatory parameter missing"),
         {}},
        {"table before column",
         [](TvxCommandInput& in) { in.ivTableName = in.ivColumnName = ""; },
         fault(633, 7, "mandatory parameter missing"),
         {}},
        {"column missing",
         [](TvxCommandInput& in) { in.ivColumnName = ""; },
         fault(633, 9, "mandatory parameter missing"),
         {}},
        {"column of another table",
         [](TvxCommandInput& in) { in.ivColumnName = "X"; },
         product(136, 634, 7, {"X", s, "DOCS"}),
         {}},
        {"no such table",
         [](TvxCommandInput& in) { in.ivTableName = "NOPE"; },
         product(136, 634, 7, {"D", s, "NOPE"}),
         {}},
        {"function looked up under the user", [](TvxCommandInput& in) { in.ivFunctionName = "FLVG"; },
         product(131, 0, 1, {kUser, "FLVG"}), [](const Create& c) { EXPECT_EQ(c.ivFunctionSchema, kUser); }},
        {"INTEGER function",
         [s](TvxCommandInput& in) {
             // The schema must be given: without it the lookup goes to the user's schema and ends
             // in reason 131, as in the row above, before the result type matters.
             in.ivFunctionSchema = s;
             in.ivFunctionName = "FINT";
         },
         product(250, 636, 5, {"INTEGER", s, "FINT"}),
         {}},
        {"LONG VARGRAPHIC function",
         [s](TvxCommandInput& in) {
             in.ivFunctionSchema = s;
             in.ivFunctionName = "FLVG";
         },
         accepted(),
         {}},
    });
}

TEST_F(CreateChecks, TheColumnFunctionIsTheInstanceOwnersOrTheSystems) {
    run(std::string("GRANT DBADM ON DATABASE TO USER ") + kDbadm);
    // Confirms that the grant took effect. The DBADM row below expects the same refusal as the
    // ordinary caller's, so a missing grant would otherwise go unnoticed.
    ASSERT_EQ(count(std::string("SELECT COUNT(*) FROM SYSCAT.DBAUTH WHERE GRANTEE = '") + kDbadm +
                    "' AND DBADMAUTH = 'Y'"),
              1);
    std::string owner;
    TvxError error;
    ASSERT_EQ(TvxUtilities::getInstanceOwner(hosttest::kInstance, owner, error), 0u);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    const auto upper = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return text;
    };
    owner = upper(owner);
    const std::string s = schema_, systarq = upper(systarq_);
    // Captures copies, because the edit runs later, inside check(), when the arguments given here
    // may be gone.
    const auto function = [](const std::string& schema, const std::string& name) -> Edit {
        return [schema, name](TvxCommandInput& in) {
            in.ivFunctionSchema = schema;
            in.ivFunctionName = name;
        };
    };
    // One entry serves both callers: holding DBADM doesn't lift the ownership rule. The insert
    // names the instance owner in upper case, hence the conversion above.
    const Entry foreign = product(311, 636, 1, {s, "FOTHER", owner});
    check({
        {"another role's", function(s, "FOTHER"), foreign, {}},
        {"another role's, for a DBADM caller", function(s, "FOTHER"), foreign, {}, kDbadm},
        {"the instance owner's", function(s, "FLVG"), accepted(), {}},
        {"another role's in SYSTARQ", function("SYSTARQ", systarq), accepted(), {}},
    });
}

// Covers values that are looked up, values left to their defaults, and the order in which the two
// CCSIDs are checked. Language names are case-sensitive: EN_US passes and en_us is refused.
TEST_F(CreateChecks, CcsidsLanguageAndFormat) {
    check({
        {"1208", [](TvxCommandInput& in) { in.ivDocumentCcsid = 1208; }, accepted(),
         [](const Create& c) { EXPECT_EQ(c.ivCcsid, 1208u); }},
        {"supported without conversion",
         [](TvxCommandInput& in) { in.ivDocumentCcsid = 65500; },
         accepted(),
         {}},
        {"unknown CCSID",
         [](TvxCommandInput& in) { in.ivDocumentCcsid = 12345; },
         product(145, 637, 3, {"12345"}),
         {}},
        {"model CCSID first",
         [](TvxCommandInput& in) {
             // Both CCSIDs are unknown, so the insert 54321 rather than 12345 proves that the
             // model's is checked first.
             in.ivModelCcsid = 54321;
             in.ivDocumentCcsid = 12345;
         },
         product(145, 637, 3, {"54321"}),
         {}},
        {"EN_US", [](TvxCommandInput& in) { in.ivLanguage = "EN_US"; }, accepted(), {}},
        {"the table's last entry", [](TvxCommandInput& in) { in.ivLanguage = "ZH_TW"; }, accepted(), {}},
        {"en_us", [](TvxCommandInput& in) { in.ivLanguage = "en_us"; }, product(146, 638, 1, {"en_us"}), {}},
        {"defaults: language and format",
         {},
         accepted(),
         [](const Create& c) {
             EXPECT_EQ(c.ivLanguage, "EN_US");
             EXPECT_EQ(c.ivFormatIdentifier, 100000);
             // Tells a format taken from the defaults apart from one the caller named; the HTML
             // row below expects the opposite.
             EXPECT_FALSE(c.ivFormatGiven);
         }},
        {"HTML given", [](TvxCommandInput& in) { in.ivFormat = "HTML"; }, accepted(),
         [](const Create& c) {
             EXPECT_EQ(c.ivFormatIdentifier, 100001);
             EXPECT_TRUE(c.ivFormatGiven);
         }},
        {"no such format",
         [](TvxCommandInput& in) { in.ivFormat = "PDF"; },
         product(147, 639, 1, {"PDF"}),
         {}},
        {"no such table space",
         [](TvxCommandInput& in) { in.ivTablespaceName = "NOSPACE"; },
         product(137, 0, 1, {"NOSPACE"}),
         {}},
    });
}

TEST_F(CreateChecks, TheDefaultsTableCounts) {
    setDefault("LANGUAGE", "xx_yy", 0);
    setDefault("LOCKSCHEDULERFILE", "1", 1);
    // A language taken from the defaults table is passed on without the lookup that a named one
    // gets.
    check({{"omitted language unchecked", {}, accepted(), [](const Create& c) {
                EXPECT_EQ(c.ivLanguage, "xx_yy");
                EXPECT_TRUE(c.ivLockSchedulerFile);
            }}});
    // Has to follow the check above, which still needs the TEXT row for its default format. Unlike
    // the language, a defaulted format is looked up, so its absence gives reason 147.
    run("DELETE FROM XDQEXT.TFORMATS WHERE SOURCENAME = 'TEXT'");
    check({{"the default format looked up", {}, product(147, 639, 1, {"TEXT"}), {}}});
}

TEST_F(CreateChecks, PathsAndTheModelFile) {
    const std::string models = modelDirectory();
    ASSERT_FALSE(models.empty());
    run(std::string("GRANT DBADM ON DATABASE TO USER ") + kDbadm);
    // Sets format, model name and file together, so each row varies just the format and the path.
    const auto model = [](const std::string& format, const std::string& file) -> Edit {
        return [format, file](TvxCommandInput& in) {
            in.ivFormat = format;
            in.ivModelName = "M";
            in.ivModelFile = file;
        };
    };
    // The path m/x alone gives reason 195, as a later row shows; with TEXT it gives 148, so the
    // format is checked first. The path through .. starts with the model directory's text but
    // leads to a sibling of it, and is refused with 312. /tmp/m.gpp gives 143 to kUser and 312 to
    // the DBADM caller, so the caller's right is tested before the location.
    check({
        {"a model with TEXT before its path", model("TEXT", "m/x"), product(148, 640, 11, {"TEXT"}), {}},
        {"plain model file name", model("HTML", "m.gpp"), accepted(), {}},
        {"inside the model directory", model("HTML", models + "/m.gpp"), accepted(), {}},
        {"outside, by a caller without the server's right",
         model("HTML", "/tmp/m.gpp"),
         product(143, 1032, 25, {kUser}),
         {}},
        {"outside", model("HTML", "/tmp/m.gpp"), product(312, 641, 1, {"/tmp/m.gpp"}), {}, kDbadm},
        {"out by ..", model("HTML", models + "/../x"), product(312, 641, 1, {models + "/../x"}), {}},
        {"relative with a folder", model("HTML", "m/x"), product(195, 1032, 21, {"m/x"}), {}},
        {"index directory", [](TvxCommandInput& in) { in.ivIndexDirectory = "/data/idx"; }, accepted(),
         [](const Create& c) { EXPECT_EQ(c.ivIndexDirectory, "/data/idx"); }, kDbadm},
        {"relative index directory",
         [](TvxCommandInput& in) { in.ivIndexDirectory = "data"; },
         product(195, 1032, 21, {"data"}),
         {}},
        {"work directory with ..",
         [](TvxCommandInput& in) { in.ivWorkDirectory = "/a/../b"; },
         product(195, 1032, 21, {"/a/../b"}),
         {}},
    });
    // The empty path is put to checkPath directly, and has to get the same reason and probe as a
    // relative one.
    auto create = command<Create>(request());
    TvxError error;
    EXPECT_EQ(create->checkPath("", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 195);
    EXPECT_EQ(entryOf(error).probe, 21u);
}

// A caller names a folder or file outside the instance's own folders only
// with DBADM or the server's own right to name its files (PostgreSQL's
// pg_write_server_files for a folder the workers write, pg_read_server_files
// for a file they read); inside, CONTROL of the table suffices. The server's
// data directory is refused to everyone who may name it.
TEST_F(CreateChecks, PathsOutsideTheInstanceNeedTheServersRightToNameThem) {
    const std::string models = modelDirectory();
    ASSERT_FALSE(models.empty());
    run(std::string("GRANT DBADM ON DATABASE TO USER ") + kDbadm);
    // Cuts the suffix that modelDirectory() appended: "/i/xdqext/models" loses 14 characters and
    // leaves "/i". The literal has to match the path built there.
    const std::string instance = models.substr(0, models.size() - std::string("/xdqext/models").size());
    const std::string data = instance + "/pg/data";
    const std::string role = kUserRole;
    // The role has to exist before the REVOKE and GRANT statements below can name it.
    ASSERT_EQ(hosttest::run(std::string("bash ") + TVX_TEST_KIT + " role " + hosttest::kitRoot() +
                            " --instance " + hosttest::kInstance + " " + kUser + " >/dev/null"),
              0);
    // The destructor also runs when an ASSERT leaves the test early. Role memberships belong to
    // the whole server, so a leftover grant would change what later tests see.
    struct Revoke {
        std::string role;
        ~Revoke() { hosttest::admin("REVOKE pg_write_server_files, pg_read_server_files FROM " + role); }
    } revoke{role};
    // Starts from a known state, in case an earlier run left a grant. The commit that follows ends
    // the connection's transaction, so that the next one sees the change.
    hosttest::admin("REVOKE pg_write_server_files, pg_read_server_files FROM " + role);
    TvxError fresh;
    conn_->commit(fresh);
    const auto index = [](const std::string& path) -> Edit {
        return [path](TvxCommandInput& input) { input.ivIndexDirectory = path; };
    };
    const auto work = [](const std::string& path) -> Edit {
        return [path](TvxCommandInput& input) { input.ivWorkDirectory = path; };
    };
    // Uses HTML because a model with TEXT is refused before its path is looked at.
    const auto modelFile = [](const std::string& path) -> Edit {
        return [path](TvxCommandInput& input) {
            input.ivFormat = "HTML";
            input.ivModelName = "M";
            input.ivModelFile = path;
        };
    };
    const std::string inside = instance + "/xdqext/indexes/mine";
    const Entry refused = product(143, 1032, 25, {kUser});
    // Without the right, the data directory gets the same 143 as any other outside folder; its own
    // refusal, 360, appears once the caller may name outside folders.
    check({
        {"inside the instance", index(inside), accepted(), {}},
        {"a data directory, without the right", index(data + "/base"), refused, {}},
        {"a work folder outside, without the right", work("/var/tmp/ix"), refused, {}},
        {"a model file outside, without the right", modelFile("/etc/hosts"), refused, {}},
    });
    // Granted by another session: the checks' connection sees it from its
    // next transaction on.
    TvxError scratch;
    ASSERT_TRUE(hosttest::admin("GRANT pg_write_server_files TO " + role));
    conn_->commit(scratch);
    // The two rights are separate: writing covers the work folder, while the model file still
    // needs the right to read.
    check({
        {"a folder outside, with the right to write", work("/var/tmp/ix"), accepted(), {}},
        {"a model file outside, with the right to write only", modelFile("/etc/hosts"), refused, {}},
    });
    // Its insert says why; the check's number is the same for every caller.
    auto create = command<Create>(request(index(data + "/base")), kUser);
    TvxError error;
    EXPECT_EQ(create->checkIndex(error), 1u);
    EXPECT_EQ(entryOf(error).reason, 360);
    const std::vector<std::string> why = entryOf(error).inserts;
    // Fatal, because why[0] is read next. The text is searched rather than compared whole, so the
    // test depends on the directory being named and not on the full wording.
    ASSERT_EQ(why.size(), 1u);
    EXPECT_NE(why[0].find("data directory " + data), std::string::npos) << why[0];
    auto byDbadm = command<Create>(request(index(data + "/base")), kDbadm);
    // Clears the first refusal, so that the entry read below comes from the DBADM caller's check.
    error.reset();
    EXPECT_EQ(byDbadm->checkIndex(error), 1u);
    EXPECT_EQ(entryOf(error).reason, 360);
    ASSERT_TRUE(hosttest::admin("GRANT pg_read_server_files TO " + role));
    conn_->commit(scratch);
    // With the right to read, the refusal moves from 143 to 312: the caller may name the file, but
    // it still lies outside the model directory.
    check({{"a model file outside, with the right to read",
            modelFile("/etc/hosts"),
            product(312, 641, 1, {"/etc/hosts"}),
            {}}});
}

TEST_F(CreateChecks, CacheRecreateAndCapture) {
    // Location 0 asks for a temporary cache and -1 leaves the choice to the default. The free
    // percentage is 30 in each request, so a row can show whether it was kept.
    const auto cache = [](int32_t location, int32_t recreate) -> Edit {
        return [location, recreate](TvxCommandInput& in) {
            in.ivCacheOptions = 1;
            in.ivCacheLocation = location;
            in.ivRecreate = recreate;
            in.ivCachePercentageFree = 30;
        };
    };
    check({
        {"temporary cache", cache(0, 0), accepted(),
         [](const Create& c) {
             // A temporary cache gets no directory, while the requested 30 percent is kept.
             EXPECT_EQ(c.ivCacheDirectory, "");
             EXPECT_EQ(c.ivPercentageFree, 30);
         }},
        {"persistent by default", cache(-1, 0), accepted(),
         [](const Create& c) {
             EXPECT_EQ(c.ivPersistentCache, 1);
             EXPECT_EQ(c.ivCacheDirectory, c.ivIndexDirectory);  // both the defaults' folder
             // Needed beside the comparison above, which two empty strings would also satisfy.
             EXPECT_FALSE(c.ivCacheDirectory.empty());
             EXPECT_EQ(c.ivUpdateMinimum, 1);
             EXPECT_EQ(c.ivCommitCount, 0);
             EXPECT_EQ(c.ivAutomaticReorganization, 1);
         }},
        {"recreate on update", cache(0, 1), accepted(),
         [](const Create& c) {
             // Recreating on update overrides the update settings: the minimum, commit count and
             // reorganization become -1 instead of the 1, 0 and 1 of the row above, and the
             // requested 30 percent drops to 0.
             EXPECT_EQ(c.ivUpdateMinimum, -1);
             EXPECT_EQ(c.ivCommitCount, -1);
             EXPECT_EQ(c.ivAutomaticReorganization, -1);
             EXPECT_EQ(c.ivPercentageFree, 0);
         }},
        {"capture table without schema", [](TvxCommandInput& in) { in.ivCaptureTableName = "CD"; },
         accepted(), [](const Create& c) { EXPECT_EQ(c.ivCaptureSchema, kUser); }},
        {"no capture",
         {},
         accepted(),
         [](const Create& c) {
             // The capture schema is defaulted to the user when a capture table is named, as in
             // the row above; otherwise it stays empty.
             EXPECT_EQ(c.ivCaptureSchema, "");
             EXPECT_FALSE(c.ivLockSchedulerFile);
             EXPECT_NE(c.ivIndexConfiguration, nullptr);
         }},
    });
}

}  // namespace
