// The configuration exports: the engine's parameter records filled from an
// index's configuration, the explicit load, the migration of a
// first-release parameter file, the rewrite of the configuration file and
// its maximum document-ID length.
#define DUV_SOURCE "duv_api/duv_api_index_config"

#include <string.h>

#include "duv_api_index_internal.h"
#include "duv_frame.h"
#include "duv_index_config.h"
#include "duv_kernel_interface.h"
#include "zol_filename.h"
#include "zol_utils.h"

// The fill functions and the load trace nothing; a null handle or record
// is 16 before anything is cleared.

DuvEnReturnCode duvFillHvkSysParm(DuvTyIndexHandle hIndex, HvkSysParm* pstSysParm) {
    if (hIndex == nullptr || pstSysParm == nullptr) return DuvEnReturnCode_Error_Handle;
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(84), [&](DuvClErrorInfo&) {
        hIndex->getKernelInterface()->fillHvkSysParm(*pstSysParm, *hIndex->getConfig());
    });
}

DuvEnReturnCode duvFillHvkCreateParm(DuvTyIndexHandle hIndex, HvkCreateParm* pstCreateParm) {
    if (hIndex == nullptr || pstCreateParm == nullptr) return DuvEnReturnCode_Error_Handle;
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(117), [&](DuvClErrorInfo&) {
        DuvClKernelInterface::fillHvkCreateParm(*pstCreateParm, *hIndex->getConfig());
    });
}

DuvEnReturnCode duvIndexLoad(DuvTyIndexHandle hIndex) {
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(143),
                    [&](DuvClErrorInfo&) { hIndex->prepareDocMapFiles(); });
}

DuvEnReturnCode duvConfigFileMigrateR1R3(const char* pszIndexName, const char* pszIndexDirectory,
                                         DuvTyContextHandle hContext) {
    DuvClFunctionTrace clTrace(DUV_AT(151));
    DuvClErrorInfo* pclInfo = hContext != nullptr ? hContext->getErrorInfo() : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_AT(187), [&](DuvClErrorInfo& info) {
        if (pszIndexName == nullptr) return duvRefuse(info, DUV_AT(166), DuvEnReasonCode_Invalid_argument);
        if (pszIndexDirectory == nullptr)
            return duvRefuse(info, DUV_AT(169), DuvEnReasonCode_Invalid_argument);
        // A directory that the identity cannot hold whole would name
        // another file.
        const ZolClLocation clDirectory(pszIndexDirectory, false);
        if ((pszIndexDirectory[0] != '\0' && clDirectory.getAsCString()[0] == '\0') ||
            strlen(clDirectory.getAsCString()) >= DuvClIndexIdentity::NAME_SIZE)
            return duvRefuse(info, DUV_AT(169), DuvEnReasonCode_Invalid_argument);
        // The name becomes the names of the two files.
        if (!duvIndexNameIsValid(pszIndexName))
            return duvRefuse(info, DUV_AT(172), DuvEnReasonCode_Index_invalid_name);
        const DuvClIndexIdentity clIdentity(pszIndexName, clDirectory.getAsCString(), zolGetTmpDirectory());
        DuvTyOwned<DuvClIndexConfig> config = duvMakeOwned<DuvClIndexConfig>(clIdentity, info);
        config->readR1ParameterFile();
        config->writeIniFile();
    });
}

DuvEnReturnCode duvConfigFileWriteAsR3File(DuvTyIndexHandle hIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(193));
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(217),
                    [&](DuvClErrorInfo&) { hIndex->getConfig()->writeIniFile(); });
}

DuvEnReturnCode duvConfigFileSetMaxDocIDLength(int32_t lMaxDocIDLength, DuvTyIndexHandle hIndex) {
    DuvClFunctionTrace clTrace(DUV_AT(224));
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(248), [&](DuvClErrorInfo& info) {
        // The value is held in 16 bits: a larger one would be another value.
        if (lMaxDocIDLength < 0 || lMaxDocIDLength > UINT16_MAX)
            return duvRefuse(info, DUV_AT(236), DuvEnReasonCode_Invalid_argument);
        hIndex->getConfig()->setMaxDocumentIdLength(lMaxDocIDLength);
    });
}
