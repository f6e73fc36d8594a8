// The migration element: its fallbacks without a record, its forwarding to
// a record on the kit's database, and the walk along the chain.
#include <stdexcept>

#include "tests/servicetools/migration/core/migration_kit.h"
#include "tvxmigelem.h"

namespace migtest {
namespace {

// An element whose responsibility test the case decides: an answer, a
// failure it records first, or an exception. The operations that other
// classes build answer 1 here.
class TestElement : public TvxMigrationElement {
public:
    enum Test { NO, YES, FAILS, THROWS };

    TestElement(TvxMigrationRecord* record, Test test, TvxMigrationElement* successor = nullptr)
        : TvxMigrationElement(record, successor), test_(test) {}
    void setSuccessor(TvxMigrationElement* successor) { ivSuccessor = successor; }
    int asked = 0;

    bool isResponsible() override {
        ++asked;
        if (test_ == FAILS) setStatus(7);
        if (test_ == THROWS) throw std::runtime_error("test");
        return test_ == YES;
    }
    uint32_t migrate() override { return 1; }
    uint32_t prepareMigration(TvxError&) override { return 1; }
    uint32_t beginMigration(std::string*, TvxError*) override { return 1; }
    uint32_t startInstance(std::string*, TvxError*) override { return 1; }
    uint32_t stopInstance(std::string*, TvxError*) override { return 1; }
    uint32_t runCommand(const std::string*, std::string*, TvxError*) override { return 1; }
    uint32_t recreateFunctionsAndViews(std::string*, TvxError*) override { return 1; }
    uint32_t dropSchemaFunctions(std::string*, TvxError*) override { return 1; }
    uint32_t dropSpecificFunction(const std::string*, const std::string*, TvxError*) override { return 1; }
    uint32_t alterColumnType(const std::string*, const std::string*, const std::string*, const std::string*,
                             std::string*, TvxError*) override {
        return 1;
    }
    uint32_t addColumn(const std::string*, const std::string*, const std::string*, const std::string*,
                       std::string*, TvxError*) override {
        return 1;
    }
    uint32_t writeInstalledVersion(std::string*, TvxError*) override { return 1; }
    uint32_t readInstalledVersion(std::string&, TvxError&) override { return 1; }

private:
    Test test_;
};

using ElementTest = MigrationDb;

TEST_F(ElementTest, WithoutARecordEveryAccessorAnswersItsFallbackAndTheWalkReports103) {
    TestElement element(nullptr, TestElement::YES);
    EXPECT_EQ(element.getRecord(), nullptr);
    EXPECT_EQ(element.getSuccessor(), nullptr);
    EXPECT_EQ(&element.getDatabaseName(), &cvEmptyText());
    EXPECT_EQ(element.getStatus(), 1u);
    EXPECT_EQ(&element.getError(), &cvDefaultError());
    EXPECT_EQ(&element.getMessage(), &cvEmptyText());
    EXPECT_EQ(&element.getLogFileName(), &cvEmptyText());
    EXPECT_EQ(element.getConnection(), nullptr);
    TvxError error;
    EXPECT_EQ(element.writeLog("text", error), 1u);
    testing::internal::CaptureStdout();
    element.printMessage("text");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    element.setStatus(0);
    element.setMessage(std::string("text"));
    element.setMessage(&error);
    element.appendMessage("text");
    element.setError(error);
    EXPECT_EQ(element.getStatus(), 1u);
    EXPECT_TRUE(utiltest::holdsNoError(cvDefaultError()));
    EXPECT_EQ(element.getLabel(), "KQV V9.7.0");
    EXPECT_EQ(element.getTargetLabel(), "KQV V9.7.0");
    EXPECT_EQ(element.getPredecessorLabel(), "Korvane V7.2.0");
    EXPECT_EQ(element.getSchema(), "XDQEXT");
    EXPECT_EQ(element.getProductSchema(), "XDQEXT");
    EXPECT_EQ(element.getNewline(), "\n");
    EXPECT_EQ(element.getStartBanner(), cvStartBanner());
    EXPECT_EQ(element.getEndBanner(), cvEndBanner());

    EXPECT_EQ(element.findResponsible(), nullptr);
    EXPECT_EQ(element.asked, 0);
    const std::string diag = diagLog();
    EXPECT_NE(diag.find("function 0x1B000430, probe 55"), std::string::npos) << diag;
    EXPECT_NE(diag.find("TVX0103E"), std::string::npos) << diag;
}

TEST_F(ElementTest, TheAccessorsForwardToTheRecord) {
    TvxMigrationRecord record("TVXDB");
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    TestElement element(&record, TestElement::NO);
    EXPECT_EQ(element.getRecord(), &record);
    EXPECT_EQ(&element.getDatabaseName(), &record.getDatabaseName());
    EXPECT_EQ(&element.getError(), &record.getError());
    EXPECT_EQ(element.getConnection(), &record.getConnection());
    EXPECT_EQ(element.getLogFileName(), logFile());
    element.setMessage(std::string("first"));
    element.appendMessage("second");
    EXPECT_EQ(record.getMessage(), "first\nsecond");
    EXPECT_EQ(element.composeMessage(936, &element.getDatabaseName(), nullptr, nullptr),
              "TVX0936I The database \"TVXDB\" was migrated.");
    TvxError error;
    error.setTvxError(112, 0x1B000414, 7);
    error.addMsgParameter("f");
    element.setError(error);
    element.setMessage(&element.getError());
    EXPECT_EQ(failureOf(record.getError()), (Failure{112, {"f"}}));
    EXPECT_EQ(record.getMessage(), errorText(error));
    std::string text;
    EXPECT_EQ(element.getMessage(error, text), errorText(error));
    EXPECT_EQ(element.writeLog("from the element", error), 0u);
    element.setStatus(4);
    EXPECT_EQ(record.getStatus(), 4u);
    EXPECT_EQ(entriesOf(readFile(logFile())),
              (std::vector<std::string>{firstEntry("TVXDB"), "from the element"}));
}

TEST_F(ElementTest, TheWalkAnswersTheFirstResponsibleElementAndStopsAtAFailure) {
    TvxMigrationRecord record("TVXDB");
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    {
        TestElement last(&record, TestElement::YES);
        TestElement first(&record, TestElement::NO, &last);
        EXPECT_EQ(first.findResponsible(), &last);
        EXPECT_EQ(first.asked, 1);
    }
    {
        // Not responsible, nobody after it.
        TestElement only(&record, TestElement::NO);
        EXPECT_EQ(only.findResponsible(), nullptr);
    }
    {
        // Its own successor: asked once, never recursing.
        for (TestElement::Test test : {TestElement::YES, TestElement::NO}) {
            TestElement self(&record, test);
            self.setSuccessor(&self);
            EXPECT_EQ(self.findResponsible(), test == TestElement::YES ? &self : nullptr);
            EXPECT_EQ(self.asked, 1);
        }
    }
    {
        // A test that records a failure ends the walk; later ones are not asked.
        TestElement last(&record, TestElement::YES);
        TestElement first(&record, TestElement::FAILS, &last);
        EXPECT_EQ(first.findResponsible(), nullptr);
        EXPECT_EQ(last.asked, 0);
        EXPECT_EQ(record.getStatus(), 7u);
    }
    {
        // A non-zero status answers null before any test.
        TestElement element(&record, TestElement::YES);
        EXPECT_EQ(element.findResponsible(), nullptr);
        EXPECT_EQ(element.asked, 0);
    }
}

TEST_F(ElementTest, AnExceptionInTheTestIsStatus1With103Reason11AndItsText) {
    TvxMigrationRecord record("TVXDB");
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    TestElement last(&record, TestElement::YES);
    TestElement first(&record, TestElement::THROWS, &last);
    EXPECT_EQ(first.findResponsible(), nullptr);
    EXPECT_EQ(last.asked, 0);
    EXPECT_EQ(record.getStatus(), 1u);
    EXPECT_EQ(failureOf(record.getError()), (Failure{103, {"1072", "11"}}));
    EXPECT_EQ(record.getMessage(), errorText(record.getError()));
    EXPECT_NE(record.getMessage().find("TVX0103E"), std::string::npos);
}

}  // namespace
}  // namespace migtest
