// The authority checks of TvxXDQCatalog: CONTROL and INDEX on a table,
// CREATEIN on a schema, IMPLICIT_SCHEMA on the database, and their
// combination for the creation of a text index.
//
// Every test is asked for a grantee. The forms without one ask for the
// connection's user identifier, so that a client command checks the user
// it connected as and a server command the caller's verified authorization
// id. Only rows of exactly that grantee count: what PUBLIC or a group holds
// is not seen. A test asks one question in the common frame
// (tvxcatalog_query.h): a row means held; no row or a failed step means not
// held, the failing step's error left in the error object.
#include "tvxcat.h"
#include "tvxcatalog_query.h"
#include "tvxutil.h"
#include "tvxutil_fail.h"

using tvxcat::Question;
using tvxutil::fail;
using tvxutil::failInternal;
using tvxutil::Record;

namespace {

constexpr uint64_t kProbeControl = 0x1B000147;
constexpr uint64_t kProbeDirectControl = 0x1B000148;
constexpr uint64_t kProbeTabCreate = 0x1B000154;
constexpr uint64_t kProbeTabIndex = 0x1B000155;
constexpr uint64_t kProbeImplicitSchema = 0x1B000156;
constexpr uint64_t kProbeCreateIn = 0x1B000157;

constexpr uint64_t kPointCaught = 99;

constexpr const char* kControl =
    "SELECT 1 FROM {SCHEMA}.{TABAUTH} WHERE {TABAUTH_TABSCHEMA}=? AND {TABAUTH_TABNAME}=? AND "
    "{TABAUTH_GRANTEE}=? AND {TABAUTH_CONTROLAUTH} IN ('Y','G') FETCH FIRST 1 ROWS ONLY FOR READ ONLY";

constexpr const char* kTabIndex =
    "SELECT 1 FROM {SCHEMA}.{TABAUTH} WHERE {TABAUTH_TABSCHEMA}=? AND {TABAUTH_TABNAME}=? AND "
    "{TABAUTH_GRANTEE}=? AND {TABAUTH_INDEXAUTH} IN ('Y','G') FETCH FIRST 1 ROWS ONLY FOR READ ONLY";

constexpr const char* kCreateIn =
    "SELECT 1  FROM {SCHEMA}.{SCHEMAAUTH} WHERE {SCHEMAAUTH_SCHEMANAME}=? AND {SCHEMAAUTH_GRANTEE}=? AND "
    "{SCHEMAAUTH_CREATEINAUTH} IN ('Y','G')  FETCH FIRST 1 ROWS ONLY FOR READ ONLY";

constexpr const char* kImplicitSchema =
    "SELECT 1  FROM {SCHEMA}.{DBAUTH} WHERE {DBAUTH_GRANTEE}=? AND {DBAUTH_IMPLSCHEMAAUTH}= 'Y' FETCH FIRST "
    "1 "
    "ROWS ONLY FOR READ ONLY";

// 0 when the question finds a row, else 1; under the test's trace guard,
// an exception being 103.
unsigned held(TvxXDQCatalog& catalog, uint64_t probe, const char* text,
              std::initializer_list<tvxcat::Input> inputs, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(probe, rc);
    try {
        Question question(catalog, text);
        bool found = false;
        rc = question.ask(inputs, {}, found, error) == 0 && found ? 0 : 1;
    } catch (...) {
        rc = failInternal(error, probe, kPointCaught, TvxExceptionCaughtText);
    }
    return rc;
}

}  // namespace

bool TvxXDQCatalog::checkControlAuthority(const std::string& tableSchema, const std::string& tableName,
                                          TvxError& error) {
    return checkControlAuthority(ivConnection.getUserIdentifier(), tableSchema, tableName, error);
}

bool TvxXDQCatalog::checkDirectControlAuthority(const std::string& tableSchema, const std::string& tableName,
                                                TvxError& error) {
    return checkDirectControlAuthority(ivConnection.getUserIdentifier(), tableSchema, tableName, error);
}

