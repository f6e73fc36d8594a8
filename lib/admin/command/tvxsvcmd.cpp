// The server command base: the locking level, the two command lock objects
// and their operations, the authority check of the request's user and the
// checks of a path named in a command.
#include <limits.h>

#include <algorithm>
#include <new>

#include "command_fail.h"
#include "host/host_paths.h"
#include "tvxcat.h"
#include "tvxcmd.h"
#include "tvxcmdlk.h"
#include "tvxixdef.h"
#include "tvxutil.h"

using namespace tvxcmd;

namespace {

// A lock object made with an allocation that yields null, stored in `slot`
// at once so that the owner deletes it also after a failed construction.
// `make` builds it in the storage it is given.
template <class Make>
uint32_t makeLock(TvxCommandLock*& slot, uint16_t function, uint64_t nullProbe, uint64_t exceptionProbe,
                  TvxError& error, Make make) {
    // The nothrow form of new covers only the allocation; the constructor may still throw, and
    // that is turned into error 103 here.
    try {
        slot = make();
    } catch (...) {
        slot = nullptr;
        return fail(error, 103, function, exceptionProbe, Record::TraceAndLog,
                    TvxExceptionCaughtText.c_str());
    }
    if (slot == nullptr) return fail(error, 105, function, nullProbe, Record::TraceAndLog);
    // A constructor that failed without throwing is seen only in the error object.
    return holdsError(error) ? 1 : 0;
}

uint32_t nodeOf(const TvxCLIConnection& connection) {
    return static_cast<uint32_t>(connection.getCoordinatorNode());
}

}  // namespace

TvxServerCommand::TvxServerCommand(const TvxCommandInput& input, const std::string& databaseIdentifier,
                                   const std::string& userIdentifier, TvxError&)
    : TvxCommand(input), ivLockingLevel(0), ivCommandLock(nullptr), ivCommandObjectLock(nullptr) {
    // Set in the body because a derived class cannot initialize base members in its own list. The
    // two arguments replace what the base took from the input.
    ivDatabaseIdentifier = databaseIdentifier;
    ivUserIdentifier = userIdentifier;
}

TvxServerCommand::TvxServerCommand(const TvxServerCommand& other)
    : TvxCommand(other),
      ivLockingLevel(other.getLockingLevel() + 1),
      ivCommandLock(nullptr),
      ivCommandObjectLock(nullptr) {}

TvxServerCommand::TvxServerCommand(const TvxClientCommand& other)
    : TvxCommand(other), ivLockingLevel(0), ivCommandLock(nullptr), ivCommandObjectLock(nullptr) {}

TvxServerCommand& TvxServerCommand::operator=(const TvxServerCommand& other) {
    // Without this test a self-assignment would raise the locking level and throw away the
    // command's own locks.
    if (&other == this) return *this;
    TvxCommand::operator=(other);
    ivLockingLevel = other.getLockingLevel() + 1;
    // Its own objects would otherwise be lost; a counted one removes its
    // row in its destructor.
    deleteLockObject();
    deleteObjectLock();
    return *this;
}

TvxServerCommand::~TvxServerCommand() {
    // This body runs before the base destructor, so the lock objects go while the connection is
    // still there.
    deleteLockObject();
    deleteObjectLock();
}

uint32_t TvxServerCommand::getLockingLevel() const { return ivLockingLevel; }
TvxCommandLock* TvxServerCommand::getCommandLock() const { return ivCommandLock; }
bool TvxServerCommand::forcedLocking() const { return false; }
bool TvxServerCommand::commandLocking() const { return ivLockingLevel == 0; }
// With no index object checkAuthorization has only DBADM to go by; a command on an index returns
// its definition here so that CONTROL on the table counts too.
const TvxTextIndexDefinition* TvxServerCommand::getIndexObject() const { return nullptr; }

uint32_t TvxServerCommand::createLockObject(TvxError& error) {
    TvxCLIConnection* connection = getConnection();
    // Returns 0 also when nothing was created, either for want of a connection or because a lock
    // object exists already. The lambda below may capture by reference because makeLock calls it
    // before returning.
    if (connection == nullptr || ivCommandLock != nullptr) return 0;
    return makeLock(ivCommandLock, TVX_FN_SERVER_CREATE_DATABASE_LOCK, 9, 11, error, [&] {
        return new (std::nothrow) TvxCommandLock(getCommandIdentifier(), nodeOf(*connection), error);
    });
}

