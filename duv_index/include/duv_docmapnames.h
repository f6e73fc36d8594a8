/* The names of an index's document-map files.
 *
 *   map  file   live (index dir)  work (working dir)  backup (index dir)  signature
 *   DEX  data   ".ded"            ".xed"              ".!ed"              "DOCMAP DED"
 *   DEX  index  ".dei"            ".xei"              ".!ei"              "DOCMAP DEI"
 *   DIX  data   ".did"            ".xid"              ".!id"              "DOCMAP DID"
 *   DIX  index  ".dii"            ".xii"              ".!ii"              "DOCMAP DII"
 *   DEL  list   ".del"            ".xel"              ".!el"              none
 *
 * A work extension is the live one with its "d" turned into "x", a backup
 * extension the same with "!". Work files are the copies an update
 * changes; backups exist only while a commit moves the work files over
 * the live ones. An update's further files lie in the working directory:
 * ".tdm" (new entries), ".sdm" (new entries sorted by name) and ".ted"
 * (the DEX merge's temporary file). Every name is the index's base name and
 * the extension in one of its two directories; a map object keeps its
 * names and changes only their extension or directory. */
#ifndef DUV_DOCMAPNAMES_H
#define DUV_DOCMAPNAMES_H

#include <stdint.h>

#include "duv_indexfile.h"
#include "zol_filename.h"

enum DuvEnDocMapFile : uint32_t {
    DUV_DOCMAP_DEX_DATA,
    DUV_DOCMAP_DEX_INDEX,
    DUV_DOCMAP_DIX_DATA,
    DUV_DOCMAP_DIX_INDEX,
    DUV_DOCMAP_DEL_LIST,
    DUV_DOCMAP_FILE_COUNT
};

enum DuvEnDocMapCopy : uint32_t { DUV_DOCMAP_LIVE, DUV_DOCMAP_WORK, DUV_DOCMAP_BACKUP };

/* What the lookups of a map read (duv_commitmarker.h says which holds the
 * committed state): the live files; the map of before a commit that has
 * not passed its point, each file's backup, or its live file where the
 * commit made none yet; or nothing, the map not having existed then. */
enum DuvEnLookupCopy : uint32_t { DUV_LOOKUP_LIVE, DUV_LOOKUP_BEFORE_COMMIT, DUV_LOOKUP_NONE };

/* The copies of the live set (DEX and DIX, whole or absent together) and
 * of the deleted list, which may have been absent before the commit. */
struct DuvStLookupCopies {
    DuvEnLookupCopy enMaps;
    DuvEnLookupCopy enDeleted;
    bool operator==(const DuvStLookupCopies&) const = default;
};
inline constexpr DuvStLookupCopies DUV_LOOKUP_ALL_LIVE = {DUV_LOOKUP_LIVE, DUV_LOOKUP_LIVE};

/* The four files of the live set in the order they are counted, copied,
 * renamed, moved and backed up; the second list adds the deleted list. */
inline constexpr DuvEnDocMapFile DUV_DOCMAP_LIVE_SET[] = {DUV_DOCMAP_DIX_DATA, DUV_DOCMAP_DIX_INDEX,
                                                          DUV_DOCMAP_DEX_DATA, DUV_DOCMAP_DEX_INDEX};
inline constexpr DuvEnDocMapFile DUV_DOCMAP_SET_ORDER[] = {DUV_DOCMAP_DIX_DATA, DUV_DOCMAP_DIX_INDEX,
                                                           DUV_DOCMAP_DEX_DATA, DUV_DOCMAP_DEX_INDEX,
                                                           DUV_DOCMAP_DEL_LIST};

#define DUV_EXT_NEW_ENTRIES ".tdm"
#define DUV_EXT_SORTED_ENTRIES ".sdm"
#define DUV_EXT_MERGE_TEMP ".ted"

/* The extension with its dot. */
const char* duvDocMapExtension(DuvEnDocMapFile enFile, DuvEnDocMapCopy enCopy);
/* The control-record signature; null for the deleted-documents list. */
const char* duvDocMapSignature(DuvEnDocMapFile enFile);

/* Live and backup names in the index directory, work names in the working
 * directory. */
ZolClFilename duvDocMapFileName(const DuvClIndexIdentity& identity, DuvEnDocMapFile enFile,
                                DuvEnDocMapCopy enCopy);
/* An update's file in the working directory (DUV_EXT_NEW_ENTRIES, …). */
ZolClFilename duvDocMapWorkingFileName(const DuvClIndexIdentity& identity, const char* pszExtension);

#endif
