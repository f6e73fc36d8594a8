// The 8.2.2, 8.2.7 and 8.2 steps on the catalog of the kit's database: their
// responsibility (each its own label only, the 8.1 step's too), one statement sequence for 8.2.2
// and 8.2.7 with every function made again, a function a user's view stands
// on kept through it and altered after it, the foreign key replaced by the
// delete trigger with what is done already passed over, and a refused
// trigger that undoes the whole migration.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/servicetools/migration/steps/step_kit.h"
#include "tvxmig810.h"
#include "tvxmig820.h"
#include "tvxmig822.h"
#include "tvxmig827.h"

namespace steptest {
namespace {

const std::string kDropForeignKey = "ALTER TABLE \"XDQEXT\".\"TTEXTCOLUMNS\" DROP FOREIGN KEY TEXTCOLUMNSIX0";

std::string sqlState(const TvxError& error) { return reinterpret_cast<const char*>(error.XDQCLISQLState()); }

std::string dropped(const std::string& name) {
    const std::string schema = "XDQEXT";
    return TvxMigrationMessage(931, &schema, &name, nullptr).getText();
}

int containing(const Names& entries, const std::string& part) {
    int n = 0;
    for (const std::string& entry : entries) n += entry.find(part) != std::string::npos ? 1 : 0;
    return n;
}

class Step82Test : public RecordingStepDb {
protected:
    // A database of release 8.2.x at `label`: two text indexes, TVXU1 fenced,
    // three "LANGUAGE" rows.
    void release82x(const char* label) {
        release82Catalog();
        insertIndex("IX000001", "S", "ONE");
        insertIndex("IX000002", "S", "TWO");
        version(label);
        threeLanguageRows();
        run("ALTER SPECIFIC FUNCTION XDQEXT.TVXU1 FENCED");
    }
    // The catalog and routines made again, as each test starts.
    void remake() {
        remakeCatalog();
        remakeRoutines();
    }
    void expectMigrated(TvxMigrationRecord& record) {
        EXPECT_EQ(record.getStatus(), 0u) << record.getMessage();
        EXPECT_EQ(record.getMessage(), migtest::messageText(936, hosttest::kAlias));
        EXPECT_EQ(versionRows(), Names{"KQV V9.7.0"});
        EXPECT_EQ(functionNames(*conn_), (Names{"TFORMATS 128", "TTEXTCOLUMNS 128"}));
        EXPECT_EQ(auxLogColumns(*conn_), 5);
        EXPECT_EQ(views(*conn_),
                  (Names{"INDEXCONFIGURATION", "TEXTCOLUMNS", "TEXTINDEXES", "TEXTINDEXFORMATS"}));
        EXPECT_EQ(attributes(*conn_), attributesBut({}));
    }
};

TEST_F(Step82Test, EachStepClaimsItsOwnLabelOnly) {
    std::unique_ptr<TvxMigrationRecord> record;
    const std::function<TvxMigrationElement*()> makers[] = {
        [&] { return new TvxMigrationVersion822(record.get(), nullptr); },
        [&] { return new TvxMigrationVersion827(record.get(), nullptr); },
        [&] { return new TvxMigrationVersion820(record.get(), nullptr); },
        [&] { return new TvxMigrationVersion810(record.get(), nullptr); },
    };
    const char* const own[] = {"KQV V8.2.2", "KQV V8.2.7", "KQV V8.2", "KQV V8.1.0"};
    const char* const labels[] = {"KQV V8.2.2", "KQV V8.2.7", "KQV V8.2",   "KQV V8.2.0", "kqv v8.2.2",
                                  "KQV V8.2 ",  "KQV V9.1.0", "KQV V8.1.0", "KQV V8.1",   "kqv v8.1.0"};
    for (const char* label : labels) {
        version(label);
        for (size_t n = 0; n < std::size(makers); ++n) {
            SCOPED_TRACE(std::string(label) + " to the step of " + own[n]);
            record = std::make_unique<TvxMigrationRecord>(hosttest::kAlias);
            ASSERT_EQ(record->getStatus(), 0u) << record->getMessage();
            const std::unique_ptr<TvxMigrationElement> step(makers[n]());
            EXPECT_EQ(step->getLabel(), own[n]);
            EXPECT_EQ(step->isResponsible(), std::string(label) == own[n]);
            EXPECT_EQ(record->getStatus(), 0u) << record->getMessage();
        }
    }
}

// 8.2.2 and 8.2.7 send the same statements; only message 923 tells them
// apart. Every function is dropped and made again although none is
// missing, where the 9.5 step's repair would only alter TVXU1.
TEST_F(Step82Test, The822And827StepsMigrateWithTheSameStatements) {
    std::map<std::string, Names> sent;
    for (const char* label : {"KQV V8.2.2", "KQV V8.2.7"}) {
        SCOPED_TRACE(label);
        remake();
        release82x(label);
        const std::map<std::string, std::string> before = functionTimes(*conn_);
        ASSERT_EQ(before.size(), 16u);
        std::filesystem::remove(logFile());
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        std::unique_ptr<TvxMigrationVersion822> step;
        if (std::string(label) == "KQV V8.2.2")
            step = std::make_unique<Stopped<TvxMigrationVersion822>>(&record, nullptr);
        else
            step = std::make_unique<Stopped<TvxMigrationVersion827>>(&record, nullptr);
        ASSERT_TRUE(step->isResponsible());
        FailingTurn::texts.clear();
        EXPECT_EQ(step->migrate(), 0u) << record.getMessage();
        sent[label] = FailingTurn::texts;
        expectMigrated(record);

        EXPECT_EQ(FailingTurn::count("DROP SPECIFIC FUNCTION"), 16);
        EXPECT_EQ(FailingTurn::count("ALTER SPECIFIC FUNCTION"), 0);
        const std::map<std::string, std::string> after = functionTimes(*conn_);
        ASSERT_EQ(after.size(), 16u);
        for (const auto& [name, time] : before) EXPECT_GT(after.at(name), time) << name;
        const Names entries = logged();
        ASSERT_FALSE(entries.empty());
        const std::string from = label;
        EXPECT_EQ(entries[0], TvxMigrationMessage(923, &from, &cvTargetLabel(), nullptr).getText());
        // Newest first: the script's last function is dropped first.
        EXPECT_EQ(containing(entries, "TVX0931I"), 16) << testing::PrintToString(entries);
        EXPECT_EQ(entries[entries.size() - 16], dropped("TVX4D2"));
        EXPECT_EQ(entries.back(), dropped("TVX1A1"));
    }
    EXPECT_EQ(sent["KQV V8.2.2"], sent["KQV V8.2.7"]);
    EXPECT_GT(sent["KQV V8.2.2"].size(), 40u);
}

// TVXU5 under a user's view, and fenced: its drop is refused, the refusal
// logged just before its 931, the next function (TVXU4) dropped and made
// again, and TVXU5, kept with its old creation time, altered afterwards.
TEST_F(Step82Test, AFunctionAUsersViewStandsOnIsKeptAndAlteredAfterTheReCreation) {
    release82x("KQV V8.2.2");
    run("ALTER SPECIFIC FUNCTION XDQEXT.TVXU5 FENCED");
    userViewOverKeyUnpacker();
    const std::map<std::string, std::string> before = functionTimes(*conn_);
    TvxMigrationRecord record(hosttest::kAlias);
    Stopped<TvxMigrationVersion822> step(&record, nullptr);
    ASSERT_TRUE(step.isResponsible());
    FailingTurn::texts.clear();
    EXPECT_EQ(step.migrate(), 0u) << record.getMessage();
    expectMigrated(record);
    EXPECT_EQ(FailingTurn::starting("ALTER SPECIFIC"),
              Names{"ALTER SPECIFIC FUNCTION \"XDQEXT\".\"TVXU5\" NOT FENCED THREADSAFE"});
    const std::map<std::string, std::string> after = functionTimes(*conn_);
    EXPECT_EQ(after.at("TVXU5"), before.at("TVXU5"));
    EXPECT_GT(after.at("TVXU4"), before.at("TVXU4"));
    const Names entries = logged();
    EXPECT_EQ(containing(entries, "42893"), 1) << testing::PrintToString(entries);
    EXPECT_EQ(containing(entries, "TVX0931I"), 16) << testing::PrintToString(entries);
    const auto kept = std::find(entries.begin(), entries.end(), dropped("TVXU5"));
    ASSERT_TRUE(kept != entries.begin() && kept + 1 != entries.end()) << testing::PrintToString(entries);
    EXPECT_NE((kept - 1)->find("42893"), std::string::npos) << *(kept - 1);
    EXPECT_EQ(*(kept + 1), dropped("TVXU4"));
    EXPECT_EQ(column(*conn_, sqlIn("SELECT COUNT(*) FROM {S}.UNPACKED")), Names{"0"});
    run("DROP VIEW {S}.UNPACKED");
}

// The foreign key's drop and the trigger's creation: done, done already
// (logged, the error reset, the host's message as the text), and refused
// otherwise (passed on, nothing logged).
TEST_F(Step82Test, TheForeignKeyIsReplacedByTheTriggerWithWhatIsThereAlreadyPassedOver) {
    TvxMigrationRecord record(hosttest::kAlias);
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    TvxMigrationVersion820 step(&record, nullptr);
    using Operation = uint32_t (TvxMigrationVersion820::*)(std::string*, TvxError*);
    const Operation drop = &TvxMigrationVersion820::dropTextColumnsForeignKey,
                    create = &TvxMigrationVersion820::createTextColumnsDeleteTrigger;
    struct Case {
        const char* what;
        bool foreignKey, trigger;  // before
        Operation operation;
        std::string marker, from, to;  // a text the host then refuses
        bool fails;
        const char* state;  // of the failure logged or passed on; "" for none
        Names link;         // after the unit of work
    };
    const std::vector<Case> cases = {
        {"the key dropped", true, false, drop, "", "", "", false, "", {}},
        {"the key gone already", false, false, drop, "", "", "", false, "42704", {}},
        {"the key's drop refused",
         true,
         false,
         drop,
         "DROP FOREIGN",
         "DROP FOREIGN KEY",
         "DROP FOREIGN",
         true,
         "42601",
         {"textcolumnsix0"}},
        {"the trigger made", false, false, create, "", "", "", false, "", {"ttcfkeydel"}},
        {"the trigger there already", false, true, create, "", "", "", false, "42710", {"ttcfkeydel"}},
        // 42704 is the key's to pass over, not the trigger's.
        {"the trigger refused",
         false,
         false,
         create,
         "CREATE TRIGGER",
         "\"TTEXTINDEXES\" REFERENCING",
         "\"NOSUCHTABLE\" REFERENCING",
         true,
         "42704",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remakeCatalog();
        linkTextColumns(c.foreignKey, c.trigger);
        Names before;
        if (c.foreignKey) before.push_back("textcolumnsix0");
        if (c.trigger) before.push_back("ttcfkeydel");
        ASSERT_EQ(textColumnsLink(), before);
        const size_t seen = logged().size();
        FailingTurn::arm(c.marker, 1, c.from, c.to);
        TvxError error;
        std::string text = "unset";
        EXPECT_EQ((step.*c.operation)(&text, &error) != 0, c.fails) << describe(error);
        Names entries = logged();
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(seen));
        if (c.fails) {
            EXPECT_EQ(sqlState(error), c.state) << describe(error);
            EXPECT_EQ(text, errorText(error));
            EXPECT_EQ(entries, Names{});
        } else if (*c.state != '\0') {
            EXPECT_TRUE(holdsNoError(error)) << describe(error);
            ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(entries);
            EXPECT_NE(entries[0].find(c.state), std::string::npos) << entries[0];
            EXPECT_EQ(text, entries[0]);
        } else {
            EXPECT_TRUE(holdsNoError(error)) << describe(error);
            EXPECT_EQ(text, errorText(error));
            EXPECT_EQ(entries, Names{});
        }
        // Nothing committed; what the unit of work holds shows once the
        // test commits it.
        EXPECT_EQ(textColumnsLink(), before);
        TvxError scratch;
        ASSERT_EQ(record.getConnection().commit(scratch), 0u) << describe(scratch);
        EXPECT_EQ(textColumnsLink(), c.link);
    }

    // Without its arguments, a record or a connection nothing runs.
    TvxMigrationVersion820 alone(nullptr, nullptr);
    FailingTurn::arm("", 0, "", "");
    TvxError error;
    std::string text = "unset";
    for (const Operation operation : {drop, create}) {
        EXPECT_EQ((step.*operation)(nullptr, &error), 1u);
        EXPECT_EQ((step.*operation)(&text, nullptr), 1u);
        EXPECT_EQ((alone.*operation)(&text, &error), 1u);
    }
    EXPECT_EQ(FailingTurn::texts, Names{});
    EXPECT_EQ(text, "unset");
    EXPECT_TRUE(holdsNoError(error));
}

// The trigger refused with an SQLSTATE it does not pass over, after the key
// was dropped: nothing after it is sent, everything is undone, the label
// stays and the record holds the failure.
TEST_F(Step82Test, AnEightTwoMigrationWhoseTriggerIsRefusedChangesNothing) {
    release82x("KQV V8.2");
    linkTextColumns(true, false);
    TvxMigrationRecord record(hosttest::kAlias);
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    Stopped<TvxMigrationVersion820> step(&record, nullptr);
    ASSERT_TRUE(step.isResponsible());
    FailingTurn::arm("CREATE TRIGGER", 1, "\"TTEXTINDEXES\" REFERENCING", "\"NOSUCHTABLE\" REFERENCING");
    EXPECT_EQ(step.migrate(), 1u);
    EXPECT_EQ(record.getStatus(), 1u);
    EXPECT_NE(record.getMessage().find("SQLSTATE \"42704\""), std::string::npos) << record.getMessage();
    EXPECT_EQ(record.getMessage(), errorText(record.getError()));
    EXPECT_EQ(FailingTurn::count(kDropForeignKey), 1);
    for (const char* later : {"SET DATA TYPE", "ADD COLUMN", "DROP SPECIFIC", "SET \"VALUE\""})
        EXPECT_EQ(FailingTurn::count(later), 0) << later;
    EXPECT_EQ(versionRows(), Names{"KQV V8.2"});
    EXPECT_EQ(textColumnsLink(), Names{"textcolumnsix0"});
    EXPECT_EQ(functionNames(*conn_), (Names{"TFORMATS 18", "TTEXTCOLUMNS 18"}));
    EXPECT_EQ(auxLogColumns(*conn_), 0);
}

// An exception in an action of a migrate: 103 reason 11 with that
// migrate's function number.
TEST_F(Step82Test, AnExceptionInAMigrateIsRecordedWithItsFunctionNumber) {
    struct Throwing822 : Stopped<TvxMigrationVersion822> {
        using Stopped::Stopped;
        uint32_t widenFunctionNameColumns(std::string*, TvxError*) override {
            throw std::runtime_error("822");
        }
    };
    struct Throwing820 : Stopped<TvxMigrationVersion820> {
        using Stopped::Stopped;
        uint32_t dropTextColumnsForeignKey(std::string*, TvxError*) override {
            throw std::runtime_error("820");
        }
    };
    struct Throwing810 : Stopped<TvxMigrationVersion810> {
        using Stopped::Stopped;
        uint32_t recreateAdministrationProcedure(std::string*, TvxError*) override {
            throw std::runtime_error("810");
        }
    };
    const struct {
        const char* label;
        std::function<TvxMigrationElement*(TvxMigrationRecord*)> make;
        uint32_t functionNumber;
    } cases[] = {
        {"KQV V8.2.2", [](TvxMigrationRecord* r) { return new Throwing822(r, nullptr); }, 0x470},
        {"KQV V8.2", [](TvxMigrationRecord* r) { return new Throwing820(r, nullptr); }, 0x472},
        {"KQV V8.1.0", [](TvxMigrationRecord* r) { return new Throwing810(r, nullptr); }, 0x475},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        version(c.label);
        TvxMigrationRecord record(hosttest::kAlias);
        const std::unique_ptr<TvxMigrationElement> step(c.make(&record));
        EXPECT_EQ(step->migrate(), 1u);
        EXPECT_EQ(record.getStatus(), 1u);
        EXPECT_EQ(failureOf(record.getError()), step103(c.functionNumber, 11));
    }
}

}  // namespace
}  // namespace steptest
