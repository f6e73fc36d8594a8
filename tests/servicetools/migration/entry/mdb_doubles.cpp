// xdqextmdb with the test-double version steps (step_doubles.h) in the
// handler's factory, scripted by the environment:
//   TVX_MIGTEST_NOTES    the file the doubles note their lives in
//   TVX_MIGTEST_STEPS    "none": the factory has no candidate
//   TVX_MIGTEST_WORK     set: the 9.5 double has work left at the target label
//   TVX_MIGTEST_FAIL     set: the retained double fails after its changes
//   TVX_MIGTEST_QUERY    "fail": the enablement query names a missing column
//   TVX_MIGTEST_CONNECT  "throw": connecting throws, out of the driver
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "host/hostcli_entry.h"
#include "tests/servicetools/migration/handler/step_doubles.h"
#include "tvxmigmain.h"

namespace {

using namespace host::cli;

const TvxMigrationStepList& noSteps() {
    static const TvxMigrationStepList none;
    return none;
}

bool is(const char* name, const char* value) {
    const char* set = std::getenv(name);
    return set != nullptr && (value == nullptr || std::string(set) == value);
}

SQLRETURN failingQuery(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER) {
    std::string changed(reinterpret_cast<const char*>(text));
    const std::string schemas = "IN ('XDQEXT', 'SYSTARQTS')";
    const size_t at = changed.find(schemas);
    if (at != std::string::npos) changed.insert(at + schemas.size(), " AND NOSUCH = 1");
    return implementations().SQLPrepare(statement, reinterpret_cast<SQLCHAR*>(changed.data()), SQL_NTS);
}

SQLRETURN throwingConnect(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    throw std::runtime_error("connect");
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* notes = std::getenv("TVX_MIGTEST_NOTES")) migtest::stepScript.notes = notes;
    migtest::stepScript.workLeft = is("TVX_MIGTEST_WORK", nullptr);
    migtest::stepScript.failAfterChanges = is("TVX_MIGTEST_FAIL", nullptr);
    tvxMigrationStepFactory = is("TVX_MIGTEST_STEPS", "none") ? &noSteps : &migtest::stepDoubles;
    if (is("TVX_MIGTEST_QUERY", "fail")) host::cli::entryPoints().SQLPrepare = &failingQuery;
    if (is("TVX_MIGTEST_CONNECT", "throw")) host::cli::entryPoints().SQLConnect = &throwingConnect;
    return tvxMigrationMain(argc, argv);
}
