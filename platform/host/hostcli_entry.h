// The table of entry points behind the host's call-level interface
// (hostcli_api.h) and the process's partition number (host_paths.h).
//
// Each of those functions calls the entry of the same name here, which holds
// the implementation until a test replaces it, to give what this server
// never does: a native error code such as +437, success with information, a
// failing end of transaction or disconnect, an SQL type it does not have, a
// partition number of -1. A replacement may call on to `implementations()`.
// Product code never touches the table. A test changes it only while no
// other thread calls the interface, and puts back what it replaced.
#pragma once

#include "host/host_paths.h"
#include "host/hostcli_api.h"

namespace host::cli {

// X(name) for every function of hostcli_api.h.
#define HOSTCLI_FUNCTIONS(X) \
    X(SQLAllocHandle)        \
    X(SQLFreeHandle)         \
    X(SQLSetConnectAttr)     \
    X(SQLConnect)            \
    X(SQLDisconnect)         \
    X(SQLGetInfo)            \
    X(SQLEndTran)            \
    X(SQLSetStmtAttr)        \
    X(SQLPrepare)            \
    X(SQLExecute)            \
    X(SQLExecDirect)         \
    X(SQLFreeStmt)           \
    X(SQLBindParameter)      \
    X(SQLBindCol)            \
    X(SQLRowCount)           \
    X(SQLNumResultCols)      \
    X(SQLDescribeCol)        \
    X(SQLColAttribute)       \
    X(SQLGetCursorName)      \
    X(SQLSetCursorName)      \
    X(SQLFetch)              \
    X(SQLFetchScroll)        \
    X(SQLGetData)            \
    X(SQLGetLength)          \
    X(SQLGetSubString)       \
    X(SQLGetDiagRec)

struct EntryPoints {
#define HOSTCLI_ENTRY_MEMBER(name) decltype(&host::cli::name) name;
    HOSTCLI_FUNCTIONS(HOSTCLI_ENTRY_MEMBER)
#undef HOSTCLI_ENTRY_MEMBER
    decltype(&::hostPartitionNumber) hostPartitionNumber;
    decltype(&::hostSetPartitionNumber) hostSetPartitionNumber;
};

// The table the functions call through.
EntryPoints& entryPoints();
// The implementations, whatever the table holds.
const EntryPoints& implementations();

}  // namespace host::cli
