/* The text analysis of an update: the normalizing buffer and the document
 * it fills, with processText receiving each normalized piece.
 * DuvClTaUpdate, the analysis the update uses, appends the pieces to the
 * engine interface's current document as UTF-8.
 *
 * Per document: setLanguage, startDocument (the number resolved, the
 * buffer begun), append, appendSeparator and flush on the buffer, then
 * endDocument (the rest flushed, state 1). The text-layer document counts
 * the units its appends wrote into the processed units. */
#ifndef DUV_TA_UPDATE_ABASE_H
#define DUV_TA_UPDATE_ABASE_H

#include <stdint.h>

#include "duv_ta_abase.h"
#include "duv_ta_update_buffer.h"
#include "duvapi.h"

class DuvClDocumentId;
class DuvClKernelInterface;
class ZolClCCSID;

class DuvClTaUpdateABase : public DuvClTaABase {
public:
    DuvClTaUpdateABase(ZolClMemoryPool* pclPool, const DuvClIndexConfig* pclConfig);
    ~DuvClTaUpdateABase() override;

    /* resetLanguage, then startDocument. */
    virtual void beginDocument(DuvClDocumentId& clId, const ZolClCCSID& ccsid);
    /* Receives a normalized piece and answers the new analysis state. */
    virtual int32_t processText(const DuvTyUTF16Unit* pText, uint64_t ullUnits, int32_t lState) = 0;
    /* Flushes the buffer; state 1, no document. */
    virtual void endDocument();

    /* Resolves the identifier's number (reason 302 when it has neither
     * number nor name) and starts the document under it. */
    void startDocument(DuvClDocumentId& clId, const ZolClCCSID& ccsid);
    /* Starts a document of a known number with the language set. */
    void startDocument(DuvTyDocumentNumber tyNumber, const ZolClCCSID& ccsid);

    void setKernelInterface(DuvClKernelInterface* pclKernel) { iv_pclKernel = pclKernel; }
    DuvClKernelInterface* getKernelInterface() const { return iv_pclKernel; }
    DuvClTaUpdateBuffer& getBuffer() { return iv_clBuffer; }
    void addProcessedUnits(uint64_t ullUnits) { iv_ullProcessedUnits += ullUnits; }
    uint64_t getProcessedUnits() const { return iv_ullProcessedUnits; }
    DuvTyDocumentNumber getDocumentNumber() const { return iv_tyDocumentNumber; }
    int32_t getState() const { return iv_lState; }

protected:
    DuvClKernelInterface* iv_pclKernel;
    DuvClTaUpdateBuffer iv_clBuffer;
    DuvTyDocumentNumber iv_tyDocumentNumber;
    uint64_t iv_ullProcessedUnits;
    int32_t iv_lState;

private:
    friend class DuvClTaUpdateBuffer;
    void passOn(const DuvTyUTF16Unit* pText, uint64_t ullUnits) {
        iv_lState = processText(pText, ullUnits, iv_lState);
    }
};

class DuvClTaUpdate : public DuvClTaUpdateABase {
public:
    DuvClTaUpdate(ZolClMemoryPool* pclPool, const DuvClIndexConfig* pclConfig);
    ~DuvClTaUpdate() override;
    void initialize() override {}
    /* Appends the piece to the engine interface's document; answers 0. */
    int32_t processText(const DuvTyUTF16Unit* pText, uint64_t ullUnits, int32_t lState) override;
};

/* Creates the update analysis into *ppclSlot: on the pool and the
 * configuration, with the engine interface, initialized. */
void duvCreateTextAnalysis(DuvClTaUpdate** ppclSlot, ZolClMemoryPool* pclPool,
                           const DuvClIndexConfig* pclConfig, DuvClKernelInterface* pclKernel);
/* Null is allowed. */
void duvDeleteTextAnalysis(DuvClTaUpdate* pclAnalysis) noexcept;

#endif
