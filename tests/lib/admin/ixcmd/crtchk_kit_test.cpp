// The request checks of CREATE INDEX on the kit's database: one table of
// requests, each with the refusal it gets or what it holds completed.
#include <sys/stat.h>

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
    if (hostInstancePath(-1, instance, sizeof instance) != 0) return std::string();
    const std::string directory = std::string(instance) + "/xdqext/models";
    ::mkdir((std::string(instance) + "/xdqext").c_str(), 0700);
    ::mkdir(directory.c_str(), 0700);
    return directory;
}

class CreateChecks : public CreateDb {
protected:
    void SetUp() override {
        CreateDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(hosttest::admin(hosttest::compose(
            "CREATE DOMAIN {S}.\"long vargraphic\" AS text;"
            "CREATE FUNCTION {S}.fint(x varchar) RETURNS int LANGUAGE sql AS 'SELECT 1';"
            "CREATE FUNCTION {S}.flvg(x varchar) RETURNS {S}.\"long vargraphic\" LANGUAGE sql AS 'SELECT x';",
            pg_)));
    }

    struct Case {
        std::string name;
        Edit edit;
        Entry refusal;  // reason 1: accepted
        After after;
    };

    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto create = command<Create>(request(c.edit));
            TvxError error;
            const uint32_t result = create->checkIndex(error);
            if (c.refusal.reason == 1) {
                EXPECT_EQ(result, 0u) << describe(error);
            } else {
                EXPECT_EQ(result, 1u);
                Entry entry = entryOf(error);
                // function 0: set by the catalog under its own number
                if (c.refusal.function == 0) entry.function = 0;
                EXPECT_EQ(entry, c.refusal);
            }
            if (c.after) c.after(*create);
        }
    }
};

Entry accepted() { return Entry{}; }

TEST_F(CreateChecks, NamesColumnAndFunction) {
    const std::string s = schema_;
    check({
        {"no schemas: both the user's", [](TvxCommandInput& in) { in.ivIndexSchema = in.ivTableSchema = ""; },
         product(136, 634, 7, {"D", kUser, "DOCS"}),
         [](const Create& c) {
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
    check({{"omitted language unchecked", {}, accepted(), [](const Create& c) {
                EXPECT_EQ(c.ivLanguage, "xx_yy");
                EXPECT_TRUE(c.ivLockSchedulerFile);
            }}});
    run("DELETE FROM XDQEXT.TFORMATS WHERE SOURCENAME = 'TEXT'");
    check({{"the default format looked up", {}, product(147, 639, 1, {"TEXT"}), {}}});
}

TEST_F(CreateChecks, PathsAndTheModelFile) {
    const std::string models = modelDirectory();
    ASSERT_FALSE(models.empty());
    const auto model = [](const std::string& format, const std::string& file) -> Edit {
        return [format, file](TvxCommandInput& in) {
            in.ivFormat = format;
            in.ivModelName = "M";
            in.ivModelFile = file;
        };
    };
    check({
        {"a model with TEXT before its path", model("TEXT", "m/x"), product(148, 640, 11, {"TEXT"}), {}},
        {"plain model file name", model("HTML", "m.gpp"), accepted(), {}},
        {"inside the model directory", model("HTML", models + "/m.gpp"), accepted(), {}},
        {"outside", model("HTML", "/tmp/m.gpp"), product(312, 641, 1, {"/tmp/m.gpp"}), {}},
        {"out by ..", model("HTML", models + "/../x"), product(312, 641, 1, {models + "/../x"}), {}},
        {"relative with a folder", model("HTML", "m/x"), product(195, 1032, 21, {"m/x"}), {}},
        {"index directory", [](TvxCommandInput& in) { in.ivIndexDirectory = "/data/idx"; }, accepted(),
         [](const Create& c) { EXPECT_EQ(c.ivIndexDirectory, "/data/idx"); }},
        {"relative index directory",
         [](TvxCommandInput& in) { in.ivIndexDirectory = "data"; },
         product(195, 1032, 21, {"data"}),
         {}},
        {"work directory with ..",
         [](TvxCommandInput& in) { in.ivWorkDirectory = "/a/../b"; },
         product(195, 1032, 21, {"/a/../b"}),
         {}},
    });
    auto create = command<Create>(request());
    TvxError error;
    EXPECT_EQ(create->checkPath("", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 195);
    EXPECT_EQ(entryOf(error).probe, 21u);
}

TEST_F(CreateChecks, CacheRecreateAndCapture) {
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
             EXPECT_EQ(c.ivCacheDirectory, "");
             EXPECT_EQ(c.ivPercentageFree, 30);
         }},
        {"persistent by default", cache(-1, 0), accepted(),
         [](const Create& c) {
             EXPECT_EQ(c.ivPersistentCache, 1);
             EXPECT_EQ(c.ivCacheDirectory, c.ivIndexDirectory);  // both the defaults' folder
             EXPECT_FALSE(c.ivCacheDirectory.empty());
             EXPECT_EQ(c.ivUpdateMinimum, 1);
             EXPECT_EQ(c.ivCommitCount, 0);
             EXPECT_EQ(c.ivAutomaticReorganization, 1);
         }},
        {"recreate on update", cache(0, 1), accepted(),
         [](const Create& c) {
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
             EXPECT_EQ(c.ivCaptureSchema, "");
             EXPECT_FALSE(c.ivLockSchedulerFile);
             EXPECT_NE(c.ivIndexConfiguration, nullptr);
         }},
    });
}

}  // namespace
