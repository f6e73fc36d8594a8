/*
 * Holds one block of a document map in memory, moves it whole between buffer and file, and builds
 * the exceptions for block failures. A short read is reported by the return value, a short write
 * by an exception.
 */
#include "duv_docmapblock.h"

#include "duv_exception.h"
#include "duv_fileio.h"
#include "duv_memory.h"
#include "duv_msgtab.h"

DuvClDocMapBlock::DuvClDocMapBlock(uint32_t ulKind)
    : iv_pbBuffer(static_cast<uint8_t*>(duvAllocate(DUV_BLOCK_SIZE))), iv_ulCount(0), iv_ulKind(ulKind) {
    memset(iv_pbBuffer, 0, DUV_BLOCK_SIZE);
}

DuvClDocMapBlock::~DuvClDocMapBlock() { ZolClMemoryManager::free(iv_pbBuffer); }

bool DuvClDocMapBlock::readBlock(int32_t lFd) {
    if (duvReadFull(lFd, iv_pbBuffer, DUV_BLOCK_SIZE) == DUV_BLOCK_SIZE) return true;
    // A partly filled buffer must not pass for a block, so it is cleared before the caller sees
    // false.
    clear();
    return false;
}

void DuvClDocMapBlock::writeWhole(int32_t lFd, const char* pszFileName, const char* pszOrigin) const {
    if (duvWriteFull(lFd, iv_pbBuffer, DUV_BLOCK_SIZE) != DUV_BLOCK_SIZE)
        duvThrowBlockError(DuvEnReasonCode_Io_write_error, pszFileName, pszOrigin);
}

void duvThrowBlockError(DuvEnReasonCode enReason, const char* pszText, const char* pszOrigin) {
    DuvClException clException(enReason, pszText);
    duvThrow(clException, pszOrigin);
}

void duvThrowBlockNameError(DuvEnReasonCode enReason, const uint8_t* pbName, uint16_t usLength,
                            const char* pszOrigin) {
    // The context holds at most 512 characters; the rest of a name is cut.
    char szName[DuvClErrorData::CONTEXT_SIZE + 1];
    // The name comes with a length and need not end in a zero byte, so it is copied and terminated
    // here: 600 bytes are cut to 512, with the zero at szName[512].
    const size_t ulMax = DuvClErrorData::CONTEXT_SIZE;
    const size_t ulLength = usLength < ulMax ? usLength : ulMax;
    memcpy(szName, pbName, ulLength);
    szName[ulLength] = '\0';
    DuvClException clException(enReason, nullptr);
    clException.setContext(szName);
    duvThrow(clException, pszOrigin);
}

void duvThrowBlockCorrupted(const char* pszFileName, const char* pszOrigin) {
    DuvClException clException(DuvEnReasonCode_Docmap_corrupted, nullptr);
    if (pszFileName != nullptr) clException.addMessage(DUV_MSG_FILE_NAME) << ": " << pszFileName;
    duvThrow(clException, pszOrigin);
}
