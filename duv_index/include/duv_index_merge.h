/* The merge object behind a merge handle: one merge of an index's two
 * engine parts, which the document maps follow, committed or rolled back
 * as one unit. Order: process, then commit or rollback, then deletion.
 *
 * Commit: the components commit first (the maps live, their backups kept)
 * under the commit marker, then the engine puts its merged index in place,
 * then the backups and the marker go; a failed engine step puts the old
 * maps back. Every failed step sets the failed flag (never cleared; process
 * and commit are then refused with 109) and has message 60 "Merge
 * operation" appended; exceptions of the base library pass unchanged.
 * Deleting a processed merge that was neither committed nor rolled back
 * rolls it back first. */
#ifndef DUV_INDEX_MERGE_H
#define DUV_INDEX_MERGE_H

#include "duvapi.h"

class DuvClErrorInfo;
class DuvClException;
class DuvClIndex;
class DuvClIndexFileManager;
class DuvClKernelInterface;

class DUV_EXPORT DuvClIndexMerge {
public:
    /* On a loaded index (DuvClIndex::prepareDocMapFiles). */
    DuvClIndexMerge(DuvClIndex& index, DuvClErrorInfo* pclErrorInfo);
    /* Never throws: a processed merge still open is rolled back (a failure
     * is recorded in the error information). */
    virtual ~DuvClIndexMerge();
    DuvClIndexMerge(const DuvClIndexMerge&) = delete;
    DuvClIndexMerge& operator=(const DuvClIndexMerge&) = delete;

    void process();
    void commit();
    /* Without an engine merge only the components roll back. */
    void rollback();

    bool isFailed() const { return iv_fFailed; }
    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }
    bool isOpen() const { return iv_fOpen; }

private:
    /* Sets the failed flag, appends message 60, throws the copy. */
    [[noreturn]] void fail(const DuvClException& clCaught);

    DuvClErrorInfo* iv_pclErrorInfo;
    DuvClIndex& iv_rclIndex;
    DuvClIndexFileManager* iv_pclFileManager;
    DuvClKernelInterface* iv_pclKernel;
    bool iv_fFailed;
    /* Process began and neither commit nor rollback ended it. */
    bool iv_fOpen;
};

#endif
