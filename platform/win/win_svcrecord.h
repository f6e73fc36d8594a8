// The service database of the service control manager, for the manager's and
// the dispatcher's sources (win_service.cpp, win_svccontrol.cpp,
// win_svcdispatch.cpp); product code calls win_service.h.
//
// The database is the directory $XDQ_ROOT/services/ (mode 0700, owned by the
// effective user; one with group or other write access, or of another
// owner, is refused). It holds:
//
//   <leaf>.svc   one record per service; <leaf> is the service name escaped
//                as named objects escape theirs (win_namespace.h)
//   lock         the lock file: an exclusive flock serializes every change
//   sclock       held by LockServiceDatabase
//   tmp.<pid>.<n> a record being written
//   <pid>.sock   the control socket of the service process <pid> (0600)
//
// A record is written beside (tmp.*), flushed and moved into place while the
// lock is held, so a reader, who takes no lock, sees the old record or the
// new one, never a part. Readers trust nothing: a record that does not parse
// whole, up to its closing line, is ERROR_FILE_INVALID. Layout, one field a
// line, texts as their length in bytes, ":" and the bytes (so that any byte
// may occur in them):
//
//   TVXSVC 1
//   name <n>:<bytes>
//   display <n>:<bytes>
//   config <type> <start type> <error control>
//   binary <n>:<bytes>
//   account <n>:<bytes>
//   description <n>:<bytes>          only when the service has one
//   status <state> <accepted> <win32 exit> <specific exit> <check point> <wait hint>
//   process <pid> <start time>       the process that runs the service
//   delete <0|1>                     marked for deletion
//   argument <n>:<bytes>             the last start's arguments, in order
//   end
//
// The process is known by its id and its start time (win_process.h), so a
// reused id never passes for the service; a record whose process is gone
// reads as stopped.
#ifndef PLATFORM_WIN_SVCRECORD_H
#define PLATFORM_WIN_SVCRECORD_H

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win/win_service.h"

namespace tvxwin::svc {

struct Record {
    std::string name;
    std::string displayName;
    uint32_t serviceType = SERVICE_WIN32_OWN_PROCESS;
    uint32_t startType = SERVICE_DEMAND_START;
    uint32_t errorControl = SERVICE_ERROR_NORMAL;
    std::string binaryPath;
    std::string account;
    std::optional<std::string> description;
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};  // as last reported
    int32_t pid = 0;
    uint64_t pidStart = 0;
    bool deletePending = false;
    std::vector<std::string> arguments;
};

// The program of a binary path: the path itself, or the path between a pair
// of double quotes that enclose it whole (the form that keeps blanks in a
// path from splitting it).
std::string programOf(const std::string& binaryPath);

std::string encodeRecord(const Record& record);
bool decodeRecord(const std::string& text, Record* record);

// Whether the record's process is the one that runs the service and lives.
bool processRuns(const Record& record);
// The status as it stands: the reported one while the service's process
// lives, else stopped (with ERROR_PROCESS_ABORTED when the process died
// without reporting it).
SERVICE_STATUS currentStatus(const Record& record);
// Marked for deletion and stopped: the service no longer exists.
bool isGone(const Record& record);

class Database {
public:
    // The database of $XDQ_ROOT: ERROR_DATABASE_DOES_NOT_EXIST without
    // $XDQ_ROOT, ERROR_SERVICE_DOES_NOT_EXIST when the directory is missing
    // and not to be created, ERROR_ACCESS_DENIED for a directory that is not
    // the user's own.
    static uint32_t open(bool create, std::unique_ptr<Database>* out);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

    // 0, ERROR_SERVICE_DOES_NOT_EXIST or ERROR_FILE_INVALID.
    uint32_t read(const std::string& name, Record* record) const;
    // The caller holds the lock.
    uint32_t write(const Record& record) const;
    uint32_t remove(const std::string& name) const;
    // Every record that reads.
    std::vector<Record> readAll() const;
    // A file of the directory opened for locking (created 0600 when
    // missing); -1 with the error.
    int openLockFile(const char* leaf, uint32_t* error) const;

private:
    Database(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_;
};

// The lock every change of the database holds: an exclusive flock on its
// lock file, on a descriptor of its own (so threads exclude each other too).
class DatabaseLock {
public:
    explicit DatabaseLock(const Database& db);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;
    uint32_t error() const { return error_; }

private:
    int fd_ = -1;
    uint32_t error_ = 0;
};

}  // namespace tvxwin::svc

#endif