unsigned TvxXDQCatalog::checkTabCreateAuthority(const std::string& tableSchema, const std::string& tableName,
                                                const std::string& indexSchema, TvxError& error) {
    return checkTabCreateAuthority(ivConnection.getUserIdentifier(), tableSchema, tableName, indexSchema,
                                   error);
}

unsigned TvxXDQCatalog::checkTabIndexAuthority(const std::string& tableSchema, const std::string& tableName,
                                               TvxError& error) {
    return checkTabIndexAuthority(ivConnection.getUserIdentifier(), tableSchema, tableName, error);
}

unsigned TvxXDQCatalog::checkDbImplicitSchemaAuthority(TvxError& error) {
    return checkDbImplicitSchemaAuthority(ivConnection.getUserIdentifier(), error);
}

unsigned TvxXDQCatalog::checkSchemaCreateInAuthority(const std::string& schema, TvxError& error) {
    return checkSchemaCreateInAuthority(ivConnection.getUserIdentifier(), schema, error);
}

// Not through the virtual table: a derived class that replaces the direct
// test does not change this one.
bool TvxXDQCatalog::checkControlAuthority(const std::string& grantee, const std::string& tableSchema,
                                          const std::string& tableName, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeControl, rc);
    const bool holds = TvxXDQCatalog::checkDirectControlAuthority(grantee, tableSchema, tableName, error);
    rc = holds ? 0 : 1;
    return holds;
}

bool TvxXDQCatalog::checkDirectControlAuthority(const std::string& grantee, const std::string& tableSchema,
                                                const std::string& tableName, TvxError& error) {
    return held(*this, kProbeDirectControl, kControl,
                {{TABLES_TABSCHEMA, tableSchema}, {TABLES_TABNAME, tableName}, {TABAUTH_GRANTEE, grantee}},
                error) == 0;
}

unsigned TvxXDQCatalog::checkTabIndexAuthority(const std::string& grantee, const std::string& tableSchema,
                                               const std::string& tableName, TvxError& error) {
    return held(*this, kProbeTabIndex, kTabIndex,
                {{TABAUTH_TABSCHEMA, tableSchema}, {TABAUTH_TABNAME, tableName}, {TABAUTH_GRANTEE, grantee}},
                error);
}

unsigned TvxXDQCatalog::checkSchemaCreateInAuthority(const std::string& grantee, const std::string& schema,
                                                     TvxError& error) {
    return held(*this, kProbeCreateIn, kCreateIn,
                {{SCHEMAAUTH_SCHEMANAME, schema}, {SCHEMAAUTH_GRANTEE, grantee}}, error);
}

// The grantee is as wide as a table authority's.
unsigned TvxXDQCatalog::checkDbImplicitSchemaAuthority(const std::string& grantee, TvxError& error) {
    return held(*this, kProbeImplicitSchema, kImplicitSchema, {{TABAUTH_GRANTEE, grantee}}, error);
}

// The tests go through the virtual table. Whatever stopped them (a
// privilege not held or a failed statement), the caller sees only 300: a
// failed existence test of the schema leaves its error, so that the
// implicit-schema test fails at once.
unsigned TvxXDQCatalog::checkTabCreateAuthority(const std::string& grantee, const std::string& tableSchema,
                                                const std::string& tableName, const std::string& indexSchema,
                                                TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeTabCreate, rc);
    if (checkControlAuthority(grantee, tableSchema, tableName, error)) return rc;
    error.reset();
    rc = checkTabIndexAuthority(grantee, tableSchema, tableName, error);
    if (rc == 0)
        rc = checkIndexSchemaExistance(indexSchema, error) != 0
                 ? checkDbImplicitSchemaAuthority(grantee, error)
                 : checkSchemaCreateInAuthority(grantee, indexSchema, error);
    if (rc == 0) return rc;
    error.reset();
    return rc = fail(error, 300, kProbeTabCreate, 1, Record::Trace, {grantee, tableSchema, tableName});
}
