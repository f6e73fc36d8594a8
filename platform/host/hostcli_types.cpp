// Type codes: the host's SQL and C type codes and the driver's.
#include "host/hostcli_handles.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace host::cli::detail {

// Replaces the host's own large-object, XML and graphic codes with standard ODBC codes; a code not
// listed passes unchanged. hostSqlType does not undo this exactly: XML and DBCLOB go out as long
// text, and long text comes back as CLOB.
SQLSMALLINT driverSqlType(SQLSMALLINT t) {
    switch (t) {
        case host::cli::SQL_BLOB:
            return SQL_LONGVARBINARY;
        case host::cli::SQL_CLOB:
        case host::cli::SQL_XML:
            return SQL_LONGVARCHAR;
        case host::cli::SQL_DBCLOB:
        case host::cli::SQL_LONGVARGRAPHIC:
            return SQL_WLONGVARCHAR;
        case host::cli::SQL_GRAPHIC:
            return SQL_WCHAR;
        case host::cli::SQL_VARGRAPHIC:
            return SQL_WVARCHAR;
        default:
            return t;
    }
}

// The listed C types are the same code on both sides and pass through. A caller has to test for 0
// before handing the result to the driver.
SQLSMALLINT driverCType(SQLSMALLINT t) {
    switch (t) {
        case SQL_C_CHAR:
        case SQL_C_LONG:
        case SQL_C_SHORT:
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE:
        case SQL_C_TYPE_DATE:
        case SQL_C_TYPE_TIME:
        case SQL_C_TYPE_TIMESTAMP:
        case SQL_C_BINARY:
        case SQL_C_SBIGINT:
            return t;
        case host::cli::SQL_C_DBCHAR:
            return SQL_C_WCHAR;  // unixODBC's wide characters are UTF-16
        default:
            return 0;  // no driver form: locators are served by the layer itself (hostcli_lob.cpp)
    }
}

// Folds the driver's codes into those reported to the host, so wide and narrow text end up alike:
// SQL_WCHAR becomes SQL_CHAR, as SQL_WVARCHAR becomes SQL_VARCHAR.
SQLSMALLINT hostSqlType(SQLSMALLINT t) {
    switch (t) {
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR:
            return host::cli::SQL_CLOB;  // text
        case SQL_LONGVARBINARY:
            return host::cli::SQL_BLOB;  // bytea
        case SQL_VARBINARY:
            return host::cli::SQL_BLOB;
        case SQL_WCHAR:
            return SQL_CHAR;
        case SQL_WVARCHAR:
            return SQL_VARCHAR;
        case SQL_FLOAT:
            return SQL_DOUBLE;  // float8: PostgreSQL has one double type
        // Both the older and the newer ODBC date and time codes can arrive; each pair leaves as
        // its SQL_TYPE_ form.
        case SQL_TYPE_DATE:
        case SQL_DATE:
            return SQL_TYPE_DATE;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return SQL_TYPE_TIME;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            return SQL_TYPE_TIMESTAMP;
        default:
            return t;
    }
}

}  // namespace host::cli::detail
