/* The drop-index worker tvxprdrx: its option reader and its work on one
 * partition, which the main routine (tvxprdrx.cpp) puts on the worker frame.
 *
 * Drop mode (neither "-xd" nor "-CD"): the index goes through the driver's
 * deleteIndex (engine index, persistent cache files, lock-table entry).
 * Cleanup mode: under the index's update and exclusive locks the engine
 * index in the given index directory is destroyed; the persistent cache
 * files in the given cache directory are deleted even when the locks were
 * not obtained, since that directory is no longer the index's. */
#ifndef TVXDRX_H
#define TVXDRX_H

#include <string>

class TvxArguments;
class TvxCLIConnection;
class TvxError;

/* "-x" (required, not empty: 103 reason 5, logged); "-xd" absent is empty;
 * "-CD" absent is empty with the given flag clear, present sets the flag
 * whatever its value. 0 or the failing code. */
unsigned readDropArguments(TvxArguments& arguments, std::string& indexIdentifier, std::string& indexDirectory,
                           std::string& cacheDirectory, bool& cacheDirectoryGiven, TvxError& error);

/* The work step; the first failure is the result and the caller's error
 * object, later ones are traced. A missing index directory (the index
 * library's reason 26) is no failure on a partitioned instance, nor is an
 * engine index or cache files already gone. */
unsigned dropTextIndexOnNode(const std::string& indexIdentifier, const std::string& indexDirectory,
                             const std::string& cacheDirectory, bool cacheDirectoryGiven,
                             TvxCLIConnection& connection, TvxError& error);

#endif
