// TvxCLIConnection: opening or wrapping a connection, what the server
// reports about itself, the coordinator partition, the end of a transaction
// with its fan-out, the LOB locators' registrations, and the destruction
// order.
//
// Opening: environment, connection, autocommit off, the partition to
// connect to, connect, isolation 1, the locators' statement handle, then
// retrieveInfo and the coordinator partition; wrapping starts at the
// locators' handle. Destruction: the catalog object (lib/util/catalog, which
// this folder cannot include), the locators' handle and registrations,
// the statements' registrations, the dependent connections, and the handles
// when this object opened them.
#include <algorithm>
#include <cstring>
#include <new>

#include "host/host_paths.h"
#include "tvxcli.h"
#include "tvxcli_attribute.h"
#include "tvxcli_fail.h"
#include "zol_assert.h"

using namespace host::cli;
using tvxcli::failCall;
using tvxcli::failInternal;
using tvxcli::integerAttribute;

namespace {

constexpr uint64_t kProbeOpen = 0x1B000004;
constexpr uint64_t kProbeWrap = 0x1B000005;
constexpr uint64_t kProbeDestroy = 0x1B000006;
constexpr uint64_t kProbeAddStatement = 0x1B000007;
constexpr uint64_t kProbeRemoveStatement = 0x1B000008;
constexpr uint64_t kProbeAddLocator = 0x1B000009;
constexpr uint64_t kProbeRemoveLocator = 0x1B00000A;
constexpr uint64_t kProbeIsolation = 0x1B00000B;
constexpr uint64_t kProbeCommit = 0x1B00000C;
constexpr uint64_t kProbeRollback = 0x1B00000D;
constexpr uint64_t kProbeClose = 0x1B00000E;
constexpr uint64_t kProbeInfo = 0x1B00000F;
constexpr uint64_t kProbeCoordinator = 0x1B000010;
constexpr uint64_t kProbeDependent = 0x1B000012;

constexpr int32_t kInfoBufferSize = 387;

SQLCHAR* text(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }

// The registration lists: appended at the end (103 when the list cannot
// grow, the list unchanged), removed wherever they are.
template <class T>
unsigned registerIn(std::vector<T*>& list, T* item, uint64_t probe, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    try {
        list.push_back(item);
    } catch (...) {
        rc = failInternal(error, 103, probe, 1);
    }
    return rc;
}

template <class T>
unsigned unregisterFrom(std::vector<T*>& list, T* item, uint64_t probe) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
    return rc;
}

}  // namespace

TvxCLIConnection::TvxCLIConnection(const std::string& databaseAlias, const std::string& userIdentifier,
                                   const std::string& password, TvxError& error)
    : ivConnectionHandle(nullptr),
      ivEnvironmentHandle(nullptr),
      ivOwnsHandles(true),
      ivDatabaseAlias(databaseAlias),
      ivUserIdentifier(userIdentifier),
      ivCoordinatorNode(-1),
      ivLocatorStmtHandle(nullptr),
      ivCatalog(nullptr) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeOpen, rc);
    SQLRETURN call = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &ivEnvironmentHandle);
    if (call != SQL_SUCCESS) {
        rc = failCall(error, call, SQL_HANDLE_ENV, ivEnvironmentHandle, kProbeOpen, 1);
        return;
    }
    call = SQLAllocHandle(SQL_HANDLE_DBC, ivEnvironmentHandle, &ivConnectionHandle);
    if (call != SQL_SUCCESS) {
        rc = failCall(error, call, SQL_HANDLE_ENV, ivEnvironmentHandle, kProbeOpen, 2);
        return;
    }
    call = SQLSetConnectAttr(ivConnectionHandle, SQL_ATTR_AUTOCOMMIT, integerAttribute(SQL_AUTOCOMMIT_OFF),
                             SQL_NTS);
    if (call != SQL_SUCCESS) {
        rc = failCall(error, call, SQL_HANDLE_DBC, ivConnectionHandle, kProbeOpen, 3);
        return;
    }
    // The partition belongs to the process: read it, let the host set it up
    // when it is not yet known, and connect to it when there is one.
    int32_t partition = hostPartitionNumber();
    if (partition == HOST_PARTITION_UNSET) {
        hostSetPartitionNumber(HOST_PARTITION_UNSET);
        partition = hostPartitionNumber();
    }
    if (partition != -1)
        SQLSetConnectAttr(ivConnectionHandle, SQL_ATTR_CONNECT_NODE, integerAttribute(partition), SQL_NTS);
    call = SQLConnect(ivConnectionHandle, text(ivDatabaseAlias), SQL_NTS, text(ivUserIdentifier), SQL_NTS,
                      text(password), SQL_NTS);
    if (call != SQL_SUCCESS) {
        rc = failCall(error, call, SQL_HANDLE_DBC, ivConnectionHandle, kProbeOpen, 4);
        return;
    }
    rc = TvxCLIConnection::setTxnisolation(SQL_TXN_READ_UNCOMMITTED, error);
    if (rc == 0) rc = allocateLocatorStmtHandle(kProbeOpen, error);
    if (rc == 0) rc = retrieveInfo(error);
    if (rc == 0) rc = determineCoordinatorNode(error);
}

