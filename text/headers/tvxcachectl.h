/* The cache activation controller of libTVXUTIL.so (C++ only): what the
 * activate-cache and deactivate-cache workers run on each partition. A
 * worker constructs one TvxCache from its own seven-argument command line
 * (catching the TvxErrorThrowable that a wrong command line, parameter file
 * or parameter throws), calls activate or deactivate once, then
 * setErrorInformation, and destroys it.
 *
 * Parameters (the worker's parameter file, tvxdist.h): "-i" instance, "-d"
 * database, "-c" code page, "-n" partition, "-x" index identifier, all
 * required; "-ro" with any value asks for the cache to be refilled. The
 * code page and partition become XDQCODEPAGE and XDQNODE before the
 * connection is made. The connection commits after the driver's work,
 * also after a failed activation, once it was made. */
#ifndef TVXCACHECTL_H
#define TVXCACHECTL_H

#include <cstdint>
#include <string>

#include "tvxcli.h"
#include "tvxdist.h"

class TvxFormatTable;
class TvxFullTextIndex;
class TvxTextIndexDefinition;

class TVXUTIL_EXPORT TvxCache {
public:
    TvxCache(int argc, char* argv[]);
    TvxCache(const TvxCache&) = delete;
    TvxCache& operator=(const TvxCache&) = delete;
    /* The driver, the format table, the index record, the connection. */
    virtual ~TvxCache();

    unsigned activate();
    unsigned deactivate();
    /* The error object into the worker's error file. */
    unsigned setErrorInformation();

    /* With a connection a row of the event table, else a severe trace. */
    static void handleError(TvxError& error, TvxCLIConnection* connection, std::string eventSchema,
                            std::string eventName);

    /* Test seam: how the connection is made (null restores a connection to
     * the database under the process's own authorization). */
    using ConnectionFactory = TvxCLIConnection* (*)(const std::string& database, TvxError& error);
    static void setConnectionFactory(ConnectionFactory factory);

protected:
    unsigned connect();
    unsigned setCoordinatorNode();
    unsigned createFullTextIndex();
    unsigned retrieveArguments();
    [[noreturn]] void fail();
    unsigned run(bool activating);

    std::string ivInstanceName;
    std::string ivDatabaseName;
    std::string ivIndexIdentifier;
    std::string ivCodePage;
    int32_t ivPartition;
    bool ivRecreate;
    TvxErrorThrowable ivError;
    TvxFullTextIndex* ivIndex;
    TvxFormatTable* ivFormatTable;
    TvxTextIndexDefinition* ivIndexRecord;
    TvxCLIConnection* ivConnection;
    TvxArguments ivArguments;
};

#endif
