/* Column type information of libTVXUTIL.so (C++ only).
 *
 * TvxCLITypeInfo is the plain call-level record of one column. The index
 * cache keeps an array of them in shared memory for the processes that read
 * the cache, so its layout is fixed (little-endian, as the processor):
 *
 *   offset  width  field
 *        0  int16  sqlType        SQL type code as the describe call reports it
 *        2      2  padding        never written
 *        4  int32  octetLength    length in bytes
 *        8 uint32  columnSize     size (precision)
 *       12  int16  decimalDigits  scale
 *       14  int16  nullable
 *
 * TvxSQLTypeInfo describes one column of a select list: the text that
 * selects it, the name the host reports, the product's internal name, the
 * type as DDL text and the record above. It is made with what the caller
 * knows and completes itself by describing the column of a prepared select
 * (determineTypeInfo); only the describing writes its fields. */
#ifndef TVXTYPEINFO_H
#define TVXTYPEINFO_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tvxerror.h"

#define TVXUTIL_EXPORT __attribute__((visibility("default")))

struct TvxCLITypeInfo {
    int16_t sqlType;
    uint8_t padding[2];
    int32_t octetLength;
    uint32_t columnSize;
    int16_t decimalDigits;
    int16_t nullable;
};
static_assert(sizeof(TvxCLITypeInfo) == 16, "call-level type record layout");
static_assert(offsetof(TvxCLITypeInfo, sqlType) == 0, "call-level type record layout");
static_assert(offsetof(TvxCLITypeInfo, octetLength) == 4, "call-level type record layout");
static_assert(offsetof(TvxCLITypeInfo, columnSize) == 8, "call-level type record layout");
static_assert(offsetof(TvxCLITypeInfo, decimalDigits) == 12, "call-level type record layout");
static_assert(offsetof(TvxCLITypeInfo, nullable) == 14, "call-level type record layout");

class TvxCLISelectAbstractStmt;

class TVXUTIL_EXPORT TvxSQLTypeInfo {
public:
    TvxSQLTypeInfo();
    explicit TvxSQLTypeInfo(const std::string& columnExpression);
    TvxSQLTypeInfo(const TvxSQLTypeInfo&) = default;
    TvxSQLTypeInfo& operator=(const TvxSQLTypeInfo&) = default;
    virtual ~TvxSQLTypeInfo();

    /* Describes column `position` (from 1) of the prepared select through its
     * getTypeInfo. 0 on success. */
    virtual unsigned determineTypeInfo(TvxCLISelectAbstractStmt& select, int position, TvxError& error);

    const TvxCLITypeInfo& asTvxCLITypeInfo() const { return ivCLITypeInfo; }
    /* Copies the five fields into the target, leaving its padding as it was. */
    unsigned asCLITypeInfo(TvxCLITypeInfo* target, TvxError& error) const;

    /* Read by the classes that compose statements from the description. */
    std::string ivColumnExpression;
    std::string ivColumnNameOrNumber;
    std::string ivInternalColumnName;
    std::string ivTypeDefinition;
    std::string ivUDTBaseType;
    bool ivIsUDT;
    bool ivIsVariableLength;
    bool ivIsGraphic;
    bool ivIsBinary;
    TvxCLITypeInfo ivCLITypeInfo;

protected:
    void setColumnExpression(const std::string& text) { ivColumnExpression = text; }
    void setColumnNameOrNumber(const std::string& text) { ivColumnNameOrNumber = text; }
    void setTypeDefinition(const std::string& text) { ivTypeDefinition = text; }
    void setUDTBaseType(const std::string& text) { ivUDTBaseType = text; }

    friend class TvxCLISelectAbstractStmt;
};

#endif
