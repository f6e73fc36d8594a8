/* Who may search an index from SQL.
 *
 * The host does not bind a search function to a table the caller reads:
 * any session can name any index, and pass any property string. So before
 * a search (or a highlight) opens an index, the host's server says whether
 * the session user may read the index's base table (the instance owner and
 * a superuser may read every index, a holder of DATAACCESS every index of
 * the catalog, anyone else an index whose table he may SELECT; an index
 * registered by hand has no table and answers the owner only). The answer
 * names the index's directories: a property string or highlight
 * information that names other directories is refused as well, since it
 * would read another index under this one's name. The server keeps its
 * answers per process, index and user; when the directories differ from a
 * kept answer it is asked again once, for an index whose catalog row
 * changed.
 *
 * A refused caller gets product error 143 with the user as its insert and
 * SQLSTATE 42501, whatever the reason: whether the index exists, or what
 * it holds, stays unsaid. */
#ifndef LIB_UE_TVXUDF_AUTHORITY_H
#define LIB_UE_TVXUDF_AUTHORITY_H

#include <stdint.h>

#include "tvxerror.h"

/* 0 when the session user may search the named index in these directories
 * (as decoded, with their partition suffix; the work directory may be null
 * when the caller names none), else 1 with the refusal in the error
 * object. */
uint32_t TvxCheckSearchAuthority(const char* indexName, const char* indexDirectory, const char* workDirectory,
                                 TvxErrorInfo* error);

/* Whether the error object's current entry is that refusal. */
bool TvxIsAuthorityRefusal(const TvxErrorInfo* error);

/* The refusal's SQLSTATE. */
constexpr char kTvxAuthoritySqlstate[] = "42501";

#endif
