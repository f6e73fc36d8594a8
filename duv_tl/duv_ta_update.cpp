#define DUV_SOURCE "duv_tl/duv_ta_update"

#include "duv_kernel_interface.h"
#include "duv_memory.h"
#include "duv_ta_update_abase.h"

DuvClTaUpdate::DuvClTaUpdate(ZolClMemoryPool* pclPool, const DuvClIndexConfig* pclConfig)
    : DuvClTaUpdateABase(pclPool, pclConfig) {}

DuvClTaUpdate::~DuvClTaUpdate() = default;

int32_t DuvClTaUpdate::processText(const DuvTyUTF16Unit* pText, uint64_t ullUnits, int32_t) {
    iv_pclKernel->appendText(pText, ullUnits);
    return 0;
}

void duvCreateTextAnalysis(DuvClTaUpdate** ppclSlot, ZolClMemoryPool* pclPool,
                           const DuvClIndexConfig* pclConfig, DuvClKernelInterface* pclKernel) {
    DuvTyOwned<DuvClTaUpdate> pclAnalysis = duvMakeOwned<DuvClTaUpdate>(pclPool, pclConfig);
    pclAnalysis->setKernelInterface(pclKernel);
    pclAnalysis->initialize();
    *ppclSlot = pclAnalysis.release();
}

void duvDeleteTextAnalysis(DuvClTaUpdate* pclAnalysis) noexcept { duvDelete(pclAnalysis); }
