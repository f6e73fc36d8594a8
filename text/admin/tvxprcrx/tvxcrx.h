/* The create-index worker tvxprcrx: its option reader, its work on one
 * partition and the adding of one document model file to the new engine
 * index. The main routine (tvxprcrx.cpp) puts them on the worker frame. */
#ifndef TVXCRX_H
#define TVXCRX_H

#include <cstdint>
#include <string>

#include "zol_ccsid.h"

class TvxArguments;
class TvxCLIConnection;
class TvxError;
class TvxFullTextIndex;

/* "-x", required and not empty: 252 (reason 1) when absent, 103 (reason 5,
 * logged) when empty. 0 or the failing code. */
unsigned readCreateArguments(TvxArguments& arguments, std::string& indexIdentifier, TvxError& error);

/* The partition's index, work and (persistent cache) directories, the
 * empty engine index and every document model of the index in the order
 * of the model table; a model table that cannot be read, a fetch or a
 * model that fails destroys the engine index again (its own errors never
 * reach the caller). Directories are never removed. 0 on success. */
unsigned createTextIndexOnNode(unsigned partition, const std::string& indexIdentifier,
                               TvxCLIConnection& connection, TvxError& error);

/* Reads the model file whole, converts it from its code page to UTF-8 and
 * adds it to the engine index under the model name; model number 0 is
 * also made the format's default. The file is confined to the instance's
 * model directory "<instance directory>/xdqext/models/": a relative name
 * is taken in it, an absolute one must resolve inside it, and the file
 * opened must be the one resolved (no link leads out); otherwise 312
 * (reason 3) and nothing is read. 1 with the error, or the driver's code. */
unsigned addDocumentModelFile(const std::string& modelName, const std::string& modelFile,
                              const ZolClCCSID& codePage, int32_t formatIdentifier, int32_t modelNumber,
                              TvxFullTextIndex& index, TvxError& error);

/* Test seam: the size of the model file (null restores the base library's
 * file size). */
using TvxModelFileSizeFunction = uint64_t (*)(const char* path);
void setModelFileSizeFunction(TvxModelFileSizeFunction function);

#endif
