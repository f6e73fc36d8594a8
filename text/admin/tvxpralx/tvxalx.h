/* The alter-index worker tvxpralx: its option reader and its work on one
 * partition. The main routine (tvxpralx.cpp) puts them on the worker frame
 * with the step before the work: the index definition and, with "-CO",
 * the refusal while the index's cache is activated on the partition. */
#ifndef TVXALX_H
#define TVXALX_H

#include <string>

class TvxArguments;
class TvxCLIConnection;
class TvxError;
class TvxTextIndexDefinition;

/* The options of an alteration. */
struct TvxAlterOptions {
    std::string indexIdentifier;   /* "-x", required, not empty */
    std::string newIndexDirectory; /* "-xd": the engine index is copied there */
    std::string newWorkDirectory;  /* "-wd": the engine's new working directory */
    std::string newCacheDirectory; /* "-CD": the persistent cache files are copied there */
    bool checkCache = false;       /* "-CO": refuse while the cache is activated */
    bool noCacheCopy = false;      /* "-ro": copy no cache files */
};

/* "-x" as the create-index worker reads it; every other option absent is
 * empty or false (the error object reset), and of "-ro" and "-CO" only the
 * presence counts. 0 or the failing code. */
unsigned readAlterArguments(TvxArguments& arguments, std::string& indexIdentifier,
                            std::string& newIndexDirectory, std::string& newWorkDirectory,
                            std::string& newCacheDirectory, bool& checkCache, bool& noCacheCopy,
                            TvxError& error);

/* The partition's sub-directories of the new directories (index, work,
 * cache, each when given), then the engine index copied into the new index
 * directory's, then, for a persistent cache without "-ro", the cache files
 * copied into the new cache directory's. The catalog is not changed, the
 * work directory is replaced only in a copy of the definition, and nothing
 * is undone after a later failure. 0 on success. */
unsigned alterTextIndexOnNode(unsigned partition, const TvxTextIndexDefinition& definition,
                              const std::string& newIndexDirectory, const std::string& newWorkDirectory,
                              const std::string& newCacheDirectory, bool noCacheCopy,
                              TvxCLIConnection& connection, TvxError& error);

/* The step before the work: 0 when the cache may be changed; 1 with 261
 * (reason 5) when it is activated on the partition. */
unsigned checkCacheNotActivated(unsigned partition, const TvxTextIndexDefinition& definition,
                                TvxCLIConnection& connection, TvxError& error);

#endif
