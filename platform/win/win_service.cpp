// The service control manager: handles, the services of the host instances
// and of their partitions, and the calls that create, delete, describe and
// query services of the database. Start and control are in win_svccontrol.cpp.
#include "win/win_service.h"

#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <vector>

#include "host/host_xdqnodes.h"
#include "win/win_svchandle.h"

namespace tvxwin::svc {

namespace {

// Serves two sorts of service through one set of calls: those of host instances, found as
// directories under XDQ_ROOT, and those kept as records in a database. A manager handle comes
// first, then a service handle from OpenServiceA or CreateServiceA; each handle carries the rights
// asked for, and later calls test them through managerGranted or serviceOf. Instance services can
// only be opened and queried for their configuration, as openRecord refuses them. Calls that
// change a record take a DatabaseLock and read the record or its rivals under it before writing.
// Failures are reported through SetLastError with a null handle or FALSE.
constexpr size_t kMaxNameBytes = 256;

// Holds no state: the rights belong to the handle and are read back when it is looked up.
class ManagerObject : public KernelObject {
public:
    ObjectKind kind() const override { return ObjectKind::ServiceManager; }
};

// LockServiceDatabase's lock: an exclusive flock held while the handle lives.
class LockObject : public KernelObject {
public:
    // Takes over the descriptor, which must already hold the flock.
    explicit LockObject(int fd) : fd_(fd) {}
    // Closing the descriptor gives up the flock, so the lock also ends when the process does.
    ~LockObject() override { ::close(fd_); }
    ObjectKind kind() const override { return ObjectKind::ServiceLock; }

private:
    int fd_;
};

std::mutex g_seamLock;
// Kept apart from the list because a list that was set but is empty means that there are no
// instance services, while an unset one means that the directories are searched.
bool g_seamSet = false;
std::vector<InstanceService> g_seamServices;

// The carriage return is trimmed as well, so files with CRLF line ends read the same. A text of
// blanks only gives an empty string.
std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// A name that stays one directory below the root.
bool isInstanceName(const char* name) {
    const size_t n = std::strlen(name);
    // The name becomes part of a path, so the two special directory names are refused here and a
    // slash below.
    if (n == 0 || n > 255 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '/' || static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the partition list of the instance directory (xdqnodes.cfg, read
// as the host reads it) names more than one partition, one of them
// `partition`: the instance is partitioned and that partition is one of its
// own.
bool listsPartition(const std::string& directory, unsigned long partition) {
    std::vector<hostnodes::Entry> entries;
    // A list with fewer than two entries describes an instance that is not partitioned, which has
    // no services of the form INSTANCE-p.
    if (!hostnodes::readFile(directory + "/xdqnodes.cfg", entries) || entries.size() < 2) return false;
    return std::any_of(entries.begin(), entries.end(), [partition](const hostnodes::Entry& entry) {
        // The sign is tested first, as a negative number would turn into a very large one in the
        // cast.
        return entry.number >= 0 && static_cast<unsigned long>(entry.number) == partition;
    });
}

// The instance directory of a host service's name: the instance's own, or
// for "INSTANCE-p" (p decimal, no leading zero) that of INSTANCE when its
// partition list names p, the host's service of that partition.
std::optional<std::string> instanceDirectory(const std::string& root, const char* name) {
    const std::string own = root + "/" + name;
    // An instance whose own name ends like a partition, such as A-1, is found here first and is
    // not taken for partition 1 of A.
    if (isRegularFile(own + "/instance.cfg")) return own;
    // The last dash splits the name, so X-Y-3 is partition 3 of X-Y. A dash in front leaves no
    // instance name and is refused.
    const char* dash = std::strrchr(name, '-');
    if (dash == nullptr || dash == name) return std::nullopt;
    const std::string number = dash + 1;
    // Three digits at most keep std::stoul below from failing or overflowing. Refusing leading
    // zeros gives each partition a single name: 1 is accepted, 01 is not.
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos ||
        (number.size() > 1 && number[0] == '0'))
        return std::nullopt;
    const std::string base = root + "/" + std::string(name, static_cast<size_t>(dash - name));
    if (!isRegularFile(base + "/instance.cfg") || !listsPartition(base, std::stoul(number)))
        return std::nullopt;
    return base;
}

// The instance's service: its instance.cfg and the OWNER setting there
// ("NAME = value" lines, '#' starts a comment line).
std::optional<InstanceService> instanceService(const char* name) {
    const char* root = std::getenv("XDQ_ROOT");
    // The name is checked before it is joined to the root in instanceDirectory.
    if (root == nullptr || *root == '\0' || !isInstanceName(name)) return std::nullopt;
    const std::optional<std::string> directory = instanceDirectory(root, name);
    if (!directory) return std::nullopt;
    InstanceService info;
    // The name asked for is kept, with its partition suffix, although the settings come from the
    // directory of the whole instance.
    info.name = name;
    std::ifstream in(*directory + "/instance.cfg");
    for (std::string line; std::getline(in, line);) {
        const std::string text = trimmed(line);
        const size_t eq = text.find('=');
        if (text.empty() || text[0] == '#' || eq == std::string::npos) continue;
        // The first OWNER line decides, in any case of letters. "Owner = abc" gives the start name
        // .\abc, and an empty value leaves the service without one.
        if (strcasecmp(trimmed(text.substr(0, eq)).c_str(), "OWNER") != 0) continue;
        const std::string owner = trimmed(text.substr(eq + 1));
        info.startName = owner.empty() ? std::nullopt : std::optional<std::string>(".\\" + owner);
        break;
    }
    return info;
}

// A list set by winSetServiceList replaces the directories altogether: a name missing from it is
// not searched for on disk. The lock covers only the list and is released before any file is read.
std::optional<InstanceService> findInstanceService(const char* name) {
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        if (g_seamSet) {
            for (const InstanceService& s : g_seamServices)
                if (s.name == name) return s;
            return std::nullopt;
        }
    }
    return instanceService(name);
}

bool managerGranted(SC_HANDLE handle, uint32_t right) {
    uint32_t access = 0;
    if (!lookupHandleAs<ManagerObject>(handle, ObjectKind::ServiceManager, &access)) return false;
    // One common bit is enough, so callers pass a single right.
    if ((access & right) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

SC_HANDLE serviceHandle(std::shared_ptr<ServiceObject> service, uint32_t access) {
    return insertHandle(std::move(service), access, false);
}

bool isEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// The checks of CreateServiceA that need no database.
uint32_t creationError(const char* name, uint32_t serviceType, uint32_t startType, uint32_t errorControl,
                       const char* binaryPath, const char* loadOrderGroup, const uint32_t* tagId,
                       const char* dependencies) {
    // A slash or backslash is refused in a name. Faults of the name are told apart from all
    // others, which share ERROR_INVALID_PARAMETER.
    if (isEmpty(name) || std::strlen(name) > kMaxNameBytes || std::strpbrk(name, "/\\") != nullptr)
        return ERROR_INVALID_NAME;
    // Only a service with a process of its own is accepted, with a program given by its full path.
    // Load order groups, tags and dependencies are refused openly instead of being dropped. The
    // path is tested for being empty before programOf looks at it.
    if (serviceType != SERVICE_WIN32_OWN_PROCESS ||
        (startType != SERVICE_AUTO_START && startType != SERVICE_DEMAND_START &&
         startType != SERVICE_DISABLED) ||
        errorControl > SERVICE_ERROR_CRITICAL || isEmpty(binaryPath) || programOf(binaryPath)[0] != '/' ||
        !isEmpty(loadOrderGroup) || tagId != nullptr || !isEmpty(dependencies))
        return ERROR_INVALID_PARAMETER;
    return 0;
}

// Why a new service of this name and display name cannot join the records;
// records of services that are gone are removed on the way.
uint32_t conflictWith(const Database& db, const std::string& name, const std::string& displayName) {
    // The caller holds the DatabaseLock, since records are removed here and the answer must still
    // be true when the new record is written.
    uint32_t conflict = 0;
    for (const Record& r : db.readAll()) {
        if (isGone(r)) {
            db.remove(r.name);
        } else if (r.name == name) {
            // Returned at once, because a clash of the service name is the more exact answer.
            return r.deletePending ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS;
        } else if (r.displayName == displayName || r.name == displayName || r.displayName == name) {
            // Only remembered: a later record may still have the very same service name, and that
            // error goes first. Names and display names share one space, so a display name may not
            // equal another service's name either.
            conflict = ERROR_DUPLICATE_SERVICE_NAME;
        }
    }
    return conflict;
}

// Appends a text with its terminator at `at` and answers where it lies.
char* place(char*& at, const std::string& text) {
    // Does no bounds check: the caller has computed the room before. A zero byte inside the text
    // is copied too, which the empty dependency list makes use of.
    char* start = at;
    std::memcpy(at, text.c_str(), text.size() + 1);
    at += text.size() + 1;
    return start;
}

// One form for both sorts of service, so that the size and the layout of the answer are worked out
// in one place.
struct ConfigView {
    uint32_t serviceType;
    uint32_t startType;
    uint32_t errorControl;
    std::string binaryPath;
    std::optional<std::string> account;
    std::string displayName;
};

}  // namespace

// Turns a service handle into its object if the handle has the right asked for; otherwise null,
// which the callers pass on as their failure without setting an error again.
std::shared_ptr<ServiceObject> serviceOf(SC_HANDLE handle, uint32_t right) {
    uint32_t access = 0;
    auto service = lookupHandleAs<ServiceObject>(handle, ObjectKind::Service, &access);
    if (service && (access & right) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return service;
}

uint32_t openRecord(const ServiceObject& service, std::unique_ptr<Database>* db, Record* record) {
    // An instance service has no record, so status, deletion and a change of description end here
    // with ERROR_ACCESS_DENIED.
    if (service.instance) return ERROR_ACCESS_DENIED;
    if (const uint32_t error = Database::open(false, db)) return error;
    if (const uint32_t error = (*db)->read(service.name, record)) return error;
    // A record that is gone but not yet removed is reported like a missing one. The outputs are to
    // be used only when 0 is returned.
    return isGone(*record) ? ERROR_SERVICE_DOES_NOT_EXIST : 0;
}

std::optional<std::string> instanceOwner(const char* instance) {
    // Reads the directories directly, not the list of winSetServiceList. Start names made by
    // instanceService begin with the two characters cut off below; those in the list need not.
    const std::optional<InstanceService> service = instanceService(instance);
    if (!service || !service->startName) return std::nullopt;
    return service->startName->substr(2);  // after ".\\"
}

}  // namespace tvxwin::svc

using namespace tvxwin;
using namespace tvxwin::svc;

extern "C" SC_HANDLE OpenSCManagerA(const char* lpMachineName, const char* lpDatabaseName,
                                    uint32_t dwDesiredAccess) {
    // Only the local machine is served, named by null or an empty text.
    if (!isEmpty(lpMachineName)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // Null stands for the default database; a name has to match exactly, in the same case.
    if (lpDatabaseName != nullptr && std::strcmp(lpDatabaseName, "ServicesActive") != 0) {
        SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
        return nullptr;
    }
    try {
        // Every manager handle may connect, whatever else was asked.
        return insertHandle(std::make_shared<ManagerObject>(), dwDesiredAccess | SC_MANAGER_CONNECT, false);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

extern "C" SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, const char* lpServiceName, uint32_t dwDesiredAccess) {
    if (!managerGranted(hSCManager, SC_MANAGER_CONNECT)) return nullptr;
    if (isEmpty(lpServiceName)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    try {
        auto service = std::make_shared<ServiceObject>(lpServiceName);
        // Instance services go first, and the database is asked only when there is none of that
        // name.
        service->instance = findInstanceService(lpServiceName);
        if (!service->instance) {
            std::unique_ptr<Database> db;
            Record record;
            // The record is read only to prove that the service exists. It is not kept in the
            // handle, so later calls see the state at their own time.
            if (const uint32_t error = openRecord(*service, &db, &record)) {
                SetLastError(error);
                return nullptr;
            }
        }
        return serviceHandle(std::move(service), dwDesiredAccess);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

extern "C" SC_HANDLE CreateServiceA(SC_HANDLE hSCManager, const char* lpServiceName,
                                    const char* lpDisplayName, uint32_t dwDesiredAccess,
                                    uint32_t dwServiceType, uint32_t dwStartType, uint32_t dwErrorControl,
                                    const char* lpBinaryPathName, const char* lpLoadOrderGroup,
                                    uint32_t* lpdwTagId, const char* lpDependencies,
                                    const char* lpServiceStartName, const char* /*lpPassword*/) {
    // The password is not kept: a service runs under the account that starts it.
    if (!managerGranted(hSCManager, SC_MANAGER_CREATE_SERVICE)) return nullptr;
    // These checks need no file, so a bad argument is refused before the database is opened or
    // created files can matter.
    if (const uint32_t error = creationError(lpServiceName, dwServiceType, dwStartType, dwErrorControl,
                                             lpBinaryPathName, lpLoadOrderGroup, lpdwTagId, lpDependencies)) {
        SetLastError(error);
        return nullptr;
    }
    try {
        Record record;
        record.name = lpServiceName;
        // The service name stands in for a missing display name, and therefore takes part in the
        // clash test of conflictWith as one.
        record.displayName = isEmpty(lpDisplayName) ? record.name : lpDisplayName;
        record.serviceType = dwServiceType;
        record.startType = dwStartType;
        record.errorControl = dwErrorControl;
        record.binaryPath = lpBinaryPathName;
        record.account = isEmpty(lpServiceStartName) ? "LocalSystem" : lpServiceStartName;
        record.status.dwServiceType = dwServiceType;
        if (record.displayName.size() > kMaxNameBytes) {
            SetLastError(ERROR_INVALID_NAME);
            return nullptr;
        }
        // OpenServiceA prefers instance services, so a record with the name of one could not be
        // reached.
        if (findInstanceService(lpServiceName)) {
            SetLastError(ERROR_SERVICE_EXISTS);
            return nullptr;
        }
        std::unique_ptr<Database> db;
        uint32_t error = Database::open(true, &db);
        if (error == 0) {
            // The test for clashes and the write share one lock; otherwise two processes could
            // both find the name free and both write it. The lock ends with this block, before the
            // handle is made.
            DatabaseLock lock(*db);
            error = lock.error();
            if (error == 0) error = conflictWith(*db, record.name, record.displayName);
            if (error == 0) error = db->write(record);
        }
        if (error != 0) {
            SetLastError(error);
            return nullptr;
        }
        return serviceHandle(std::make_shared<ServiceObject>(record.name), dwDesiredAccess);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

extern "C" BOOL DeleteService(SC_HANDLE hService) {
    auto service = serviceOf(hService, SERVICE_DELETE);
    if (!service) return FALSE;
    try {
        std::unique_ptr<Database> db;
        Record record;
        if (const uint32_t error = openRecord(*service, &db, &record)) return failWith(error);
        // Declared after db, so it is destroyed before the database object it was built from.
        DatabaseLock lock(*db);
        if (lock.error() != 0) return failWith(lock.error());
        // Read again under the lock: the service may have changed meanwhile.
        if (const uint32_t error = db->read(service->name, &record)) return failWith(error);
        // The first test in openRecord ran without the lock, so another caller may have marked the
        // service since. A second deletion gets this error.
        if (record.deletePending) return failWith(ERROR_SERVICE_MARKED_FOR_DELETE);
        record.deletePending = true;
        // Once marked, the record is removed if isGone now says so. Otherwise it is written back
        // with its mark, and conflictWith clears it away at a later creation, when it is gone.
        const uint32_t error = isGone(record) ? db->remove(record.name) : db->write(record);
        return error == 0 ? TRUE : failWith(error);
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

extern "C" BOOL QueryServiceStatus(SC_HANDLE hService, SERVICE_STATUS* lpServiceStatus) {
    auto service = serviceOf(hService, SERVICE_QUERY_STATUS);
    if (!service) return FALSE;
    // Checked after the handle, so a bad handle or a missing right is reported first.
    if (lpServiceStatus == nullptr) return failWith(ERROR_INVALID_PARAMETER);
    try {
        std::unique_ptr<Database> db;
        Record record;
        // Read without the lock, as nothing is written. On failure the caller's structure is left
        // as it was.
        if (const uint32_t error = openRecord(*service, &db, &record)) return failWith(error);
        *lpServiceStatus = currentStatus(record);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

extern "C" BOOL QueryServiceConfigA(SC_HANDLE hService, QUERY_SERVICE_CONFIGA* lpServiceConfig,
                                    uint32_t cbBufSize, uint32_t* pcbBytesNeeded) {
    auto service = serviceOf(hService, SERVICE_QUERY_CONFIG);
    if (!service) return FALSE;
    if (pcbBytesNeeded == nullptr) return failWith(ERROR_INVALID_PARAMETER);
    try {
        // These values describe an instance service, which has no record to take them from; its
        // binary path stays empty.
        ConfigView view{SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "", {}, ""};
        if (service->instance) {
            // An entry of winSetServiceList can carry an error, which is then the answer of this
            // query.
            if (service->instance->queryError != 0) return failWith(service->instance->queryError);
            view.account = service->instance->startName;
            view.displayName = service->instance->name;
        } else {
            std::unique_ptr<Database> db;
            Record r;
            if (const uint32_t error = openRecord(*service, &db, &r)) return failWith(error);
            view = ConfigView{r.serviceType, r.startType, r.errorControl,
                              r.binaryPath,  r.account,   r.displayName};
        }
        // Binary path, load order group, the empty dependency list (two
        // terminators), the account when there is one, the display name.
        size_t needed =
            sizeof(QUERY_SERVICE_CONFIGA) + view.binaryPath.size() + 1 + 1 + 2 + view.displayName.size() + 1;
        // With the path /a/b, the account LocalSystem and the display name x, the texts take 5 + 1
        // + 2 + 12 + 2 = 22 bytes after the structure.
        if (view.account) needed += view.account->size() + 1;
        *pcbBytesNeeded = static_cast<uint32_t>(needed);
        // The size needed has been stored by now, so a caller can ask with a null buffer first,
        // allocate and call again.
        if (lpServiceConfig == nullptr || cbBufSize < needed) return failWith(ERROR_INSUFFICIENT_BUFFER);
        QUERY_SERVICE_CONFIGA& config = *lpServiceConfig;
        // The texts lie right behind the structure in the caller's buffer, and its pointers lead
        // there. They hold only while that buffer stays where it is, and a copy of the structure
        // alone still points into it.
        char* at = reinterpret_cast<char*>(lpServiceConfig + 1);
        config.dwServiceType = view.serviceType;
        config.dwStartType = view.startType;
        config.dwErrorControl = view.errorControl;
        config.dwTagId = 0;
        config.lpBinaryPathName = place(at, view.binaryPath);
        config.lpLoadOrderGroup = place(at, "");
        // A text of one zero byte plus its own terminator gives the two zeros that end an empty
        // list. They are the 2 in the sum above.
        config.lpDependencies = place(at, std::string(1, '\0'));
        // Without an account the pointer is null and no room was counted for it.
        config.lpServiceStartName = view.account ? place(at, *view.account) : nullptr;
        config.lpDisplayName = place(at, view.displayName);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

extern "C" BOOL QueryServiceConfig2A(SC_HANDLE hService, uint32_t dwInfoLevel, void* lpBuffer,
                                     uint32_t cbBufSize, uint32_t* pcbBytesNeeded) {
    auto service = serviceOf(hService, SERVICE_QUERY_CONFIG);
    if (!service) return FALSE;
    if (pcbBytesNeeded == nullptr) return failWith(ERROR_INVALID_PARAMETER);
    if (dwInfoLevel != SERVICE_CONFIG_DESCRIPTION) return failWith(ERROR_INVALID_LEVEL);
    try {
        // Stays unset for an instance service, which therefore reports a null description and no
        // error.
        std::optional<std::string> description;
        if (!service->instance) {
            std::unique_ptr<Database> db;
            Record r;
            if (const uint32_t error = openRecord(*service, &db, &r)) return failWith(error);
            description = std::move(r.description);
        }
        // The description abc adds 4 bytes to the structure; a missing one adds none.
        const size_t needed = sizeof(SERVICE_DESCRIPTIONA) + (description ? description->size() + 1 : 0);
        *pcbBytesNeeded = static_cast<uint32_t>(needed);
        if (lpBuffer == nullptr || cbBufSize < needed) return failWith(ERROR_INSUFFICIENT_BUFFER);
        auto* record = static_cast<SERVICE_DESCRIPTIONA*>(lpBuffer);
        char* at = reinterpret_cast<char*>(record + 1);
        record->lpDescription = description ? place(at, *description) : nullptr;
        return TRUE;
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

extern "C" BOOL ChangeServiceConfig2A(SC_HANDLE hService, uint32_t dwInfoLevel, void* lpInfo) {
    auto service = serviceOf(hService, SERVICE_CHANGE_CONFIG);
    if (!service) return FALSE;
    if (dwInfoLevel != SERVICE_CONFIG_DESCRIPTION) return failWith(ERROR_INVALID_LEVEL);
    if (lpInfo == nullptr) return failWith(ERROR_INVALID_PARAMETER);
    const char* text = static_cast<const SERVICE_DESCRIPTIONA*>(lpInfo)->lpDescription;
    try {
        std::unique_ptr<Database> db;
        Record record;
        // Done before the text is looked at, so a deleted service or an instance service gives its
        // error even when there is nothing to change.
        if (const uint32_t error = openRecord(*service, &db, &record)) return failWith(error);
        // A null text means no change and an empty one removes the description, as told apart
        // again further down.
        if (text == nullptr) return TRUE;
        DatabaseLock lock(*db);
        if (lock.error() != 0) return failWith(lock.error());
        // The whole record is written back, so it is read again under the lock; the earlier copy
        // could undo what another process has changed since.
        if (const uint32_t error = db->read(service->name, &record)) return failWith(error);
        if (record.deletePending) return failWith(ERROR_SERVICE_MARKED_FOR_DELETE);
        record.description = *text == '\0' ? std::nullopt : std::optional<std::string>(text);
        const uint32_t error = db->write(record);
        return error == 0 ? TRUE : failWith(error);
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

extern "C" SC_LOCK LockServiceDatabase(SC_HANDLE hSCManager) {
    if (!managerGranted(hSCManager, SC_MANAGER_LOCK)) return nullptr;
    try {
        std::unique_ptr<Database> db;
        uint32_t error = Database::open(true, &db);
        const int fd = error == 0 ? db->openLockFile("sclock", &error) : -1;
        if (fd < 0) {
            SetLastError(error);
            return nullptr;
        }
        // Does not wait: when the flock cannot be had, the caller is told at once that the
        // database is locked.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            SetLastError(ERROR_SERVICE_DATABASE_LOCKED);
            return nullptr;
        }
        // From here on the LockObject owns the descriptor. The handle gets no rights, as
        // UnlockServiceDatabase tests only its kind.
        return insertHandle(std::make_shared<LockObject>(fd), 0, false);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

extern "C" BOOL UnlockServiceDatabase(SC_LOCK ScLock) {
    auto object = lookupHandle(ScLock);
    // A handle of another kind is refused before CloseHandle, which could otherwise close
    // something that is no lock. An unknown handle gives the same error.
    if (!object || object->kind() != ObjectKind::ServiceLock) return failWith(ERROR_INVALID_SERVICE_LOCK);
    return CloseHandle(ScLock);
}

extern "C" BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
    auto object = lookupHandle(hSCObject);
    if (!object) return FALSE;
    // A lock or any other kind of handle is turned away here; a lock has to be given back through
    // UnlockServiceDatabase.
    if (object->kind() != ObjectKind::ServiceManager && object->kind() != ObjectKind::Service)
        return failWith(ERROR_INVALID_HANDLE);
    return CloseHandle(hSCObject);
}

extern "C" void winSetServiceList(const WinServiceEntry* pEntries, uint32_t count) {
    std::vector<InstanceService> services;
    // A null list gives no entries whatever the count says, and below it switches back to the
    // directories.
    for (uint32_t i = 0; pEntries != nullptr && i < count; ++i) {
        InstanceService s;
        s.name = pEntries[i].name != nullptr ? pEntries[i].name : "";
        // A null start name stays unset, which the configuration query reports as a null account,
        // unlike an empty text.
        if (pEntries[i].startName != nullptr) s.startName = pEntries[i].startName;
        s.queryError = pEntries[i].queryError;
        services.push_back(std::move(s));
    }
    // The new list is built before the lock is taken, and the flag and the list change together
    // under it, so findInstanceService does not see one without the other.
    std::lock_guard<std::mutex> guard(g_seamLock);
    g_seamSet = pEntries != nullptr;
    g_seamServices = std::move(services);
}
