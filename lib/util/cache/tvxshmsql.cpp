// The SQL header of an index cache segment: the ten statement texts of the
// cached columns and the VALUES threshold (their compositions are drawn in
// tvxcache.h).
//
//   0   ten text offsets, counted from the segment's start
//   40  valuesThreshold
//   44  the ten texts, each with its zero byte and no further room
//
// Column names go in as delimited identifiers with their inner quotes
// doubled, so that no name can end the identifier and add SQL of its own.
#include <string.h>

#include <exception>

#include "tvxidxlayout.h"

namespace {

constexpr uint64_t kProbeSql = 0x1B000624;
constexpr uint32_t kSqlHeaderSize = sizeof(TvxShmSqlHeader);
// The longest VALUES statement the threshold plans for.
constexpr uint32_t kValuesLimit = 32768;

std::string delimited(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void fail(TvxError& error, uint64_t reason) { tvxcache::fail(error, 103, kProbeSql, reason); }

void dropTrailingComma(std::string& text) {
    if (!text.empty() && text.back() == ',') text.pop_back();
}

}  // namespace

TvxShmHeaderSql::TvxShmHeaderSql(const std::vector<TvxSQLTypeInfo*>& columns, TvxError& error)
    : ivHeader{}, ivSizes{} {
    try {
        build(columns, error);
    } catch (const std::exception&) {
        fail(error, 3);
    }
}

TvxShmHeaderSql::~TvxShmHeaderSql() = default;

void TvxShmHeaderSql::build(const std::vector<TvxSQLTypeInfo*>& columns, TvxError& error) {
    std::string* t = ivTexts;
    t[TVX_SQL_VALUES_PREFIX] = "SELECT * FROM (VALUES ";
    t[TVX_SQL_VALUES_ROW] = "( ";
    t[TVX_SQL_VALUES_SUFFIX] = ") AS TABLE (";
    t[TVX_SQL_TEMP_TABLE] = "DECLARE GLOBAL TEMPORARY TABLE TSHM(";
    t[TVX_SQL_INSERT] = "INSERT INTO SESSION.TSHM VALUES(";
    t[TVX_SQL_SELECT] = "SELECT * FROM SESSION.TSHM";

    for (const TvxSQLTypeInfo* column : columns) {
        if (column == nullptr) {
            fail(error, 1);
            break;
        }
        ivTypeDefinitions.push_back(column->ivTypeDefinition);
        ivColumnNames.push_back(column->ivColumnNameOrNumber);
    }
    for (size_t i = 0; i < ivColumnNames.size(); ++i) {
        const std::string& type = ivTypeDefinitions[i];
        if (type.empty()) {
            fail(error, 2);
            continue;
        }
        const std::string name = delimited(ivColumnNames[i]);
        t[TVX_SQL_VALUES_ROW] += "CAST(? AS " + type + "),";
        t[TVX_SQL_VALUES_SUFFIX] += name + ",";
        t[TVX_SQL_TEMP_TABLE] += name + " " + type + ",";
        t[TVX_SQL_INSERT] += "?,";
    }
    t[TVX_SQL_VALUES_ROW_SCORE] = t[TVX_SQL_VALUES_ROW] + "CAST(? AS DOUBLE))";
    t[TVX_SQL_VALUES_SUFFIX_SCORE] = t[TVX_SQL_VALUES_SUFFIX] + "SCORE)";
    t[TVX_SQL_TEMP_TABLE_SCORE] = t[TVX_SQL_TEMP_TABLE] + "SCORE DOUBLE) NOT LOGGED WITH REPLACE";
    t[TVX_SQL_INSERT_SCORE] = t[TVX_SQL_INSERT] + "?)";
    for (TvxShmSqlText which :
         {TVX_SQL_VALUES_ROW, TVX_SQL_VALUES_SUFFIX, TVX_SQL_TEMP_TABLE, TVX_SQL_INSERT})
        dropTrailingComma(t[which]);
    t[TVX_SQL_VALUES_ROW] += ")";
    t[TVX_SQL_VALUES_SUFFIX] += ")";
    t[TVX_SQL_TEMP_TABLE] += ") NOT LOGGED WITH REPLACE";
    t[TVX_SQL_INSERT] += ")";

    for (int i = 0; i < TVX_SQL_TEXTS; ++i) ivSizes[i] = static_cast<uint32_t>(t[i].size()) + 1;
    // The divisor is the scored suffix's length, as readers outside expect;
    // two texts longer than the limit leave only the empty row list below it.
    const uint32_t prefix = static_cast<uint32_t>(t[TVX_SQL_VALUES_PREFIX].size());
    const uint32_t suffix = static_cast<uint32_t>(t[TVX_SQL_VALUES_SUFFIX_SCORE].size());
    const uint32_t room = prefix + suffix < kValuesLimit ? kValuesLimit - prefix - suffix : 0;
    ivHeader.valuesThreshold = room / suffix + 1;
}

uint32_t TvxShmHeaderSql::getSize() const {
    uint32_t size = kSqlHeaderSize;
    for (uint32_t s : ivSizes) size += s;
    return size;
}

uint32_t TvxShmHeaderSql::asShm(unsigned char* place, uint32_t offset, TvxError& error) {
    if (place == nullptr) {
        fail(error, 1);
        return 1;
    }
    uint32_t at = offset + kSqlHeaderSize;
    for (int i = 0; i < TVX_SQL_TEXTS; ++i) {
        ivHeader.textOffsets[i] = static_cast<int32_t>(at);
        at += ivSizes[i];
    }
    memcpy(place, &ivHeader, kSqlHeaderSize);
    unsigned char* text = place + kSqlHeaderSize;
    for (int i = 0; i < TVX_SQL_TEXTS; ++i) {
        memcpy(text, ivTexts[i].c_str(), ivSizes[i]);
        text += ivSizes[i];
    }
    return 0;
}
