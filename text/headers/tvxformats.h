/* The document formats and document models of a database in libTVXUTIL.so
 * (C++ only):
 *
 *   TvxFormatRow, TvxFormatTable  XDQEXT.TFORMATS (SOURCEIDENTIFIER,
 *                                 SOURCENAME, TARGETIDENTIFIER,
 *                                 FUNCTIONSCHEMA, FUNCTIONNAME), read once
 *                                 into memory and searched linearly;
 *   TvxModel, TvxModelTable       XDQEXT.TMODELS (MODELNAME,
 *                                 FORMATIDENTIFIER, INDEXIDENTIFIER,
 *                                 MODELNUMBER, CCSID, MODELFILE), one row,
 *                                 and the rows of one index read forward.
 *
 * Nothing here commits or rolls back: the caller owns the unit of work.
 * Operations return 0 for success and take the error object last;
 * constructors report through the error object only. */
#ifndef TVXFORMATS_H
#define TVXFORMATS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tvxcli.h"
#include "tvxerror.h"

#ifndef TVXUTIL_EXPORT
#define TVXUTIL_EXPORT __attribute__((visibility("default")))
#endif

class TVXUTIL_EXPORT TvxFormatRow {
public:
    TvxFormatRow() : ivSourceIdentifier(0), ivTargetIdentifier(0) {}
    TvxFormatRow(int32_t sourceIdentifier, std::string sourceName, int32_t targetIdentifier,
                 std::string functionSchema, std::string functionName)
        : ivSourceIdentifier(sourceIdentifier),
          ivSourceName(std::move(sourceName)),
          ivTargetIdentifier(targetIdentifier),
          ivFunctionSchema(std::move(functionSchema)),
          ivFunctionName(std::move(functionName)) {}

    int32_t getSourceIdentifier() const { return ivSourceIdentifier; }
    std::string getSourceName() const { return ivSourceName; }
    int32_t getTargetIdentifier() const { return ivTargetIdentifier; }
    std::string getFunctionSchema() const { return ivFunctionSchema; }
    std::string getFunctionName() const { return ivFunctionName; }

private:
    int32_t ivSourceIdentifier;
    std::string ivSourceName;
    int32_t ivTargetIdentifier;
    std::string ivFunctionSchema;
    std::string ivFunctionName;
};

/* The default rows that enabling a database inserts, in this order:
 * TEXT, HTML, XML, GPP (the structured format) and INSO, each with equal
 * source and target identifiers 100000 to 100004 and no function. */
TVXUTIL_EXPORT const std::vector<TvxFormatRow>& tvxDefaultFormatRows();

class TVXUTIL_EXPORT TvxFormatTable {
public:
    /* All rows visible to the connection, in the order the database gives
     * them; a NULL target reads as 0, a NULL function schema or name as "".
     * An error object holding an error leaves the table empty. */
    TvxFormatTable(TvxCLIConnection& connection, TvxError& error);
    ~TvxFormatTable();
    TvxFormatTable(const TvxFormatTable&) = delete;
    TvxFormatTable& operator=(const TvxFormatTable&) = delete;

    /* The first row of the identifier, or null; valid until the next
     * insertRow. */
    const TvxFormatRow* searchFormat(int32_t sourceIdentifier, TvxError& error);
    /* 0 and the row's identifier for the first row of exactly that name
     * (case and blanks count), else 1 with nothing touched. */
    unsigned checkFormat(const std::string& sourceName, int32_t& sourceIdentifier, TvxError& error);
    /* Inserts the row and, only when the insert succeeded, adds it to the
     * table in memory. Does not commit. */
    unsigned insertRow(const TvxFormatRow& row, TvxCLIConnection& connection, TvxError& error);

private:
    std::vector<TvxFormatRow> ivRows;
    TvxCLIInteger ivSourceIdentifier;
    TvxCLIVarchar ivSourceName;
    TvxCLIInteger ivTargetIdentifier;
    TvxCLIVarchar ivFunctionSchema;
    TvxCLIVarchar ivFunctionName;
};

class TVXUTIL_EXPORT TvxModel {
public:
    /* Model name, format identifier, index identifier, model number,
     * CCSID, model file; the first value that does not fit stops the rest. */
    TvxModel(const std::string& modelName, int formatIdentifier, const std::string& indexIdentifier,
             int modelNumber, int ccsid, const std::string& modelFile, TvxError& error);
    virtual ~TvxModel();

    /* Inserts the model as a row; does not commit. */
    unsigned insertRow(TvxCLIConnection& connection, TvxError& error);

    std::string getModelName() const { return text(MODELNAME); }
    int getFormatIdentifier() const { return number(FORMATIDENTIFIER); }
    std::string getIndexIdentifier() const { return text(INDEXIDENTIFIER); }
    int getModelNumber() const { return number(MODELNUMBER); }
    int getCCSID() const { return number(CCSID); }
    std::string getModelFile() const { return text(MODELFILE); }

protected:
    explicit TvxModel(TvxError& error);

    friend class TvxModelTable;

    /* A fetched NULL keeps the buffer of the row before: it reads as "" or 0. */
    static int number(const TvxCLIInteger& value) { return value.isNull() ? 0 : value.getValue(); }
    static std::string text(const TvxCLIVarchar& value) {
        return value.isNull() ? std::string() : std::string(reinterpret_cast<const char*>(value.getValue()));
    }

    TvxCLIVarchar MODELNAME;
    TvxCLIInteger FORMATIDENTIFIER;
    TvxCLIVarchar INDEXIDENTIFIER;
    TvxCLIInteger MODELNUMBER;
    TvxCLIInteger CCSID;
    TvxCLIVarchar MODELFILE;
};

/* The models of one index, read forward once. Every model reports the
 * identifier given to the table. */
class TVXUTIL_EXPORT TvxModelTable {
public:
    TvxModelTable(const std::string& indexIdentifier, TvxCLIConnection& connection, TvxError& error);
    ~TvxModelTable();
    TvxModelTable(const TvxModelTable&) = delete;
    TvxModelTable& operator=(const TvxModelTable&) = delete;

    /* The next row in the table's own model (overwritten by the next fetch),
     * with the end flag set when none is left. A null flag pointer gives 0
     * and a null model; a table without statement is 103 (reason 1). */
    virtual unsigned fetch(const TvxModel*& model, bool* endOfData, TvxError& error);

private:
    TvxModel ivModel;
    TvxCLISelectRowFetch* ivSelect;
};

#endif
