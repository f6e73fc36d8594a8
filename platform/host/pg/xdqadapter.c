/* The server module of the host stand-in, loaded by PostgreSQL from the
 * installation's lib folder (dynamic_library_path): the host's built-in
 * SYSTARQ.PACK_TEXT_KEY, and the routine adapter (xdqadapter_routine.c).
 *
 * A packed key holds one piece per argument: a 2-byte little-endian length,
 * then the value. Integers are 8 bytes little-endian, every other number
 * the 8 bytes of a double; timestamp, date and time are their packed-decimal
 * internal forms (10, 4 and 3 bytes, platform/host/host_format.h); character
 * and binary values are their bytes. Two keys are equal exactly when their
 * values are. */
#include "postgres.h"

#include "catalog/pg_type.h"
#include "fmgr.h"
#include "utils/builtins.h"
#include "utils/date.h"
#include "utils/datetime.h"
#include "utils/lsyscache.h"
#include "utils/timestamp.h"

#include "xdqadapter_pack.h"

PG_MODULE_MAGIC;

#define XDQ_KEY_MAX 4096

/* Packed decimal, two digits a byte, high nibble first. */
static void pack_digits(unsigned char* out, const char* digits, int count) {
    for (int i = 0; i < count; i += 2)
        out[i / 2] = (unsigned char)(((digits[i] - '0') << 4) | (digits[i + 1] - '0'));
}

/* A key as it is packed: on the stack and bounded, so that a row's key
 * costs the result's allocation alone, or, given `unbounded`, appended to
 * it. */
typedef struct PackedKey {
    StringInfo unbounded;
    int len;
    unsigned char data[XDQ_KEY_MAX];
} PackedKey;

static void append_piece(PackedKey* key, const void* value, int length) {
    unsigned char prefix[2];
    prefix[0] = (unsigned char)(length & 0xFF);
    prefix[1] = (unsigned char)((length >> 8) & 0xFF);
    if (key->unbounded != NULL) {
        appendBinaryStringInfo(key->unbounded, (const char*)prefix, 2);
        appendBinaryStringInfo(key->unbounded, (const char*)value, length);
        return;
    }
    if (key->len + 2 + length > XDQ_KEY_MAX)
        ereport(ERROR, (errcode(ERRCODE_STRING_DATA_RIGHT_TRUNCATION),
                        errmsg("the packed key is longer than %d bytes", XDQ_KEY_MAX)));
    memcpy(key->data + key->len, prefix, 2);
    memcpy(key->data + key->len + 2, value, (size_t)length);
    key->len += 2 + length;
}

static void append_int64(PackedKey* key, int64 v) {
    unsigned char b[8];
    uint64 u = (uint64)v;
    for (int i = 0; i < 8; ++i) b[i] = (unsigned char)((u >> (8 * i)) & 0xFF);
    append_piece(key, b, 8);
}

static void append_double(PackedKey* key, double v) {
    unsigned char b[8];
    uint64 u;
    memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) b[i] = (unsigned char)((u >> (8 * i)) & 0xFF);
    append_piece(key, b, 8);
}

/* false, appending nothing, outside the host's years 1 to 9999. */
static bool append_timestamp(PackedKey* key, Timestamp ts) {
    struct pg_tm tm;
    fsec_t fsec;
    char digits[21];
    unsigned char packed[10];
    if (TIMESTAMP_NOT_FINITE(ts) || timestamp2tm(ts, NULL, &tm, &fsec, NULL, NULL) != 0 || tm.tm_year < 1 ||
        tm.tm_year > 9999)
        return false;
    snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d%06d", tm.tm_year, tm.tm_mon, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec, (int)fsec);
    pack_digits(packed, digits, 20);
    append_piece(key, packed, 10);
    return true;
}

static bool append_date(PackedKey* key, DateADT d) {
    int y, m, day;
    char digits[9];
    unsigned char packed[4];
    if (DATE_NOT_FINITE(d)) return false;
    j2date(d + POSTGRES_EPOCH_JDATE, &y, &m, &day);
    if (y < 1 || y > 9999) return false;
    snprintf(digits, sizeof digits, "%04d%02d%02d", y, m, day);
    pack_digits(packed, digits, 8);
    append_piece(key, packed, 4);
    return true;
}

