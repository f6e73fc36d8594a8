// TvxControl's two listings: the index locks that the lock service holds
// and the rows of the command lock table. Every line is formatted into a
// buffer of 1024 bytes, every message text into one of 2049.
#include <cstdio>
#include <cstring>

#include "control_internal.h"
#include "tvxcmdlk.h"
#include "tvxcontrol.h"
#include "tvxutil.h"

using namespace tvxctl;

namespace {

constexpr const char* kMessageFile = "tvxadm.mo";
// The size includes the terminating zero, so a line holds at most 1023 characters.
constexpr size_t kLineBuffer = 1024;
constexpr uint32_t kMessageBuffer = 2049;

// The heading, the underline and the row parts must keep the same widths. kRowStart takes 59
// columns with its closing blank, the shared count 6, the flags 9 and the progress 27 before its
// trailing blank: 101 together, as in the heading. The widths are minimums, so a longer name
// shifts the rest of its row.
constexpr const char* kHeaderFormat = "%-8s %-30s %-18s %6s %2s %2s %2s %8s %8s %8s\n";
constexpr const char* kUnderline =
    "-------- ------------------------------ ------------------ ------ -- -- -- -------- -------- --------\n";
constexpr const char* kRowStart = "%-8s %-30s %-18s ";
constexpr const char* kSharedCount = "%6d";
// Six blanks, the width of kSharedCount, so the flags stay in their columns when there is no
// shared lock.
constexpr const char* kNoSharedLocks = "      ";
constexpr const char* kFlags = " %2s %2s %2s";
constexpr const char* kProgress = " %8d %8d %8d ";
constexpr const char* kNotFound = "?";
constexpr const char* kCommandLockLine = "            \"%s\".\"%s\"\n";

// Lock scopes and command identifiers as listCommandLocks compares them with the values in the
// rows.
constexpr int32_t kIndexScope = 0;
constexpr int32_t kDatabaseScope = 1;
constexpr int32_t kEnable = 1;
constexpr int32_t kDisable = 2;

// One piece: a new last element of the list and on standard output.
void write(const std::string& piece, std::list<std::string>& messages, bool flush = true) {
    messages.push_back(piece);
    std::fputs(piece.c_str(), stdout);
    if (flush) std::fflush(stdout);
}

// The message of the scratch object as "\n" + two blanks + text + "\n";
// an empty piece when no text can be made.
void writeMessage(const TvxError& message, std::list<std::string>& messages) {
    char buffer[kMessageBuffer] = {};
    std::string piece;
    // A return of 0 leaves piece empty, yet it is still written and so adds an empty element to
    // the list. The text "abc" would become "\n  abc\n".
    if (TvxErrorGenerateMessage(kMessageFile, &message.ivErrorInfo, kMessageBuffer, buffer,
                                message.ivOldestFirst) != 0)
        piece = std::string("\n  ") + buffer + "\n";
    write(piece, messages);
}

// An informational message with its numbers as inserts, written.
void writeInformational(int code, uint64_t reason, std::initializer_list<int32_t> inserts, uint16_t function,
                        std::list<std::string>& messages) {
    // A scratch object carries the message, so the caller's error object is untouched by
    // informational output.
    TvxError message;
    TvxErrorSetTvxInformational(code, probeId(function), reason, &message.ivErrorInfo);
    // The inserts are added after the code is set and in the order given, which is the order the
    // message receives them.
    for (int32_t insert : inserts) message.addMsgParameter(static_cast<int>(insert));
    writeMessage(message, messages);
}

// Appends a formatted part to a line buffer; the buffer bounds the line.
class Line {
public:
    // Successive calls continue where the last one stopped. The arguments go to snprintf
    // unchecked, so their types must match the format, and strings must be passed as C strings.
    template <typename... Args>
    void add(const char* format, Args... args) {
        // One byte is kept for the terminating zero; once 1023 characters are in, further parts
        // are dropped.
        if (ivUsed >= kLineBuffer - 1) return;
        const int n = std::snprintf(ivBuffer + ivUsed, kLineBuffer - ivUsed, format, args...);
        // snprintf returns the length it wanted, not what it stored, so the advance is capped.
        // With 1000 characters used and a part of 30, 24 bytes are left: 30 is not below 24, so
        // ivUsed grows by 23 to 1023. A negative return adds nothing.
        if (n > 0)
            ivUsed += static_cast<size_t>(n) < kLineBuffer - ivUsed ? static_cast<size_t>(n)
                                                                    : kLineBuffer - 1 - ivUsed;
    }
    std::string text() const { return std::string(ivBuffer, ivUsed); }

private:
    char ivBuffer[kLineBuffer] = {};
    size_t ivUsed = 0;
};

// The schema and name beside the identifier in the catalog lists, "?" and
// "?" when the lists lack it; the walk ends with the shortest list.
std::pair<std::string, std::string> namesOf(const char* identifier, const std::list<std::string>& identifiers,
                                            const std::list<std::string>& schemas,
                                            const std::list<std::string>& names) {
    auto id = identifiers.begin();
    auto schema = schemas.begin();
    auto name = names.begin();
    // The three iterators advance together, because a position in one list belongs to the same
    // position in the others. The first match wins if an identifier occurs twice.
    for (; id != identifiers.end() && schema != schemas.end() && name != names.end(); ++id, ++schema, ++name)
        if (*id == identifier) return {*schema, *name};
    return {kNotFound, kNotFound};
}

// The empty string is padded by the "%2s" of kFlags, so a missing lock shows as two blanks. Both
// results are literals and stay valid after the return.
const char* flag(const TVXLM_STATUS_LOCK* lock) { return lock != nullptr ? "1" : ""; }

// Writes the heading, one piece per index entry, the totals and a closing empty line. With no
// entries the heading and totals still appear.
void writeListing(const std::string& database, const TVXLM_LOCK_STATUS& status,
                  const std::list<std::string>& identifiers, const std::list<std::string>& schemas,
                  const std::list<std::string>& names, std::list<std::string>& messages) {
    Line header;
    // The empty line, the heading and the underline are gathered in one Line, so they form a
    // single element of the message list.
    header.add("%s", "\n");
    header.add(kHeaderFormat, "DATABASE", "SCHEMA", "INDEX", "S", "U", "IX", "X", "INSERTED", "UPDATED",
               "DELETED");
    header.add("%s", kUnderline);
    write(header.text(), messages);

    for (uint32_t i = 0; i < status.uIndexCount; ++i) {
        const TVXLM_STATUS_INDEX& entry = status.pIndexes[i];
        // strnlen stops at the size of the array, so a name that fills it without a terminating
        // zero is not read past its end.
        const std::string identifier(entry.indexName, strnlen(entry.indexName, sizeof entry.indexName));
        const auto [schema, name] = namesOf(identifier.c_str(), identifiers, schemas, names);
        Line row;
        row.add(kRowStart, database.c_str(), schema.c_str(), name.c_str());
        if (entry.SLockCount != 0)
            row.add(kSharedCount, static_cast<int>(entry.SLockCount));
        else
            row.add("%s", kNoSharedLocks);
        row.add(kFlags, flag(entry.pULock), flag(entry.pIXLock), flag(entry.pXLock));
        // The counters belong to the holder of the update lock, so without that lock the three
        // columns are left off and the row ends after the flags.
        if (entry.pULock != nullptr) {
            const UpdateStatus progress = updateStatusOf(entry);
            row.add(kProgress, progress.inserted, progress.updated, progress.deleted);
        }
        row.add("%s", "\n");
        write(row.text(), messages);
    }

    // The slot count decides which message fits. With 3 entries, 5 in use and 100 slots, 382 gets
    // the inserts 3, 5 and 100; with 0 slots, 381 gets just the 3.
    if (status.uIndexSlots != 0)
        writeInformational(
            382, 3,
            {static_cast<int32_t>(status.uIndexCount), static_cast<int32_t>(status.uIndexesInUse),
             static_cast<int32_t>(status.uIndexSlots)},
            TVX_FN_CONTROL_LIST_LOCKS, messages);
    else
        writeInformational(381, 3, {static_cast<int32_t>(status.uIndexCount)}, TVX_FN_CONTROL_LIST_LOCKS,
                           messages);
    write("\n", messages);
}

// Both forms: the status of the database (no index) or of one index.
uint32_t list(const std::string& instance, const std::string& database, const char* indexIdentifier,
              const std::list<std::string>& identifiers, const std::list<std::string>& schemas,
              const std::list<std::string>& names, TvxError& error, std::list<std::string>& messages) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CONTROL_LIST_LOCKS), result);
    LockService service;
    if ((result = service.attach(instance, error, TVX_FN_CONTROL_LIST_LOCKS, 1)) != 0) return result;
    TVXLM_LOCK_STATUS* status = nullptr;
    TVXLM_LOCK_ERROR lockError{0, 0};
    // The listing is written only after the status has been obtained, so a failure leaves neither
    // a heading nor a partial table. Success with a null status writes nothing and keeps the
    // result 0.
    if (TvxGetLockingStatus(service.handle(), database.c_str(), indexIdentifier, &status, &lockError) !=
        TVXLM_RC_OK) {
        result = lockFailed(error, lockError, TVX_FN_CONTROL_LIST_LOCKS, 2, Record::Trace);
    } else if (status != nullptr) {
        writeListing(database, *status, identifiers, schemas, names, messages);
    }
    // Freed only after writeListing, which reads the entries directly from this memory, and before
    // the service is detached.
    if (status != nullptr) TvxFreeStatusMemory(status);
    return result = service.detach(result, error, TVX_FN_CONTROL_LIST_LOCKS, 4, Record::Trace);
}

}  // namespace

