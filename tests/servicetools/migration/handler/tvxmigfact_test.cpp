// The factory of the build's version steps: the steps it makes, in the
// handler's order, each with the record and successor it is given, and a
// run of the handler over them.
#include <memory>
#include <string>
#include <vector>

#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/servicetools/migration/migration_install.h"
#include "tvxmig950.h"
#include "tvxmigfact.h"
#include "tvxmighand.h"

namespace migtest {
namespace {

using utiltest::describe;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;

TEST(VersionStepFactory, MakesTheBuildsStepsInTheHandlersOrder) {
    EXPECT_EQ(tvxMigrationStepFactory, &tvxMigrationVersionSteps);
    TvxMigrationVersion950 successor(nullptr, nullptr);
    Lines labels;
    for (const TvxMigrationStepMaker make : tvxMigrationVersionSteps()) {
        const std::unique_ptr<TvxMigrationElement> step(make(nullptr, &successor));
        EXPECT_EQ(step->getRecord(), nullptr);
        EXPECT_EQ(step->getSuccessor(), &successor);
        labels.push_back(step->getLabel());
    }
    EXPECT_EQ(labels,
              (Lines{"KQV V8.1.0", "KQV V8.2", "KQV V8.2.2", "KQV V8.2.7", "KQV V9.1.0", "KQV V9.5.0"}));
}

using FactoryRunTest = MigrationInstall;

// A label that no step of the build claims reaches the no-action element
// after each step has read it.
TEST_F(FactoryRunTest, ALabelNoStepClaimsGoesToTheNoActionElement) {
    version("KQV V8.2.5");
    TvxMigrationRecord record(hosttest::kAlias);
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    TvxMigrationHandler handler(&record);
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    EXPECT_EQ(handler.migrate(), 0u);
    EXPECT_EQ(record.getMessage(), TvxMigrationMessage(921, nullptr, nullptr, nullptr).getText());
    EXPECT_TRUE(holdsNoError(record.getError())) << describe(record.getError());
    int labelReads = 0;
    for (const std::string& text : Prepared::texts)
        labelReads += text.find("SELECT \"VALUE\" FROM \"XDQEXT\".\"TDBDEFAULTS\"") == 0 ? 1 : 0;
    EXPECT_EQ(labelReads, static_cast<int>(tvxMigrationVersionSteps().size()));
    EXPECT_EQ(installedVersion(), "KQV V8.2.5");
}

}  // namespace
}  // namespace migtest
