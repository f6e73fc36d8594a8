// Keeps the codes, the context text and the engine status of one error. Context text goes through
// a stream into a fixed array inside the object; setting a context starts over, while adding a
// message appends a line. The message catalog and the engine status record are made at first need
// and freed by the destructor.
#define DUV_SOURCE "duv_common/duv_errdata"

#include "duv_errdata.h"

#include <string.h>

#include <locale>

#include "duv_memory.h"
#include "duv_msgtab.h"
#include "zol_filename.h"
#include "zol_msgcat.h"

namespace {

// The library's message file; it does not ship, so the compiled-in table answers.
const char s_szCatalogName[] = "tvxitm20";

}  // namespace

DuvClErrorData::DuvClErrorData()
    : iv_enReturnCode(DuvEnReturnCode_Success),
      iv_enReasonCode(DuvEnReasonCode_Success),
      iv_enAction(DuvEnErrorAction_Inform),
      iv_achContext(),
      iv_clContextStream(&iv_clContextBuffer),
      iv_pclMessageCatalog(nullptr),
      iv_pstHvkStatus(nullptr) {
    // Numbers in contexts are written the same whatever the process locale.
    iv_clContextStream.imbue(std::locale::classic());
    // The array must hold CONTEXT_SIZE characters and one more byte, because terminators are
    // written at index CONTEXT_SIZE.
    iv_clContextBuffer.reset(iv_achContext, CONTEXT_SIZE);
}

// The copy gets its own buffer and stream, and makes its own catalog when it first adds a message.
DuvClErrorData::DuvClErrorData(const DuvClErrorData& other) : DuvClErrorData() { assign(other); }

DuvClErrorData::~DuvClErrorData() {
    duvDelete(iv_pclMessageCatalog);
    ZolClMemoryManager::free(iv_pstHvkStatus);
}

void DuvClErrorData::assign(const DuvClErrorData& other) {
    if (&other == this) return;
    iv_enReturnCode = other.iv_enReturnCode;
    iv_enReasonCode = other.iv_enReasonCode;
    iv_enAction = other.iv_enAction;
    memcpy(iv_achContext, other.iv_achContext, sizeof iv_achContext);
    int64_t llPosition = other.getContextPosition();
    // A source whose stream has failed reports -1. Its copy is then positioned at the end and
    // counts as full, so later text cannot overwrite the start.
    if (llPosition < 0 || llPosition > CONTEXT_SIZE) llPosition = CONTEXT_SIZE;
    iv_clContextStream.clear();
    iv_clContextBuffer.seek(static_cast<int>(llPosition));
    iv_achContext[llPosition] = '\0';
    if (other.iv_pstHvkStatus != nullptr)
        setHvkStatus(*other.iv_pstHvkStatus);
    else if (iv_pstHvkStatus != nullptr)
        memset(iv_pstHvkStatus, 0, sizeof *iv_pstHvkStatus);
}

int64_t DuvClErrorData::getContextPosition() const {
    return iv_clContextStream.fail() ? -1 : iv_clContextBuffer.position();
}

void DuvClErrorData::clearContext() {
    memset(iv_achContext, 0, sizeof iv_achContext);
    iv_clContextStream.clear();
    iv_clContextBuffer.seek(0);
}

void DuvClErrorData::setContext(const char* pszText) {
    clearContext();
    if (pszText == nullptr) return;
    iv_clContextStream << pszText << '\n';
    iv_clContextStream.flush();
}

void DuvClErrorData::setContextMessage(uint32_t ulMessage, const char* pszText) {
    clearContext();
    addMessage(ulMessage);
    if (pszText != nullptr) iv_clContextStream << pszText;
}

void DuvClErrorData::prepareMessage() {
    if (iv_pclMessageCatalog == nullptr) {
        ZolClFilename clName(s_szCatalogName);
        iv_pclMessageCatalog = duvNew<ZolClMessageCatalog>(clName);
        iv_pclMessageCatalog->useStringTable(duvMessageTable(), DUV_MESSAGE_COUNT);
    }
    // The line break goes in front of every message but the first. A failed stream reports -1 and
    // is skipped here.
    if (getContextPosition() >= 1) {
        iv_clContextStream << '\n';
        iv_clContextStream.flush();
    }
}

std::ostream& DuvClErrorData::addMessage(uint32_t ulMessage, const char* pszInsert1, const char* pszInsert2,
                                         const char* pszInsert3) {
    prepareMessage();
    const char* apszInserts[ZolClMessage::INSERTS] = {pszInsert1, pszInsert2, pszInsert3};
    ZolClMessage clMessage(*iv_pclMessageCatalog, ulMessage, apszInserts);
    iv_clContextStream << clMessage.getText();
    iv_achContext[CONTEXT_SIZE] = '\0';
    const int64_t llPosition = getContextPosition();
    // Text that overflowed or exactly filled the buffer ends in three dots; the fourth byte copied
    // is the terminator at CONTEXT_SIZE. What a caller writes to the returned stream is looked at
    // only by the next addMessage.
    if (llPosition < 0 || llPosition == CONTEXT_SIZE) memcpy(&iv_achContext[CONTEXT_SIZE - 3], "...", 4);
    return iv_clContextStream;
}

// While the return code is Success, each call hands out a zeroed record, so values of an earlier
// error do not show through. Once a failure is stored, the record keeps its contents.
HvkStatus& DuvClErrorData::getHvkStatus() {
    if (iv_pstHvkStatus == nullptr) {
        iv_pstHvkStatus = static_cast<HvkStatus*>(duvAllocate(sizeof(HvkStatus)));
        memset(iv_pstHvkStatus, 0, sizeof *iv_pstHvkStatus);
    } else if (iv_enReturnCode == DuvEnReturnCode_Success) {
        memset(iv_pstHvkStatus, 0, sizeof *iv_pstHvkStatus);
    }
    return *iv_pstHvkStatus;
}

void DuvClErrorData::setHvkStatus(const HvkStatus& stStatus) {
    if (iv_pstHvkStatus == nullptr) iv_pstHvkStatus = static_cast<HvkStatus*>(duvAllocate(sizeof(HvkStatus)));
    memcpy(iv_pstHvkStatus, &stStatus, sizeof stStatus);
}