// Shares its slot with the form for the database. While a lock object exists the identifier passed
// here is ignored, so unlockCommand has to come before locking something else.
uint32_t TvxServerCommand::createLockObject(const std::string& indexIdentifier, TvxError& error) {
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr || ivCommandLock != nullptr) return 0;
    return makeLock(ivCommandLock, TVX_FN_SERVER_CREATE_INDEX_LOCK, 9, 11, error, [&] {
        return new (std::nothrow)
            TvxCommandLock(indexIdentifier, getCommandIdentifier(), nodeOf(*connection), error);
    });
}

void TvxServerCommand::deleteLockObject() {
    delete ivCommandLock;
    // Reset so that the destructor, or a second call, finds null, which delete accepts.
    ivCommandLock = nullptr;
}

void TvxServerCommand::deleteObjectLock() {
    delete ivCommandObjectLock;
    ivCommandObjectLock = nullptr;
}

uint32_t TvxServerCommand::lockCommand(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_LOCK_COMMAND), result);
    TvxCLIConnection* connection = getConnection();
    // Without a connection there is nothing to lock with, and 0 is returned; the caller cannot
    // take 0 as proof that a lock is held.
    if (connection == nullptr) return result;
    if (ivCommandLock == nullptr && (result = createLockObject(error)) != 0) return result;
    // Set before lock is called, and only for a lock whose scope value is 1. The form taking an
    // index identifier does not consult forcedLocking.
    if (forcedLocking() && ivCommandLock->ivLockScope.getValue() == 1) ivCommandLock->ivForced = true;
    return result = ivCommandLock->lock(*connection, error);
}

uint32_t TvxServerCommand::lockCommand(const std::string& indexIdentifier, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_LOCK_COMMAND), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) return result;
    if (ivCommandLock == nullptr && (result = createLockObject(indexIdentifier, error)) != 0) return result;
    return result = ivCommandLock->lock(*connection, error);
}

uint32_t TvxServerCommand::unlockCommand(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_UNLOCK_COMMAND), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr || ivCommandLock == nullptr) return result;
    result = ivCommandLock->unlock(*connection, error);
    // The lock object goes even if unlocking failed, while the result keeps that failure. The next
    // lockCommand builds a new one.
    deleteLockObject();
    return result;
}

// Uses a slot of its own, so this lock can be held together with the command lock and released
// independently of it.
uint32_t TvxServerCommand::lockCommandObject(const std::string& indexIdentifier, TvxError& error) {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_SERVER_LOCK_COMMAND_OBJECT;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) return result;
    if (ivCommandObjectLock == nullptr && (result = makeLock(ivCommandObjectLock, fn, 15, 18, error, [&] {
                                               return new (std::nothrow)
                                                   TvxCommandLock(indexIdentifier, getCommandIdentifier(),
                                                                  nodeOf(*connection), error);
                                           })) != 0)
        return result;
    // Done on every call and before locking, whether the lock object is new or was kept from an
    // earlier call. If the value is refused, no lock is attempted.
    if ((result = ivCommandObjectLock->ivLockScope.setValue(2, error)) != 0) return result;
    return result = ivCommandObjectLock->lock(*connection, error);
}

uint32_t TvxServerCommand::unlockCommandObject(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_UNLOCK_COMMAND_OBJECT), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr || ivCommandObjectLock == nullptr) return result;
    result = ivCommandObjectLock->unlock(*connection, error);
    deleteObjectLock();
    return result;
}

uint32_t TvxServerCommand::checkAuthorization(TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_SERVER_CHECK_AUTHORIZATION;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    // The base then sees no connection either and falls back to instance ownership.
    if (connection == nullptr) return result = TvxCommand::checkAuthorization(error);
    TvxXDQCatalog* catalog = nullptr;
    if ((result = connection->getXDQCatalog(catalog, error)) != 0) return result;
    if (catalog == nullptr)
        return result = fail(error, 103, fn, 7, Record::TraceAndLog, TvxParameterMissingText.c_str());
    // The request's user is the caller's verified authorization id, not the
    // user of this connection, which is the instance owner's.
    const std::string& user = getUserIdentifier();
    // The DBADM check writes into a copy, because its failure is not final: CONTROL on the index's
    // table may still admit the user, and that check needs the caller's object as it was.
    TvxError dbadm(error);
    if (TvxUtilities::checkDBADMAuthorization(user, *connection, dbadm) == 0) return result;
    const TvxTextIndexDefinition* index = getIndexObject();
    if (index != nullptr) {
        const std::string schema = index->getTableSchema();
        const std::string name = index->getTableName();
        // The user is passed explicitly, since the connection belongs to another one. Admission
        // returns the 0 that result still holds from fetching the catalog.
        if (catalog->checkControlAuthority(user, schema, name, error)) return result;
        result = 1;
        if (!holdsError(error)) refuse(error, 142, fn, 11, {schema, name, user});
        return result;
    }
    // With no index left to ask about, the DBADM outcome becomes the answer, and 143 is added if
    // it holds no error.
    error = dbadm;
    result = 1;
    if (!holdsError(error)) refuse(error, 143, fn, 9, {user});
    return result;
}