TvxCLIConnection::TvxCLIConnection(void* environmentHandle, void* connectionHandle, TvxError& error)
    : ivConnectionHandle(connectionHandle),
      ivEnvironmentHandle(environmentHandle),
      ivOwnsHandles(false),
      ivCoordinatorNode(-1),
      ivLocatorStmtHandle(nullptr),
      ivCatalog(nullptr) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeWrap, rc);
    rc = allocateLocatorStmtHandle(kProbeWrap, error);
    if (rc == 0) rc = retrieveInfo(error);
    if (rc == 0) rc = determineCoordinatorNode(error);
}

TvxCLIConnection::~TvxCLIConnection() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestroy, rc);
    TvxError local;
    deleteXDQCatalog();
    if (ivLocatorStmtHandle != nullptr) {
        const SQLRETURN call = SQLFreeHandle(SQL_HANDLE_STMT, ivLocatorStmtHandle);
        if (call != SQL_SUCCESS)
            failCall(local, call, SQL_HANDLE_STMT, ivLocatorStmtHandle, kProbeDestroy, 1);
        ivLocatorStmtHandle = nullptr;
    }
    ivLobLocators.clear();
    // Statements reach their connection from their destructors.
    if (!ivStatements.empty())
        zol__assert_msg("ivStatements.empty()", __FILE__, __LINE__, "~TvxCLIConnection",
                        "statements are destroyed before their connection");
    ivStatements.clear();
    for (TvxCLIConnection* dependent : ivDependentConnections) delete dependent;
    ivDependentConnections.clear();
    if (ivOwnsHandles) rc = closeConnection(local);
}

// A failure ends the construction: the caller's error object holds it.
unsigned TvxCLIConnection::allocateLocatorStmtHandle(uint64_t probe, TvxError& error) {
    const SQLRETURN call = SQLAllocHandle(SQL_HANDLE_STMT, ivConnectionHandle, &ivLocatorStmtHandle);
    if (call == SQL_SUCCESS) return 0;
    ivLocatorStmtHandle = nullptr;
    return failCall(error, call, SQL_HANDLE_DBC, ivConnectionHandle, probe, 5);
}

// A statement handle goes before its connection: the disconnect frees the
// driver's statements, and the handle with them could not be freed after.
void TvxCLIConnection::freeLocatorStmtHandle(uint64_t probe, TvxError& error) {
    if (ivLocatorStmtHandle == nullptr) return;
    const SQLRETURN call = SQLFreeHandle(SQL_HANDLE_STMT, ivLocatorStmtHandle);
    if (call != SQL_SUCCESS) failCall(error, call, SQL_HANDLE_STMT, ivLocatorStmtHandle, probe, 6);
    ivLocatorStmtHandle = nullptr;
}

unsigned TvxCLIConnection::setTxnisolation(int isolationLevel, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeIsolation, rc);
    const SQLRETURN call = SQLSetConnectAttr(ivConnectionHandle, SQL_ATTR_TXN_ISOLATION,
                                             integerAttribute(isolationLevel), SQL_NTS);
    if (call != SQL_SUCCESS)
        rc = failCall(error, call, SQL_HANDLE_DBC, ivConnectionHandle, kProbeIsolation, 1);
    return rc;
}

unsigned TvxCLIConnection::registerDependentConnection(TvxCLIConnection* dependent, TvxError& error) {
    return registerIn(ivDependentConnections, dependent, kProbeDependent, error);
}

unsigned TvxCLIConnection::commit(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCommit, rc);
    endTransaction(SQL_COMMIT, error, rc);
    return rc;
}

unsigned TvxCLIConnection::rollback(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeRollback, rc);
    endTransaction(SQL_ROLLBACK, error, rc);
    return rc;
}

// The host first; a failure there touches nothing else. Every dependent is
// called, and the first failure among them is the result.
void TvxCLIConnection::endTransaction(int16_t completion, TvxError& error, unsigned& result) {
    const bool commit = completion == SQL_COMMIT;
    const uint64_t probe = commit ? kProbeCommit : kProbeRollback;
    const SQLRETURN call = SQLEndTran(SQL_HANDLE_DBC, ivConnectionHandle, completion);
    if (call != SQL_SUCCESS) {
        result = failCall(error, call, SQL_HANDLE_DBC, ivConnectionHandle, probe, 1);
        return;
    }
    result = 0;
    for (TvxCLIConnection* dependent : ivDependentConnections) {
        const unsigned r = commit ? dependent->commit(error) : dependent->rollback(error);
        if (result == 0) result = r;
    }
    for (TvxCLIAbstractStmt* statement : ivStatements) {
        if (commit)
            statement->notifyCommit();
        else
            statement->notifyRollback();
    }
    // The locators the next fetch hands out are examined afresh.
    for (TvxCLILobLocator* locator : ivLobLocators) locator->ivState = 1;
}

