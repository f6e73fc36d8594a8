// Pairs a document's name with its number and fetches one from the other through the index's name
// mapping on demand. Storing a name drops the cached number, so the next obtainNumber asks the
// mapping again and notes whether the document is new. In the other direction obtainName fills the
// buffer from the number; a name length of 0 stands for no name yet.
#define DUV_SOURCE "duv_index/duv_docid"

#include "duv_docid.h"

#include <string.h>

#include "duv_docnamemapping.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_memory.h"

// The extra byte is for the terminating zero, so a name of the full usMaxLength still fits.
DuvClDocumentId::DuvClDocumentId(DuvClIndex* pclIndex, uint16_t usMaxLength, bool fMapNames)
    : iv_pclIndex(pclIndex),
      iv_stIdentifier{nullptr, 0},
      iv_pbNameBuffer(static_cast<uint8_t*>(duvAllocate(size_t(usMaxLength) + 1))),
      iv_usMaxLength(usMaxLength),
      iv_tyNumber(0),
      iv_fNumberValid(false),
      iv_fMapNames(fMapNames),
      iv_fNewDocument(false) {
    iv_pbNameBuffer[0] = 0;
    iv_stIdentifier.pbName = iv_pbNameBuffer;
}

DuvClDocumentId::~DuvClDocumentId() { ZolClMemoryManager::free(iv_pbNameBuffer); }

DuvTyDocumentNumber DuvClDocumentId::obtainNumber() {
    if (iv_fNumberValid) return iv_tyNumber;
    if (iv_stIdentifier.usLength == 0) {
        DuvClException clException(DuvEnReasonCode_Docmap_invalid_docid, nullptr);
        duvThrow(clException, DUV_ORIGIN("duv_common/include/duv_docid", 199));
    }
    bool fNew = false;
    iv_pclIndex->getDocNameMapping()->obtainNumber(iv_stIdentifier, iv_tyNumber, fNew);
    iv_fNewDocument = fNew;
    iv_fNumberValid = true;
    return iv_tyNumber;
}

bool DuvClDocumentId::isNewDocument() {
    obtainNumber();
    return iv_fNewDocument;
}

void DuvClDocumentId::storeName(const uint8_t* pbName, uint16_t usLength) {
    // Longer names are cut: with a maximum of 8, a 10-byte name keeps its first 8 bytes and the
    // zero goes to index 8.
    if (usLength > iv_usMaxLength) usLength = iv_usMaxLength;
    memcpy(iv_pbNameBuffer, pbName, usLength);
    iv_pbNameBuffer[usLength] = 0;
    iv_stIdentifier.usLength = usLength;
    iv_fNumberValid = false;
}

void DuvClDocumentId::storeNumber(DuvTyDocumentNumber tyNumber) {
    iv_tyNumber = tyNumber;
    iv_fNumberValid = true;
    iv_fNewDocument = false;
}

void DuvClDocumentId::storeNewNumber(DuvTyDocumentNumber tyNumber) {
    iv_tyNumber = tyNumber;
    iv_fNumberValid = true;
    iv_fNewDocument = true;
}

// Leaves iv_fNewDocument as it was, unlike storeNumber and storeNewNumber, which set it.
void DuvClDocumentId::setNumber(DuvTyDocumentNumber tyNumber, bool fValid) {
    iv_tyNumber = tyNumber;
    iv_fNumberValid = fValid;
}

void DuvClDocumentId::obtainName() {
    if (iv_stIdentifier.usLength != 0) return;
    DuvClDocNameMapping& clMapping = *iv_pclIndex->getDocNameMapping();
    clMapping.openForReading();
    uint16_t usLength = 0;
    // Which block accessor exists tells the kind of map, and so the layout to read the name with.
    if (clMapping.getDix().getBlockSeq() != nullptr)
        clMapping.getDix().obtainDocName<DuvClDocMapBlockSeq>(iv_tyNumber, usLength, iv_pbNameBuffer);
    else
        clMapping.getDix().obtainDocName<DuvClDocMapBlockFix>(iv_tyNumber, usLength, iv_pbNameBuffer);
    iv_stIdentifier.usLength = usLength;
}

void DuvClDocumentId::empty() {
    iv_tyNumber = 0;
    iv_fNumberValid = false;
    iv_stIdentifier.usLength = 0;
    iv_pbNameBuffer[0] = 0;
}
