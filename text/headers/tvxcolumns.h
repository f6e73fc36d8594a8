/* Column descriptions and column lists of libTVXUTIL.so (C++ only).
 *
 * A column description is a TvxSQLTypeInfo made for the role a column plays
 * in a text index (text, key, result or attribute column); the text, result
 * and attribute roles refuse, after the describing, the types and unnamed
 * expressions they cannot serve. A column list description owns an ordered
 * list of descriptions, describes them from one select and composes from
 * them the column definitions, name lists and marker lists that other
 * statements embed; a column list holds the matching values of one row.
 * The attribute and result table columns are such lists; the keys are in
 * tvxkeys.h.
 *
 * Every name written as a delimited identifier has its inner double quotes
 * doubled. Operations return 0 for success and 1 for failure and take the
 * caller's TvxError last.
 *
 * Raw data of a row (writeRawData), a format of the index cache's shared
 * memory:
 *
 *   4 bytes per value   its length indicator, signed 32 bits, native order:
 *                       -1 for NULL, else the number of data bytes
 *   then                the bytes of each non-NULL value in list order, back
 *                       to back, no padding, no terminators */
#ifndef TVXCOLUMNS_H
#define TVXCOLUMNS_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "tvxcli.h"
#include "tvxtypeinfo.h"

/* The indexed column, read directly ("DOC") or through a column function
 * (MYSCHEMA.TOTEXT("DOC")); the function is the schema-qualified name as
 * the index definition gives it, used as given. Accepts the character,
 * binary, graphic, LOB and XML types; anything else is 194 with the type
 * and the name. */
class TVXUTIL_EXPORT TvxTextColumnDescription : public TvxSQLTypeInfo {
public:
    TvxTextColumnDescription(const std::string& columnName, const std::string& columnFunction);
    ~TvxTextColumnDescription() override;
    unsigned determineTypeInfo(TvxCLISelectAbstractStmt& select, int position, TvxError& error) override;

    std::string ivColumnName;     /* as given, without quotes */
    std::string ivColumnFunction; /* empty when the column is read directly */
};

/* A key column: every type is accepted. */
class TVXUTIL_EXPORT TvxKeyColumnDescription : public TvxSQLTypeInfo {
public:
    TvxKeyColumnDescription();
    ~TvxKeyColumnDescription() override;
};

/* A primary-key column: the catalog's name (unquoted) and the internal name
 * ("PK" and its position in two digits). */
class TVXUTIL_EXPORT TvxPrimaryKeyColumnDescription : public TvxKeyColumnDescription {
public:
    TvxPrimaryKeyColumnDescription(const std::string& columnName, const std::string& internalColumnName);
    ~TvxPrimaryKeyColumnDescription() override;
};

/* A view-key column: the internal name only; the describing gives the
 * expression the described name. */
class TVXUTIL_EXPORT TvxViewKeyColumnDescription : public TvxKeyColumnDescription {
public:
    explicit TvxViewKeyColumnDescription(const std::string& internalColumnName);
    ~TvxViewKeyColumnDescription() override;
};

/* A column kept in the index's cache: no LOB (194 with the type and the
 * name) and a name of its own (255), both checked, in that order. */
class TVXUTIL_EXPORT TvxResultColumnDescription : public TvxSQLTypeInfo {
public:
    TvxResultColumnDescription();
    explicit TvxResultColumnDescription(const std::string& columnExpression);
    ~TvxResultColumnDescription() override;
    unsigned determineTypeInfo(TvxCLISelectAbstractStmt& select, int position, TvxError& error) override;
};

/* An attribute column: DOUBLE only (209 with the type and the name), with a
 * name of its own (204). */
class TVXUTIL_EXPORT TvxAttributeColumnDescription : public TvxSQLTypeInfo {
public:
    TvxAttributeColumnDescription();
    explicit TvxAttributeColumnDescription(const std::string& columnExpression);
    ~TvxAttributeColumnDescription() override;
    unsigned determineTypeInfo(TvxCLISelectAbstractStmt& select, int position, TvxError& error) override;
};

/* The descriptions of a column list, owned, in the order of add. State 1
 * (complete) when every column has been described, also when there is
 * none; 0 (pending) after an add. Column definitions and values are made
 * only from a complete description, which must outlive its values. */
class TVXUTIL_EXPORT TvxColumnListDescription {
public:
    TvxColumnListDescription();
    TvxColumnListDescription(const TvxColumnListDescription&) = delete;
    TvxColumnListDescription& operator=(const TvxColumnListDescription&) = delete;
    virtual ~TvxColumnListDescription();

