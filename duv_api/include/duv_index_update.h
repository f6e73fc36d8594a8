/* The update object behind an index-update handle: one batch of added,
 * replaced and removed documents of one index, handed to the engine as it
 * comes and then made permanent (process, commit) or undone (rollback).
 *
 * States (flags): idle; updating (engine update open); attributes given
 * (document open: attributes wait for their document's text); processed;
 * needs rollback (every document step, process and commit refused with
 * 109 until rollback). Every document step after process is reason 6
 * with action Rollback, also when no engine update is open.
 *
 * Numbers: the first step (attribute or text) of a document whose name is
 * mapped (live, or numbered earlier in this batch) gives it a new number:
 * the old one goes on the deleted list and is deleted in the engine run,
 * and the document goes in as new. Only caller-given numbers (name
 * mapping off) replace in place, which the engine refuses for documents
 * of its main part.
 *
 * A document numbered earlier in this batch and then replaced or removed
 * is deleted in the same engine run, which took it in.
 *
 * Commit: the components commit first (the document maps live, their
 * backups kept) under a commit marker beside the maps, then the engine,
 * then the backups and the marker go. A failed engine commit puts the old
 * maps back (the engine keeps its old index) and leaves the update idle;
 * only a failed undo is reported as a damaged index (103, action
 * Terminate). A component that fails before the engine step leaves the
 * update open for rollback. A process killed in between is settled by the
 * next load of the index (duv_commitmarker.h).
 *
 * Everything that lives for one document comes from the update memory
 * pool, emptied by resetDocumentState. Failures are DuvClException with
 * return code 8 unless said otherwise. */
#ifndef DUV_INDEX_UPDATE_H
#define DUV_INDEX_UPDATE_H

#include <stdint.h>

#include "duv_docinputscanner.h"
#include "duv_parser.h"
#include "duvapi.h"
#include "zol_mempool.h"

class DuvClDocumentId;
class DuvClDocumentModels;
class DuvClErrorInfo;
class DuvClIndex;
class DuvClIndexFileManager;
class DuvClKernelInterface;
class DuvClTlDocument;
class ZolClCCSID;
class ZolClLanguage;

class DUV_EXPORT DuvClIndexUpdate {
public:
    enum : uint32_t {
        POOL_THRESHOLD = 4096,
        /* The most characters an engine item text holds. */
        STRING_ATTRIBUTE_MAX = 128
    };

    /* On a loaded index (DuvClIndex::prepareDocMapFiles); begins nothing. */
    explicit DuvClIndexUpdate(DuvClIndex& index);
    /* Never throws: rolls back what is open (a failure is recorded in the
     * error information), removes the work files, frees everything. */
    virtual ~DuvClIndexUpdate();
    DuvClIndexUpdate(const DuvClIndexUpdate&) = delete;
    DuvClIndexUpdate& operator=(const DuvClIndexUpdate&) = delete;

    /* Reason 2 when the pool has no first block; then the text analysis is
     * made on the pool. */
    void checkMemoryPool();

    /* Adds or replaces a document. CCSID 0: the parser detects it. The
     * model name may be null. Reason 13 (ReProcessDocument) for a format
     * without a parser, before anything changes; warning 29 for a document
     * without text (it is still indexed, with its attributes). */
    void updateDocument(DuvClDocumentId& clId, DuvEnDocumentFormat enFormat, const char* pszModelName,
                        const char* pchBuffer, uint64_t ullLength, DuvTyCCSID usCcsid,
                        const ZolClLanguage& language);
    /* Removes a document: by name through the maps (303 for a name that is
     * not mapped), by the handle's number without name mapping. The state
     * is checked before the maps change; the handle is emptied. */
    void removeDocument(DuvClDocumentId& clId);

    /* Attributes of the document whose text comes next. Reason 302 for a
     * handle with neither name nor number; an attribute of another
     * document while attributes wait is reason 6, action Rollback. */
    void setDateAttribute(DuvClDocumentId& clId, const char* pszName, uint16_t usDay, uint16_t usMonth,
                          uint16_t usYear);
    void setNumberAttribute(DuvClDocumentId& clId, const char* pszName, double dValue);
    /* The value converted from its CCSID to UTF-8; more than
     * STRING_ATTRIBUTE_MAX characters are cut there with warning 36. */
    void setStringAttribute(DuvClDocumentId& clId, const char* pszName, const char* pchValue,
                            uint64_t ullLength, DuvTyCCSID usCcsid);

    void process();
    void commit();
    /* Allowed in every state; idle afterwards unless it throws. */
    void rollback();

    /* The end of every successful document step and of every failed one:
     * a failure after the document's number was known becomes action
     * Rollback and marks the update; the per-document state is emptied. */
    void resetDocumentState();
    void setRollbackRequired() { iv_fRollbackRequired = true; }

    bool isPending() const { return iv_fEngineUpdateOpen; }
    bool isProcessed() const { return iv_fProcessed; }
    bool isDocumentOpen() const { return iv_fDocumentOpen; }
    bool isRollbackRequired() const { return iv_fRollbackRequired; }
    DuvTyDocumentNumber getCurrentDocument() const { return iv_tyCurrentDocument; }
    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }
    ZolClMemoryPool& getPool() { return iv_clPool; }

private:
    void prepareDocumentStep();
    void checkCurrentDocument(DuvClDocumentId& clId);
    /* The number of the document a step begins: a mapped name gets a new
     * one (the old one deleted in the engine), a caller-given number
     * stays. */
    DuvTyDocumentNumber numberFirstStep(DuvClDocumentId& clId);
    /* Steps 1 to 4 of every attribute operation. */
    void openAttributeDocument(DuvClDocumentId& clId);
    void appendAttribute(const char* pszName, DuvEnAttributeType enType, uint8_t chType, double dValue,
                         const char* pchText, uint16_t usTextLength);

    DuvClIndex& iv_rclIndex;
    DuvClIndexFileManager* iv_pclFileManager;
    DuvClErrorInfo* iv_pclErrorInfo;
    DuvClDocumentModels* iv_pclDocumentModels;
    DuvClKernelInterface* iv_pclKernel;
    DuvClParserHolder iv_clParserHolder;
    DuvClDocInputScanner iv_clInputScanner;
    ZolClMemoryPool iv_clPool;
    DuvClTlDocument* iv_pclTlDocument;
    bool iv_fProcessed;
    bool iv_fDocumentOpen;
    bool iv_fEngineUpdateOpen;
    DuvTyDocumentNumber iv_tyCurrentDocument;
    bool iv_fRollbackRequired;
};

#endif
