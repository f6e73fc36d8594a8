/* Key descriptions and key value lists of libTVXUTIL.so (C++ only).
 *
 * A key description holds the key columns of a text index in key order: the
 * primary key of the indexed table, or the key columns given for an index
 * on a view. It composes the SQL text that other statements embed, naming
 * each column N by its internal name (PK01, PK02, ...) or by the name the
 * host described, always as a delimited identifier with inner double
 * quotes doubled. A column of a distinct type is compared and packed as its
 * source type S.
 *
 *   equal        C1=M1 AND C2=M2 AND ... AND Cn=Mn
 *   lowerEqual   C1<M1 OR C1=M1 AND (C2<M2 OR C2=M2 AND ( ... (Cn<=Mn) ... ))
 *                (one column: C1<=M1), the markers bound a, a, b, b, ..., n
 *                (bindInputParmsLowerEqual); no enclosing parentheses, so a
 *                caller that adds a predicate by AND encloses it
 *   one of n     one column: C1 IN (M1,M1,...,M1), n markers; more columns:
 *                (C1=M1 AND ... AND Cm=Mm) OR (...) OR ..., n terms; the
 *                markers bound key by key, each key's columns in order
 *   Ci, Mi       N and ?; for a distinct type CAST (N AS S) and CAST(? AS S)
 *
 *   argument list of SYSTARQ.PACK_TEXT_KEY: N1,N2,... with a distinct
 *   type's item " CAST(N AS S)"
 *
 *   trigger comparison (primary key, described names, prefixes as given):
 *   P.N=Q.N per column joined by " AND ", followed for VARCHAR and LONG
 *   VARCHAR by " AND LENGTH(P.N)=LENGTH(Q.N)"; a distinct type's operands
 *   are " CAST(P.N AS S)" and " CAST(Q.N AS S)"
 *
 * A NULL key value never satisfies a condition: they compare with = and <
 * only. Only a complete description composes texts (103 with the state
 * otherwise); an empty one composes empty texts for any operator. */
#ifndef TVXKEYS_H
#define TVXKEYS_H

#include <string>

#include "tvxcli.h"
#include "tvxcolumns.h"

class TVXUTIL_EXPORT TvxKeyDescription : public TvxColumnListDescription {
public:
    enum TvxOperator : int { equal = 1, lowerEqual = 2 };

    TvxKeyDescription();
    ~TvxKeyDescription() override;

    /* The condition for `op` into `condition` (replaced); 103 for another
     * operator value, with the value as trace datum. */
    unsigned getComparisionCondition(TvxOperator op, bool useInternalNames, std::string& condition,
                                     TvxError& error) const;
    /* "One of n keys" into `condition` (replaced); 103 for n below 1 on a
     * description with columns. */
    unsigned getOneOfCondition(size_t count, bool useInternalNames, std::string& condition,
                               TvxError& error) const;
    /* The argument list into `parameters` (replaced); it names columns and
     * has no markers. */
    unsigned getParametersForTVX_ENCODE(bool useInternalNames, std::string& parameters,
                                        TvxError& error) const;
};

/* The primary key of an indexed table. */
class TVXUTIL_EXPORT TvxPrimaryKeyDescription : public TvxKeyDescription {
public:
    TvxPrimaryKeyDescription();
    ~TvxPrimaryKeyDescription() override;

    /* That the key of the row named by `newPrefix` equals the key of the row
     * named by `oldPrefix` ("N." and "O." in the log table's update
     * triggers), into `condition` (replaced). */
    unsigned getTriggerComparisionCondition(const std::string& newPrefix, const std::string& oldPrefix,
                                            std::string& condition, TvxError& error) const;
};

/* The key columns of an index on a view. */
class TVXUTIL_EXPORT TvxViewKeyDescription : public TvxKeyDescription {
public:
    TvxViewKeyDescription();
    ~TvxViewKeyDescription() override;
};

/* The key of one row: a value per key column of a complete description,
 * which must outlive the list, and the row's packed document key. The
 * constructor reports through the error object only. */
class TVXUTIL_EXPORT TvxKeyColumns : public TvxColumnList {
public:
    /* The longest packed key the system handles. */
    static constexpr int32_t kPackedKeyLength = 4096;

    TvxKeyColumns(const TvxKeyDescription* description, TvxCLIConnection& connection, TvxError& error);
    ~TvxKeyColumns() override;
    /* The values one by one, the description and the packed key; throws as
     * the value assignments do. */
    TvxKeyColumns& operator=(const TvxKeyColumns& other);

    /* The values as the next input parameters of a lowerEqual condition:
     * every value but the last twice. */
    unsigned bindInputParmsLowerEqual(TvxCLIAbstractStmt& statement, TvxError& error) const;
    /* Every value null, which no condition matches. */
    void setToNull();
    /* Both packed keys of equal length and bytes; a null one counts as
     * empty. Key identity everywhere: the values may compare equal in SQL
     * and still pack apart. */
    bool samePackedKey(const TvxKeyColumns& other) const;

protected:
    const TvxKeyDescription* ivDescription;

public:
    /* The row's key as SYSTARQ.PACK_TEXT_KEY returns it: bound as an output
     * column by the document factories, taken as the document's name by the
     * update driver and compared between log rows. */
    TvxCLIBinary ivPackedKey;
};

class TVXUTIL_EXPORT TvxPrimaryKey : public TvxKeyColumns {
public:
    TvxPrimaryKey(const TvxPrimaryKeyDescription* description, TvxCLIConnection& connection, TvxError& error);
    ~TvxPrimaryKey() override;
    TvxPrimaryKey& operator=(const TvxPrimaryKey& other);
};

class TVXUTIL_EXPORT TvxViewKey : public TvxKeyColumns {
public:
    TvxViewKey(const TvxViewKeyDescription* description, TvxCLIConnection& connection, TvxError& error);
    ~TvxViewKey() override;
    TvxViewKey& operator=(const TvxViewKey& other);
};

#endif
