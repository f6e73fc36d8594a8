#define DUV_SOURCE "duv_tl/duv_ta_update_abase"

#include "duv_ta_update_abase.h"

#include "duv_docid.h"
#include "duv_origin.h"
#include "duv_trace.h"
#include "zol_ccsid.h"

DuvClTaUpdateABase::DuvClTaUpdateABase(ZolClMemoryPool* pclPool, const DuvClIndexConfig* pclConfig)
    : DuvClTaABase(pclPool, pclConfig),
      iv_pclKernel(nullptr),
      iv_clBuffer(this, pclConfig),
      iv_tyDocumentNumber(0),
      iv_ullProcessedUnits(0),
      iv_lState(0) {
    iv_clBuffer.initialize();
}

DuvClTaUpdateABase::~DuvClTaUpdateABase() {
    iv_pclKernel = nullptr;
    iv_clBuffer.release();
}

void DuvClTaUpdateABase::beginDocument(DuvClDocumentId& clId, const ZolClCCSID& ccsid) {
    resetLanguage();
    startDocument(clId, ccsid);
}

void DuvClTaUpdateABase::startDocument(DuvTyDocumentNumber tyNumber, const ZolClCCSID& ccsid) {
    duvTraceData(ZOL_TRACE_DETAIL_MED, DUV_COMP_UPDATE, ZOL_TRACE_W64, DUV_AT(92), "doc number", &tyNumber,
                 8);
    iv_tyDocumentNumber = tyNumber;
    iv_ullProcessedUnits = 0;
    iv_lState = 0;
    iv_clBuffer.begin(*iv_pclPool, ccsid, getLanguage());
}

void DuvClTaUpdateABase::endDocument() {
    iv_clBuffer.flush();
    iv_tyDocumentNumber = 0;
    iv_lState = 1;
    const uint64_t ullBytes = iv_ullProcessedUnits * 2;
    duvTraceData(ZOL_TRACE_DETAIL_MED, DUV_COMP_UPDATE, ZOL_TRACE_W64, DUV_AT(116),
                 "number of bytes processed", &ullBytes, 8);
}

void DuvClTaUpdateABase::startDocument(DuvClDocumentId& clId, const ZolClCCSID& ccsid) {
    startDocument(clId.obtainNumber(), ccsid);
}
