/* Who may search an index from SQL.
 *
 * The host does not bind a search function to a table the caller reads:
 * any session can name any index, and pass any property string. So before
 * a search (or a highlight, or the cost function's estimate) opens an
 * index, the host's server says whether the user whose rights count at the
 * call (its current user) may read the index's base table: the instance
 * owner and a superuser may read every index, a holder of DATAACCESS every
 * index of the catalog, anyone else an index whose table he may SELECT; an
 * index registered by hand has no table and answers the owner only; where
 * the table's row security applies to the user, nobody may, since the
 * index holds rows the user's SELECT does not see. That question comes
 * first, before the caller's property string is decoded, so a refused
 * caller costs a look-up.
 *
 * Then what the caller names must be the index of the answer: the property
 * string the index's catalog row holds, byte for byte, and its directories
 * (a highlight names only the index directory); for every caller the
 * instance the server belongs to, whose folder a search reads thesauri
 * from. Anything else would read another index, or other files, under
 * this one's name. The server keeps its answers per process, index and
 * user; when what the caller names differs from a kept answer it is asked
 * again once, for an index whose catalog row changed.
 *
 * A refused caller gets product error 143 with the user as its insert (314
 * where row security is why) and SQLSTATE 42501: whether the index exists,
 * or what it holds, stays unsaid. Nothing goes to the diagnostic log.
 *
 * A caller who may search an index of the catalog whose row carries the
 * drop mark (a DROP INDEX of it began to remove its files and did not end)
 * gets product error 313, which names DROP INDEX, as a search that finds a
 * partition's drop marker does, with the SQLSTATE the error maps to; it is
 * logged. Every server process drops its answers when the catalog's row
 * changes, so a mark is seen by every session's next statement. */
#ifndef LIB_UE_TVXUDF_AUTHORITY_H
#define LIB_UE_TVXUDF_AUTHORITY_H

#include <stddef.h>
#include <stdint.h>

#include "host/host_session.h"
#include "tvxerror.h"

/* The host's answer for the named index: 0 when the user may search it
 * (`answer` then holds what the index is), else 1 with the refusal in the
 * error object. */
uint32_t TvxAskSearchAuthority(const char* indexName, HostTextIndexAccess* answer, TvxErrorInfo* error);

/* What a caller names of the index: the property string it passed (null
 * when it passes none), its directories as decoded, with their partition
 * suffix (the work directory null when it names none), and the instance
 * (null when it names none). */
struct TvxNamedIndex {
    const unsigned char* props;
    size_t propsLength;
    const char* indexDirectory;
    const char* workDirectory;
    const char* instancePath;
    const char* instanceName;
};

/* 0 when what the caller names is the index of the answer that
 * TvxAskSearchAuthority gave (asked once more when it is not; `answer`
 * then holds the new one), else 1 with the refusal in the error object. */
uint32_t TvxCheckNamedIndex(const char* indexName, const TvxNamedIndex& named, HostTextIndexAccess* answer,
                            TvxErrorInfo* error);

/* Product error 313 with the index's identifier as its insert: a drop of
 * the index began and did not end (its catalog row's mark, or a
 * partition's marker), so its files may be half gone. */
void TvxSetUnfinishedDrop(const char* indexName, uint64_t functionId, uint64_t reason, TvxErrorInfo* error);

/* Whether the error object's current entry is a refusal of these checks
 * (143 or 314, SQLSTATE 42501; not the unfinished drop). */
bool TvxIsAuthorityRefusal(const TvxErrorInfo* error);

/* The refusal's SQLSTATE. */
constexpr char kTvxAuthoritySqlstate[] = "42501";

#endif
