// What the end-to-end update test runs as the instance owner, so that the
// index files are the owner's as the server's search functions need them:
//
//   create <schema> <identifier> <base>  the index on <schema>.DOCS (ID,
//        BODY) as the create command makes it: catalog rows, the event
//        table <schema>.EVT, the log with its triggers, the engine index
//        under <base>/idx and <base>/work
//   update <identifier>                  one update through the update
//        utilities; after the first success the update mode 1, as the
//        update command sets it
//   drop <identifier>                    the log, its triggers, the event
//        table and the catalog rows
//
// Prints "result <n> <error code>" and the error's inserts, and ends with 0
// when the command ran.
#include <cstdio>
#include <memory>
#include <string>

#include "tvxevtbl.h"
#include "tvxformats.h"
#include "tvxftidx.h"
#include "tvxixex.h"
#include "tvxlgtbl.h"
#include "tvxupdutl.h"

namespace {

constexpr const char* kAlias = "TVXDB";

int report(unsigned result, const TvxError& error) {
    const TvxErrorEntry& entry = error.currentEntry();
    std::printf("result %u %d", result, entry.errorCode);
    for (int32_t i = 0; i < entry.insertCount && i < TVX_ERROR_INSERTS; ++i)
        std::printf(" %.*s", static_cast<int>(entry.insertLengths[i]), entry.insertTexts[i]);
    std::printf("\n");
    return 0;
}

bool failed(const TvxError& error) {
    const int32_t kind = error.currentEntry().kind;
    return (kind & 1) == 0;
}

int create(TvxCLIConnection& connection, const std::string& schema, const std::string& identifier,
           const std::string& base) {
    TvxError error;
    TvxTextIndexExtendedInformation index(identifier, "USR", identifier, base + "/idx", base + "/work",
                                          schema, "EVT", schema, "EVV", "D(*)H(*)M(0)", schema, "DOCS",
                                          "BODY", 1208, "EN_US", 100000, true, "", connection, error);
    unsigned rc = failed(error) ? 1 : 0;
    if (rc == 0)
        rc = index.setIncrementalUpdate("XDQEXT", "L" + identifier, schema, "LV", "", "", "", "", "", error);
    if (rc == 0) rc = index.setNodeInfo({0}, error);
    // insertEntries checks the definition itself.
    if (rc == 0) rc = index.insertEntries(connection, error);
    if (rc == 0) rc = TvxEventTable::createTable(index, "", connection, error);
    if (rc == 0) {
        std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(index, 0, connection, error));
        rc = log == nullptr || failed(error) ? 1 : log->createTable("", error);
        if (rc == 0) rc = log->startTrackChanges(error);
    }
    if (rc == 0) rc = connection.commit(error);
    if (rc == 0) {
        TvxFormatTable formats(connection, error);
        TvxFullTextIndex driver(connection, index, formats, false, error);
        rc = failed(error) ? 1 : driver.engineCreateIndex(error);
    }
    return report(rc, error);
}

int update(TvxCLIConnection& connection, const std::string& identifier) {
    TvxError error;
    TvxTextIndexExtendedInformation index(identifier, connection, error);
    if (failed(error)) return report(1, error);
    const bool first = index.getUpdateMode() == 0;
    const unsigned result =
        TvxUpdateIndexUtilities::performUpdateOnSingleNode(connection, 1, 0, false, index, error);
    if (result == 0 && first && index.updateUpdateModeAndTime(1, connection, error) == 0)
        connection.commit(error);
    return report(result, error);
}

int drop(TvxCLIConnection& connection, const std::string& identifier) {
    TvxError error;
    TvxTextIndexExtendedInformation index(identifier, connection, error);
    if (failed(error)) return report(1, error);
    std::unique_ptr<TvxLogTable> log(
        TvxLogTable::newTvxLogTable(static_cast<const TvxTextIndexDefinition&>(index), connection, error));
    unsigned rc = log == nullptr ? 1 : log->dropTable(error);
    rc |= TvxEventTable::dropTable(index, connection, error);
    rc |= index.deleteEntries(connection, error);
    rc |= connection.commit(error);
    return report(rc, error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string command = argv[1];
    TvxError error;
    TvxCLIConnection connection(kAlias, "", "", error);
    if (failed(error)) return report(1, error);
    if (command == "create" && argc == 5) return create(connection, argv[2], argv[3], argv[4]);
    if (command == "update" && argc == 3) return update(connection, argv[2]);
    if (command == "drop" && argc == 3) return drop(connection, argv[2]);
    return 2;
}