unsigned TvxCLIConnection::addStatement(TvxCLIAbstractStmt* statement, TvxError& error) {
    return registerIn(ivStatements, statement, kProbeAddStatement, error);
}

unsigned TvxCLIConnection::removeStatement(TvxCLIAbstractStmt* statement, TvxError&) {
    return unregisterFrom(ivStatements, statement, kProbeRemoveStatement);
}

unsigned TvxCLIConnection::addLobLocator(TvxCLILobLocator* locator, TvxError& error) {
    return registerIn(ivLobLocators, locator, kProbeAddLocator, error);
}

unsigned TvxCLIConnection::removeLobLocator(TvxCLILobLocator* locator, TvxError&) {
    return unregisterFrom(ivLobLocators, locator, kProbeRemoveLocator);
}

// The locators' statement handle (its failure only traced), disconnect,
// then the connection handle, then the environment handle; a failing step
// keeps the handles after it. A handle that is gone is
// forgotten, so a second call goes on where the first stopped. A connection
// that never came up (08003) needs no disconnect.
unsigned TvxCLIConnection::closeConnection(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeClose, rc);
    TvxError traced;
    freeLocatorStmtHandle(kProbeClose, traced);
    if (ivConnectionHandle != nullptr) {
        SQLRETURN call = SQLDisconnect(ivConnectionHandle);
        if (call != SQL_SUCCESS) {
            SQLCHAR state[6] = {0};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            const bool notOpen = SQLGetDiagRec(SQL_HANDLE_DBC, ivConnectionHandle, 1, state, &native, nullptr,
                                               0, &length) == SQL_SUCCESS &&
                                 std::memcmp(state, "08003", 5) == 0;
            if (!notOpen)
                return rc = failCall(error, call, SQL_HANDLE_DBC, ivConnectionHandle, kProbeClose, 1);
        }
        call = SQLFreeHandle(SQL_HANDLE_DBC, ivConnectionHandle);
        if (call != SQL_SUCCESS)
            return rc = failCall(error, call, SQL_HANDLE_DBC, ivConnectionHandle, kProbeClose, 2);
        ivConnectionHandle = nullptr;
    }
    if (ivEnvironmentHandle != nullptr) {
        // The connection handle is gone: the environment's own diagnostics.
        const SQLRETURN call = SQLFreeHandle(SQL_HANDLE_ENV, ivEnvironmentHandle);
        if (call != SQL_SUCCESS)
            return rc = failCall(error, call, SQL_HANDLE_ENV, ivEnvironmentHandle, kProbeClose, 3);
        ivEnvironmentHandle = nullptr;
    }
    return rc;
}

// Each value into 387 bytes, cut before its first blank.
unsigned TvxCLIConnection::retrieveInfo(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeInfo, rc);
    const auto ask = [&](SQLUSMALLINT type, std::string& target, uint64_t point) {
        char buffer[kInfoBufferSize] = {0};
        SQLSMALLINT length = 0;
        const SQLRETURN call = SQLGetInfo(ivConnectionHandle, type, buffer, kInfoBufferSize, &length);
        if (call != SQL_SUCCESS) {
            rc = failCall(error, call, SQL_HANDLE_DBC, ivConnectionHandle, kProbeInfo, point);
            return;
        }
        buffer[kInfoBufferSize - 1] = '\0';
        target.assign(buffer, std::strcspn(buffer, " "));
    };
    ask(SQL_SERVER_NAME, ivInstanceName, 1);
    if (ivDatabaseAlias.empty() && rc == 0) ask(SQL_DATA_SOURCE_NAME, ivDatabaseAlias, 2);
    if (ivUserIdentifier.empty() && rc == 0) ask(SQL_USER_NAME, ivUserIdentifier, 3);
    ask(SQL_DBMS_NAME, ivDBMSName, 4);
    return rc;
}

unsigned TvxCLIConnection::determineCoordinatorNode(TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeCoordinator, rc);
    if (tvxcli::holdsError(error)) return rc;
    TvxCLIInteger node(error);
    if (tvxcli::holdsError(error)) return rc;
    TvxCLISelectRowFetch select(*this, "values current dbpartitionnum", error);
    if (tvxcli::holdsError(error)) return rc;
    bool endOfData = true;
    if (node.bindOutputColumn(&select, error) != 0 || select.execute(error) != 0 ||
        select.fetch(&endOfData, error) != 0)
        return rc;
    if (!endOfData) ivCoordinatorNode = node.getValue();
    return rc = 0;
}