static void append_time(PackedKey* key, TimeADT t) {
    struct pg_tm tm;
    fsec_t fsec;
    char digits[7];
    unsigned char packed[3];
    time2tm(t, &tm, &fsec);
    snprintf(digits, sizeof digits, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    pack_digits(packed, digits, 6);
    append_piece(key, packed, 3);
}

PG_FUNCTION_INFO_V1(xdq_pack_text_key);

/* The base types of a call site's arguments, looked up at its first call. */
static const Oid* argument_types(FunctionCallInfo fcinfo) {
    Oid* types = fcinfo->flinfo->fn_extra;
    if (types == NULL) {
        if (get_fn_expr_variadic(fcinfo->flinfo))
            ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                            errmsg("PACK_TEXT_KEY takes the key values one by one, not as an array")));
        types = MemoryContextAlloc(fcinfo->flinfo->fn_mcxt, sizeof(Oid) * (PG_NARGS() + 1));
        for (int i = 0; i < PG_NARGS(); ++i) types[i] = getBaseType(get_fn_expr_argtype(fcinfo->flinfo, i));
        fcinfo->flinfo->fn_extra = types;
    }
    return types;
}

/* What pack_value did with a value. */
typedef enum { PACKED, TYPE_NOT_TAKEN, OUT_OF_RANGE } PackOutcome;

/* One value's piece; nothing appended unless PACKED. */
static PackOutcome pack_value(PackedKey* key, Oid type, Datum v) {
    switch (type) {
        case INT2OID:
            append_int64(key, DatumGetInt16(v));
            return PACKED;
        case INT4OID:
            append_int64(key, DatumGetInt32(v));
            return PACKED;
        case INT8OID:
            append_int64(key, DatumGetInt64(v));
            return PACKED;
        case FLOAT4OID:
            append_double(key, DatumGetFloat4(v));
            return PACKED;
        case FLOAT8OID:
            append_double(key, DatumGetFloat8(v));
            return PACKED;
        case NUMERICOID:
            append_double(key, DatumGetFloat8(DirectFunctionCall1(numeric_float8, v)));
            return PACKED;
        case TIMESTAMPOID:
            return append_timestamp(key, DatumGetTimestamp(v)) ? PACKED : OUT_OF_RANGE;
        case DATEOID:
            return append_date(key, DatumGetDateADT(v)) ? PACKED : OUT_OF_RANGE;
        case TIMEOID:
            append_time(key, DatumGetTimeADT(v));
            return PACKED;
        case BPCHAROID:
        case VARCHAROID:
        case TEXTOID:
        case BYTEAOID: {
            struct varlena* s = PG_DETOAST_DATUM_PACKED(v);
            append_piece(key, VARDATA_ANY(s), (int)VARSIZE_ANY_EXHDR(s));
            return PACKED;
        }
        case UNKNOWNOID: { /* a literal of no declared type: its characters */
            const char* text = DatumGetCString(v);
            append_piece(key, text, (int)strlen(text));
            return PACKED;
        }
        default:
            return TYPE_NOT_TAKEN;
    }
}

void xdq_pack_row_value(StringInfo key, Oid type, Oid output, Datum v) {
    PackedKey to;
    to.unbounded = key;
    to.len = 0;
    if (pack_value(&to, type, v) != PACKED) {
        char* text = OidOutputFunctionCall(output, v);
        append_piece(&to, text, (int)strlen(text));
        pfree(text);
    }
}

Datum xdq_pack_text_key(PG_FUNCTION_ARGS) {
    PackedKey key;
    bytea* result;
    const Oid* types = argument_types(fcinfo);
    for (int i = 0; i < PG_NARGS(); ++i)
        if (PG_ARGISNULL(i)) PG_RETURN_NULL();
    key.unbounded = NULL;
    key.len = 0;
    for (int i = 0; i < PG_NARGS(); ++i) {
        const PackOutcome outcome = pack_value(&key, types[i], PG_GETARG_DATUM(i));
        if (outcome == TYPE_NOT_TAKEN)
            ereport(ERROR,
                    (errcode(ERRCODE_DATATYPE_MISMATCH),
                     errmsg("PACK_TEXT_KEY does not take values of type %s", format_type_be(types[i]))));
        if (outcome == OUT_OF_RANGE)
            ereport(ERROR,
                    (errcode(ERRCODE_DATETIME_VALUE_OUT_OF_RANGE),
                     errmsg("%s out of the host's range", types[i] == DATEOID ? "date" : "timestamp")));
    }
    result = (bytea*)palloc(VARHDRSZ + key.len);
    SET_VARSIZE(result, VARHDRSZ + key.len);
    memcpy(VARDATA(result), key.data, (size_t)key.len);
    PG_RETURN_BYTEA_P(result);
}