    /* The list owns the column from then on; on failure it stays the
     * caller's. */
    unsigned add(TvxSQLTypeInfo* column, TvxError& error);
    /* Back to an empty, complete list, the descriptions deleted; values made
     * from it must be gone. */
    void clear();
    /* Describes the columns from select-list column `position` (from 1) on,
     * which then names the column after this list's last; adds to the sums.
     * Pending state only. */
    unsigned determineTypeInfos(TvxCLISelectAbstractStmt& select, int& position, TvxError& error);
    /* Appends "NAME TYPE" per column, comma-separated, with a leading comma
     * when `definitions` is not empty ("PK01 VARCHAR(20),PK02 INTEGER"). */
    unsigned getInternalColumnDefinitionList(std::string& definitions, TvxError& error) const;
    /* Appends per column prefix, the quoted internal name or expression, a
     * blank and suffix to `names`, and "?" to `markers`, comma-separated,
     * with a leading comma when `names` is not empty. In either state. */
    unsigned getColumnNameList(bool useInternalNames, const std::string& prefix, const std::string& suffix,
                               std::string& names, std::string& markers, TvxError& error) const;
    /* One value per column into `values`, LOBs as locators. */
    unsigned newTvxCLIDatatypes(TvxCLIConnection& connection, TvxCLIDataTypeList& values,
                                TvxError& error) const;

    uint32_t getState() const { return ivState; }
    /* The octet lengths summed by determineTypeInfos: a row's raw data takes
     * at most 4 bytes per column plus this. */
    int32_t getTotalOctetLength() const { return ivTotalOctetLength; }
    bool hasVariableLength() const { return ivHasVariableLength; }
    size_t getNumberOfColumns() const { return ivColumns.size(); }
    /* The descriptions in column order, for the classes that walk them
     * beside a row's values. */
    const std::vector<TvxSQLTypeInfo*>& getColumns() const { return ivColumns; }

protected:
    uint32_t ivState;
    int32_t ivTotalOctetLength;
    bool ivHasVariableLength;
    std::vector<TvxSQLTypeInfo*> ivColumns;
};

/* The values of one row of a column list description, in column order. */
class TVXUTIL_EXPORT TvxColumnList {
public:
    TvxColumnList();
    TvxColumnList(const TvxColumnList&) = delete;
    virtual ~TvxColumnList();
    /* Value by value (TvxCLIDataTypeList's assignment, which may throw). */
    TvxColumnList& operator=(const TvxColumnList& other);

    unsigned bindColumns(TvxCLISelectAbstractStmt& select, TvxError& error);
    unsigned bindAsInputParameter(TvxCLIAbstractStmt& statement, TvxError& error) const;
    /* The row's raw data at `cursor`, within `freeSpace` bytes; the cursor
     * then points past the last data byte. A row that does not fit (the
     * length table must leave room; the data may end at the last byte)
     * sets the cursor to null and answers 1 with no error entry, as does a
     * null cursor. */
    unsigned writeRawData(char*& cursor, uint32_t freeSpace, TvxError& error);
    /* The values in column order, for the classes that read a row. */
    const std::list<TvxCLIDataType*>& getValues() const { return ivValues.getDataTypes(); }

protected:
    /* One value per column of a complete description into ivValues; 103
     * under `probe` for a null description, which leaves the list empty. */
    unsigned makeValues(const TvxColumnListDescription* description, TvxCLIConnection& connection,
                        uint64_t probe, TvxError& error);

    TvxCLIDataTypeList ivValues;
};

/* The attribute columns of an index. */
class TVXUTIL_EXPORT TvxAttributeListDescription : public TvxColumnListDescription {
public:
    TvxAttributeListDescription();
    ~TvxAttributeListDescription() override;
};

/* One value per attribute column of a complete description, which must
 * outlive the list. The constructor reports through the error object only. */
class TVXUTIL_EXPORT TvxAttributeColumns : public TvxColumnList {
public:
    TvxAttributeColumns(const TvxAttributeListDescription* description, TvxCLIConnection& connection,
                        TvxError& error);
    ~TvxAttributeColumns() override;

protected:
    const TvxAttributeListDescription* ivDescription;
};

/* The result table columns of an index: the expressions whose values the
 * index's cache keeps for every document. */
class TVXUTIL_EXPORT TvxResultTableDescription : public TvxColumnListDescription {
public:
    TvxResultTableDescription();
    ~TvxResultTableDescription() override;
};

/* One value per result table column of a complete description, in its
 * order; the description must outlive the list. The constructor reports
 * through the error object only. */
class TVXUTIL_EXPORT TvxResultColumns : public TvxColumnList {
public:
    TvxResultColumns(const TvxResultTableDescription* description, TvxCLIConnection& connection,
                     TvxError& error);
    ~TvxResultColumns() override;

protected:
    const TvxResultTableDescription* ivDescription;
};

#endif
