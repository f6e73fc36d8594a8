// What the command lock's kit tests share: the catalog that the
// installation's script makes in schema XDQEXT of the kit's database (one per
// database, hence the CTest lock xdqext), the committed rows of
// TCOMMANDLOCKS as another session sees them, whether any session holds
// the table lock, rows written behind the class's back, the protected steps
// in reach, and the current error entry as values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tvxcmdlk.h"

namespace locktest {

using utiltest::describe;
using utiltest::holdsNoError;

// A committed row: scope, identifier, command, process, thread, partition.
struct Row {
    int scope;
    std::string identifier;
    int command;
    long long process;
    long long thread;
    int node;
    bool operator==(const Row&) const = default;
    bool operator<(const Row& o) const {
        return std::tie(scope, identifier, command, process, thread, node) <
               std::tie(o.scope, o.identifier, o.command, o.process, o.thread, o.node);
    }
};

inline void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.scope << " '" << r.identifier << "' " << r.command << " " << r.process << " " << r.thread
        << " " << r.node << "}";
}

// The current entry as the conflict test sets it: kind, reason, function
// and probe, and how many inserts.
struct Entry {
    int kind;
    int code;
    uint64_t function;
    uint64_t probe;
    int inserts;
    bool operator==(const Entry&) const = default;
};

inline Entry entryOf(const TvxError& error) {
    const TvxErrorEntry& e = error.currentEntry();
    return {e.kind, e.errorCode, e.functionId, e.reason, e.insertCount};
}

inline void PrintTo(const Entry& e, std::ostream* os) {
    *os << "kind " << e.kind << " code " << e.code << " function 0x" << std::hex << e.function << std::dec
        << " probe " << e.probe << " inserts " << e.inserts;
}

// A conflict refused by checkConstraint.
inline Entry conflict(int code) {
    return {TVX_ERROR_TVX, code, 0x1B000000u | TVX_FN_COMMAND_LOCK_CHECK, 11, 0};
}

// The protected steps in reach.
struct LockProbe : TvxCommandLock {
    using TvxCommandLock::checkConstraint;
    using TvxCommandLock::deleteRow;
    using TvxCommandLock::insertRow;
    using TvxCommandLock::lockTable;
    using TvxCommandLock::TvxCommandLock;
};

inline bool registered(const TvxCommandLock* lock) {
    const auto& list = TvxCommandLock::cvInstanceList;
    return std::find(list.begin(), list.end(), lock) != list.end();
}

class LockTable : public ixtest::Catalog {
protected:
    // The rows another session sees, in scope and identifier order.
    std::vector<Row> rows() {
        std::string errors;
        const auto found = hosttest::psqlRows(
            "SELECT lockscope, indexidentifier, commandidentifier, processidentifier, threadidentifier, "
            "nodenumber FROM xdqext.tcommandlocks",
            &errors);
        EXPECT_EQ(errors, "");
        std::vector<Row> out;
        for (const auto& f : found) {
            if (f.size() != 6) {
                ADD_FAILURE() << "row of " << f.size() << " fields";
                continue;
            }
            out.push_back({std::stoi(f[0]), f[1], std::stoi(f[2]), std::stoll(f[3]), std::stoll(f[4]),
                           std::stoi(f[5])});
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Whether any session holds a lock on TCOMMANDLOCKS.
    bool tableLocked() {
        std::string errors;
        const auto found = hosttest::psqlRows(
            "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation JOIN pg_namespace n ON "
            "n.oid = c.relnamespace WHERE n.nspname = 'xdqext' AND c.relname = 'tcommandlocks'",
            &errors);
        EXPECT_EQ(errors, "");
        return found.size() != 1 || found[0].size() != 1 || found[0][0] != "0";
    }
    // A row of another command, committed.
    void insertLock(int scope, const std::string& identifier, int command = 9, long long process = 1,
                    long long thread = 2, int node = 0) {
        run("INSERT INTO XDQEXT.TCOMMANDLOCKS (COMMANDIDENTIFIER, INDEXIDENTIFIER, LOCKSCOPE, "
            "PROCESSIDENTIFIER, THREADIDENTIFIER, NODENUMBER, LOCKTIME) VALUES (" +
            std::to_string(command) + ", '" + identifier + "', " + std::to_string(scope) + ", " +
            std::to_string(process) + ", " + std::to_string(thread) + ", " + std::to_string(node) +
            ", CURRENT TIMESTAMP)");
    }
    void deleteLocks() { run("DELETE FROM XDQEXT.TCOMMANDLOCKS"); }
};

}  // namespace locktest
