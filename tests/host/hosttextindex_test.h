// Helpers of the text index registry tests: scripts run by `xdqkit sql` and
// the property string fetched through the call-level interface.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/host/hostdb_fixture.h"

namespace hosttest {

struct KitRun {
    int exitCode = -1;
    std::string errors;  // standard error
};

// Writes `script` to a file of its own (mode 0600, the caller's) and runs it
// with `xdqkit sql` on the test instance's first database.
inline KitRun kitSql(const std::string& script, const std::string& extra = "") {
    static int serial = 0;
    const std::string base =
        kitRoot() + "/script." + std::to_string(::getpid()) + "." + std::to_string(++serial);
    KitRun r;
    FILE* f = std::fopen((base + ".ddl").c_str(), "w");
    if (f == nullptr) return r;
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const int rc = run("bash " TVX_TEST_KIT " sql " + kitRoot() + " --instance " + kInstance + " " + extra +
                       " " + base + ".ddl 2>" + base + ".err");
    r.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.errors = readFile(base + ".err");
    std::remove((base + ".ddl").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

// XDQHOST.TEXT_PROPS(name) through the interface; `state` gets the SQLSTATE
// of a failure.
inline std::string textProps(SQLHDBC dbc, const std::string& name, std::string* state = nullptr) {
    SQLHSTMT h = nullptr;
    std::string out;
    if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h) != SQL_SUCCESS) return out;
    const std::string text = "VALUES XDQHOST.TEXT_PROPS('" + name + "')";
    if (SQLExecDirect(h, sqlText(text), SQL_NTS) == SQL_SUCCESS && SQLFetch(h) == SQL_SUCCESS) {
        unsigned char buf[2048];
        SQLINTEGER ind = 0;
        if (SQLGetData(h, 1, SQL_C_BINARY, buf, sizeof buf, &ind) == SQL_SUCCESS && ind >= 0)
            out.assign(reinterpret_cast<char*>(buf), static_cast<size_t>(ind));
    } else if (state != nullptr) {
        *state = diag(SQL_HANDLE_STMT, h).state;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    return out;
}

}  // namespace hosttest