// Judges the path by its text alone and does not look at the file system. It has to be absolute,
// and none of its components may be empty, "." or "..".
uint32_t TvxServerCommand::checkPath(const std::string& path, TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_SERVER_CHECK_PATH;
    TvxFunctionTrace trace(probeId(fn), result);
    try {
        // The privileged workers create, copy and delete files below this
        // path: it must say plainly where.
        bool plain = TvxUtilities::isAbsolutePath(path);
        // Starts behind the leading '/'. For "/a/b" the components are "a" (1 to 2) and "b" (3 to
        // 4), and start becomes 5, past the end. For "/a//b" the second round finds '/' at 3
        // itself, so the component is empty and the path is refused.
        for (size_t start = 1; plain && start < path.size();) {
            // find returns npos, the largest size_t, when no '/' follows; the minimum turns that
            // into the end of the path.
            const size_t end = std::min(path.find('/', start), path.size());
            const std::string part = path.substr(start, end - start);
            // A trailing '/' ends the walk before an empty component.
            if (part.empty() || part == "." || part == "..") plain = false;
            start = end + 1;
        }
        if (!plain) {
            result = refuse(error, 195, fn, 21, {path});
            error.trace(false);
        }
    } catch (...) {
        result = fail(error, 103, fn, 23, Record::TraceAndLog, TvxExceptionCaughtText.c_str());
    }
    return result;
}

// Admits a path below the instance's own directory for everyone, and elsewhere only for a user
// with DBADM or the matching server file right. Without a connection it checks nothing and returns
// 0.
uint32_t TvxServerCommand::checkServerPath(const std::string& path, bool write, TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_SERVER_CHECK_PATH;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    if (connection == nullptr) return result;
    try {
        // The workers act with the instance owner's rights: a caller names a
        // path elsewhere only with a right that lets it name one from SQL.
        char instance[PATH_MAX];
        // If the instance path cannot be found, this shortcut is skipped and the user's rights
        // decide.
        if (hostInstancePath(-1, instance, sizeof instance) == 0) {
            // The closing '/' keeps the match to whole names: with "/i/xdqext/" as prefix,
            // "/i/xdqext/a" matches but "/i/xdqext2" does not. Both sides go through resolvedPath
            // so that they compare in the same form.
            const std::string own = TvxUtilities::resolvedPath(std::string(instance) + "/xdqext") + "/";
            if (TvxUtilities::resolvedPath(path).compare(0, own.size(), own) == 0) return result;
        }
        const std::string& user = getUserIdentifier();
        // Each check its own error object: a failure it holds stops the next.
        TvxError dbadm, serverFiles;
        if (TvxUtilities::checkDBADMAuthorization(user, *connection, dbadm) == 0) return result;
        if (TvxUtilities::checkServerFilesAuthorization(user, write, *connection, serverFiles) == 0)
            return result;
        // Reports the missing authority in general; what the two separate error objects hold is
        // dropped.
        result = refuse(error, 143, fn, 25, {user});
        error.trace(false);
    } catch (...) {
        result = fail(error, 103, fn, 26, Record::TraceAndLog, TvxExceptionCaughtText.c_str());
    }
    return result;
}

uint32_t TvxServerCommand::checkNamedDirectory(const std::string& path, TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_SERVER_CHECK_PATH;
    TvxFunctionTrace trace(probeId(fn), result);
    // The order matters: the text of the path is checked before checkServerPath resolves it, and
    // the directory is examined only for a user who may name it. The right asked for is the one to
    // write.
    if ((result = checkPath(path, error)) != 0) return result;
    if ((result = checkServerPath(path, true, error)) != 0) return result;
    try {
        // An empty text means the directory is accepted; otherwise the text goes into error 360 as
        // the reason.
        const std::string refusal = TvxUtilities::namedDirectoryRefusal(path);
        if (!refusal.empty()) {
            result = refuse(error, 360, fn, 27, {refusal});
            error.trace(false);
        }
    } catch (...) {
        result = fail(error, 103, fn, 28, Record::TraceAndLog, TvxExceptionCaughtText.c_str());
    }
    return result;
}