uint32_t TvxControl::listLocks(const std::string& instance, const std::string& database,
                               const std::list<std::string>& identifiers,
                               const std::list<std::string>& schemas, const std::list<std::string>& names,
                               TvxError& error, std::list<std::string>& messages) {
    return list(instance, database, nullptr, identifiers, schemas, names, error, messages);
}

uint32_t TvxControl::listLocks(const std::string& instance, const std::string& database,
                               const std::string& indexIdentifier, const std::string& indexSchema,
                               const std::string& indexName, TvxError& error,
                               std::list<std::string>& messages) {
    // One-element lists let namesOf find the schema and name the caller gave. The temporary lists
    // live until the call to list has returned.
    return list(instance, database, indexIdentifier.c_str(), {indexIdentifier}, {indexSchema}, {indexName},
                error, messages);
}

// Works from the rows passed in and does not use the lock service. Index rows are written as they
// are met; the database row is held back until after them.
uint32_t TvxControl::listCommandLocks(std::list<TvxCommandLock>& locks, TvxError& error,
                                      std::list<std::string>& messages) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CONTROL_LIST_COMMAND_LOCKS), result);
    try {
        bool indexLines = false;
        // Points into the caller's list rather than copying the row. A later database row replaces
        // an earlier one, so at most one database message is written.
        TvxCommandLock* databaseLock = nullptr;
        for (TvxCommandLock& lock : locks) {
            const int32_t scope = lock.ivLockScope.getValue();
            if (scope == kDatabaseScope) databaseLock = &lock;
            // Rows whose scope is neither 0 nor 1 are passed over without output.
            if (scope != kIndexScope) continue;
            // The heading waits for the first index row, so a list without index rows gets neither
            // the heading nor its closing empty line.
            if (!indexLines) writeInformational(393, 3, {}, TVX_FN_CONTROL_LIST_COMMAND_LOCKS, messages);
            indexLines = true;
            Line line;
            line.add(kCommandLockLine, lock.getIndexSchema().c_str(), lock.getIndexName().c_str());
            // The lines go out with the empty line that closes them.
            write(line.text(), messages, false);
        }
        if (indexLines) write("\n", messages);
        if (databaseLock != nullptr) {
            const int32_t command = databaseLock->ivCommandIdentifier.getValue();
            // Disable gives 392, enable 391 and any other command identifier 390.
            const int code = command == kDisable ? 392 : command == kEnable ? 391 : 390;
            writeInformational(code, 7, {}, TVX_FN_CONTROL_LIST_COMMAND_LOCKS, messages);
            write("\n", messages);
        }
    } catch (...) {
        // Pieces written before the exception stay in the message list; the error and the result 1
        // tell the caller that the listing is incomplete.
        result = fail(error, 103, TVX_FN_CONTROL_LIST_COMMAND_LOCKS, 11, Record::TraceAndLog,
                      TvxExceptionCaughtText.c_str());
    }
    return result;
}
