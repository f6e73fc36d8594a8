// One libpq session on the database of a kit instance, for the benchmarks
// that time PostgreSQL's own statements beside ours: statements with their
// results, and COPY ... FROM STDIN.
#ifndef TVXBENCH_PQ_H
#define TVXBENCH_PQ_H

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace tvxbench {

using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The session on database tvxdb of the instance whose server listens in
// socketDir, as the caller's own identity (a superuser of the kit's
// cluster). A failure (what failed and the server's message) goes to
// `fail`, which ends the run; without one it is thrown as a
// std::runtime_error.
class PgSession {
public:
    using Failure = void (*)(const std::string& message);

    explicit PgSession(const std::string& socketDir, Failure fail = nullptr) : fail_(fail) {
        const char* keys[] = {"host", "port", "dbname", nullptr};
        const char* values[] = {socketDir.c_str(), "5432", "tvxdb", nullptr};
        conn_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string message = "connect: " + error();
            PQfinish(conn_);
            conn_ = nullptr;
            failed(message);
        }
    }
    ~PgSession() { PQfinish(conn_); }
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    PgResult exec(const std::string& sql) {
        PgResult r(PQexec(conn_, sql.c_str()), PQclear);
        const ExecStatusType st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) failed(sql.substr(0, 300) + "\n" + error());
        return r;
    }

    // COPY ... FROM STDIN of rows already in the text format.
    void copyIn(const std::string& sql, const std::string& data) {
        PgResult r(PQexec(conn_, sql.c_str()), PQclear);
        if (PQresultStatus(r.get()) != PGRES_COPY_IN) failed(sql + "\n" + error());
        constexpr size_t kPiece = 1 << 20;
        for (size_t at = 0; at < data.size(); at += kPiece)
            if (PQputCopyData(conn_, data.data() + at,
                              static_cast<int>(std::min(kPiece, data.size() - at))) != 1)
                failed("COPY: " + error());
        if (PQputCopyEnd(conn_, nullptr) != 1) failed("COPY: " + error());
        PgResult end(PQgetResult(conn_), PQclear);
        if (PQresultStatus(end.get()) != PGRES_COMMAND_OK) failed("COPY: " + error());
        while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    }

private:
    [[noreturn]] void failed(const std::string& message) const {
        if (fail_ != nullptr) fail_(message);
        throw std::runtime_error(message);
    }
    std::string error() const { return PQerrorMessage(conn_); }

    Failure fail_;
    PGconn* conn_ = nullptr;
};

}  // namespace tvxbench

#endif
