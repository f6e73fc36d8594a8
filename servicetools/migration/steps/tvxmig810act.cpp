// The catalog actions of the 8.1 step: the administration procedure, the
// column LOCALCONTROLSCHEMA, the old constraints of the defaults and
// formats tables, the catalog tables' script, and the pass over every text
// index with the removal of its persistent cache's files. Only the index
// pass commits or rolls back.
#include <list>

#include "tvxcache.h"
#include "tvxcli.h"
#include "tvxixdef.h"
#include "tvxmig810.h"
#include "tvxmigalt.h"
#include "tvxmigdflt.h"
#include "tvxmigfail.h"
#include "tvxmigfmt.h"
#include "tvxmigidx.h"
#include "tvxmigmsg.h"
#include "tvxmigstep.h"
#include "tvxtrans.h"
#include "tvxutil.h"

namespace {

using namespace tvxmigstep;

// The texts built below depend on the order of these numbers' use: 931 stands before 930 in the
// procedure's text, 926 takes the count of indexes, 934 the schema and name of one index.
constexpr uint32_t kProcedureCreated = 930;
constexpr uint32_t kRoutineDropped = 931;
constexpr uint32_t kIndexesCounted = 926;
constexpr uint32_t kIndexRenewed = 934;

}  // namespace

// Works on a local text and assigns the caller's only at the end, so the early return with 1
// leaves it untouched. Drop and creation stay in the caller's unit of work, and a drop whose
// creation fails is undone only by the caller's rollback.
uint32_t TvxMigrationVersion810::recreateAdministrationProcedure(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kRecreateAdministrationProcedure), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    TvxCLIConnection& connection = *getConnection();
    std::string local = getEmptyText();
    // The drop has to come first, because the creation would meet the old procedure under the same
    // name. Its result decides whether the creation runs at all.
    rc = TvxStoredProcedure::dropProcedure(connection, *error);
    // A database that lost its procedure gets it again.
    if (rc != 0 && tolerate(*this, *error, {"42704"}, {-204}, local)) rc = 0;
    if (rc == 0) rc = TvxStoredProcedure::createProcedure(connection, *error);
    if (rc == 0) {
        const std::string& schema = TvxStoredProcedure::cvProcedureSchema;
        const std::string& name = TvxStoredProcedure::cvProcedureName;
        // Replaces whatever a passed-over drop left in the local text: after a drop that failed
        // with -204 and a creation that succeeded, the caller gets messages 931 and 930, not the
        // drop's failure.
        local = composeMessage(kRoutineDropped, &schema, &name, nullptr) + getNewline() +
                composeMessage(kProcedureCreated, &schema, &name, nullptr);
    } else {
        getMessage(*error, local);
    }
    *text = local;
    return rc;
}

uint32_t TvxMigrationVersion810::addLocalControlSchemaColumn(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kAddLocalControlSchemaColumn), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    std::string local = getEmptyText();
    // The two callbacks are separate because each statement has its own harmless failure: 42711 or
    // -612 for a column already there, 42704 or -204 for a constraint already gone. Both write
    // into the same local text.
    rc = TvxCatalogAlteration::executeAddLocalControlSchema(
        *getConnection(), *error,
        [&](TvxError& failed) { return tolerate(*this, failed, {"42711"}, {-612}, local); },
        [&](TvxError& failed) { return tolerate(*this, failed, {"42704"}, {-204}, local); });
    // A failure's own message, not that of a state passed over before it.
    if (local.empty() || rc != 0) getMessage(*error, local);
    *text = local;
    return rc;
}

uint32_t TvxMigrationVersion810::dropDefaultsUniqueConstraint(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kDropDefaultsUniqueConstraint), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    std::string local = getEmptyText();
    rc = TvxMigrationDefaults950::removeUniqueConstraint(*getConnection(), *error);
    // The list of SQLSTATEs is empty, so only the code -204 is passed over here.
    if (rc != 0 && tolerate(*this, *error, {}, {-204}, local)) rc = 0;
    // One statement runs, so an empty local text is test enough: it is filled when the drop's
    // failure was passed over, and otherwise the error object has the message.
    if (local.empty()) getMessage(*error, local);
    *text = local;
    return rc;
}

uint32_t TvxMigrationVersion810::alterFormatsTable(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kAlterFormatsTable), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    std::string local = getEmptyText();
    // The callback is asked about a failing drop, so a constraint that is already gone does not
    // keep the other one from being dropped.
    rc = tvxmigfmt::dropFormatsConstraints(*getConnection(), *error, [&](TvxError& failed) {
        return tolerate(*this, failed, {"42704"}, {-204}, local);
    });
    // The column is altered only once both constraints are out of the way. The local text is
    // handed to alterColumnType as its own, so only a failed drop has to fetch the message here.
    if (rc == 0)
        rc = alterColumnType(&tvxmigfmt::formatsSchema(), &tvxmigfmt::formatsTable(),
                             &tvxmigfmt::functionNameColumn(), &tvxmigfmt::functionNameType(), &local, error);
    else
        getMessage(*error, local);
    *text = local;
    return rc;
}

