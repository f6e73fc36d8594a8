/* The update-index worker tvxprupx: its option readers and its work on one
 * partition, which the main routine (tvxprupx.cpp) puts on the worker frame. */
#ifndef TVXUPX_H
#define TVXUPX_H

#include <cstdint>
#include <string>

class TvxArguments;
class TvxCLIConnection;
class TvxError;

/* The options of an update. */
struct TvxUpdateOptions {
    std::string indexIdentifier;  /* "-x", required, not empty */
    uint32_t updateMinimum = ~0u; /* "-um", required, handed on unchanged */
    uint32_t commitCount = ~0u;   /* "-cc", required; all bits set: none given */
    bool reorganize = false;      /* "-mx": the update may merge the index */
    bool checkDiskSpace = false;  /* "-cs": only the disk-space check runs */
    std::string rangeUpperBound;  /* "-hb": a capture log range's upper bound, read up to and
                                     acknowledged by the caller; empty without it */
    std::string instanceName;     /* "-i" again, with "-cs" */
};

/* "-x", "-um", "-cc" (the first failure ends the reader), then the flags
 * "-cs" and "-mx" (presence only) and "-hb"; an absent optional option is
 * cleared with the error object reset. An empty "-x" is 1 with 103
 * (reason 5), logged. The options read are traced as one record. */
unsigned readUpdateArguments(TvxArguments& arguments, std::string& indexIdentifier, uint32_t& updateMinimum,
                             uint32_t& commitCount, bool& reorganize, bool& checkDiskSpace,
                             std::string& rangeUpperBound, TvxError& error);

/* "-i"; empty is 1 with 103 (reason 5), logged. */
unsigned readUpdateInstanceArgument(TvxArguments& arguments, std::string& instanceName, TvxError& error);

/* The work: the index's extended information (a failure logged, rolled
 * back, 1), then the disk-space check with "-cs" or the update of the
 * partition: 0, 1, or 4 when some documents failed. The update commits its
 * own work. */
unsigned updateTextIndexOnNode(const TvxUpdateOptions& options, const std::string& databaseAlias,
                               TvxCLIConnection& connection, TvxError& error);

/* The program's answer to an exception other than a thrown error object:
 * 103 (reason 11) without trace insert, through the update utilities'
 * handleError without connection. */
void recordUnexpectedUpdateException(TvxError& error);

#endif