uint32_t TvxMigrationVersion810::createCatalogTables(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kCreateCatalogTables), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    std::string local = getEmptyText();
    std::string installation = getEmptyText();
    // The script's path is built from the installation path, so a failed look-up skips the script
    // and its error supplies the text.
    rc = TvxUtilities::getDBMInstallationPath(installation, *error);
    if (rc == 0)
        rc = TvxUtilities::executeDDL(installation + catalogTableScript(), false, *getConnection(), *error);
    getMessage(*error, local);
    *text = local;
    return rc;
}

// Each index is its own unit of work. The caller must have committed its earlier changes before
// this call, since the first commit or rollback here would take them along.
uint32_t TvxMigrationVersion810::updateIndexInformation(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kUpdateIndexInformation), rc);
    if (text == nullptr || error == nullptr || !connected(*this)) return rc;
    TvxCLIConnection& connection = *getConnection();
    std::string local = getEmptyText();
    std::list<std::string> identifiers;
    uint32_t count = 0;
    rc = TvxTextIndexDefinition::getIndexIdentifierList(identifiers, count, connection, *error);
    if (rc != 0) {
        getMessage(*error, local);
        logQuietly(*this, local);
        *text = local;
        return rc;
    }
    const std::string counted = stringOfNumber(count);
    // Composed before the loop but handed out only after it, as the text of a pass without
    // failure. With no index at all the loop does nothing and the text is message 926 with 0.
    const std::string renewed = composeMessage(kIndexesCounted, &counted, nullptr, nullptr);
    logQuietly(*this, renewed);
    // With three indexes and a failure in the second, the first stays committed, the second is
    // rolled back and the third is never read. The log then holds 926, 934 for the first, and the
    // failure twice.
    for (const std::string& identifier : identifiers) {
        // Also stops the pass when the cache files of the index before could not be removed.
        if (rc != 0) break;
        TvxMigrationIndexInformation information(identifier, connection, *error);
        // A constructor has no return code, so a failed read shows only in the error object and is
        // turned into rc here, before any row is rewritten.
        if (holdsError(*error)) {
            rc = 1;
            error->trace(false);
        } else {
            rc = information.updateEntries(connection, *error);
        }
        // The caller's text serves as a work area during the loop; each way out below assigns it
        // anew.
        if (rc == 0) rc = restartTrackChanges(&information, text, error);
        // A failed commit is not rolled back.
        if (rc == 0) {
            // Also ends the exclusive lock restartTrackChanges may have taken, so a base table is
            // not held while the following indexes are worked on.
            rc = connection.commit(*error);
        } else {
            // The rollback gets an error object of its own so that the failure that caused it is
            // still in the caller's when its message is fetched below.
            TvxError scratch;
            connection.rollback(scratch);
        }
        std::string line = getEmptyText();
        if (rc == 0) {
            const std::string schema = information.getIndexSchema(), name = information.getIndexName();
            line = composeMessage(kIndexRenewed, &schema, &name, nullptr);
        } else {
            getMessage(*error, line);
        }
        logQuietly(*this, line);
        // After the commit: a failure here leaves the index's rows renewed.
        if (rc == 0 && information.hasPersistentCache()) rc = removeCacheFiles(&information, text, error);
    }
    if (rc == 0 && !renewed.empty()) {
        *text = renewed;
        return rc;
    }
    // Reached after a failure. One from the cache files' removal is logged here for the first
    // time, after message 934 for the same index.
    getMessage(*error, local);
    logQuietly(*this, local);
    *text = local;
    return rc;
}

// Deleted files do not come back with a rollback, which is why the index pass calls this only
// after the index's commit.
uint32_t TvxMigrationVersion810::removeCacheFiles(const TvxMigrationIndexInformation* information,
                                                  std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kRemoveCacheFiles), rc);
    if (information == nullptr || text == nullptr || error == nullptr || !connected(*this)) return rc;
    rc = 0;
    if (information->hasPersistentCache()) {
        TvxCLIConnection& connection = *getConnection();
        const TvxIndexCacheDefinition cache = information->cacheDefinition();
        // Each partition of the index keeps its own persistent cache.
        std::vector<int32_t> partitions = information->getPartitions();
        // An index without a partition list still has one cache, looked for on the coordinator
        // node.
        if (partitions.empty()) partitions.push_back(connection.getCoordinatorNode());
        // A failure does not end the loop: with partitions 0, 1 and 2 and a failure on 1, the
        // files on 2 are still removed and the answer is 1.
        for (const int32_t partition : partitions)
            if (TvxIndexSharedMemory::destroyFiles(connection.getInstanceName(),
                                                   connection.getDatabaseAlias(), partition, cache,
                                                   *error) != 0)
                rc = 1;
    }
    std::string local = getEmptyText();
    getMessage(*error, local);
    *text = local;
    return rc;
}
