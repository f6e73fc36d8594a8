/* The document identity behind a document-ID handle: a document's name
 * (the key of its row; counted bytes of any value) and its engine number,
 * and what the handle has learned about them.
 *
 * The name buffer holds MaxDocumentIDLength + 1 bytes; length 0 means no
 * name. The number counts only while number known is set. obtainNumber
 * finds or assigns the number of a name once, through the index's
 * document-name mapping, and remembers whether the mapping assigned it
 * just now (a new document). The exported handle functions add their
 * argument rules and the conversions without name mapping on top of
 * storeName, storeNumber and setNumber. */
#ifndef DUV_DOCID_H
#define DUV_DOCID_H

#include <stdint.h>

#include "duv_docmapdix.h"
#include "duvapi.h"

class DuvClIndex;

class DUV_EXPORT DuvClDocumentId {
public:
    /* The name buffer comes from the memory manager. */
    DuvClDocumentId(DuvClIndex* pclIndex, uint16_t usMaxLength, bool fMapNames);
    virtual ~DuvClDocumentId();
    DuvClDocumentId(const DuvClDocumentId&) = delete;
    DuvClDocumentId& operator=(const DuvClDocumentId&) = delete;

    /* The number, found or assigned once; reason 302 for an identity with
     * neither number nor name. */
    DuvTyDocumentNumber obtainNumber();
    /* obtainNumber, then whether the mapping assigned the number now. */
    bool isNewDocument();

    /* A name of at most the maximum length, followed by a zero byte; the
     * number is to be obtained again. */
    void storeName(const uint8_t* pbName, uint16_t usLength);
    /* A known number, not a new document. */
    void storeNumber(DuvTyDocumentNumber tyNumber);
    /* A number the mapping assigned just now: known, a new document. */
    void storeNewNumber(DuvTyDocumentNumber tyNumber);
    /* The number field and whether it counts; the new-document flag keeps
     * its value. */
    void setNumber(DuvTyDocumentNumber tyNumber, bool fValid);
    /* The name of the number field from the DIX map when no name is held
     * (the maps opened for reading once); not terminated. */
    void obtainName();
    /* Number 0 and not known, no name. */
    void empty();

    DuvClIndex* getIndex() const { return iv_pclIndex; }
    const DuvStDocumentId& getIdentifier() const { return iv_stIdentifier; }
    DuvTyDocumentNumber getNumber() const { return iv_tyNumber; }
    bool isNumberValid() const { return iv_fNumberValid; }
    bool isMapNames() const { return iv_fMapNames; }
    void setMapNames(bool f) { iv_fMapNames = f; }
    uint16_t getMaxLength() const { return iv_usMaxLength; }

private:
    DuvClIndex* iv_pclIndex;
    DuvStDocumentId iv_stIdentifier;
    uint8_t* iv_pbNameBuffer;
    uint16_t iv_usMaxLength;
    DuvTyDocumentNumber iv_tyNumber;
    bool iv_fNumberValid;
    bool iv_fMapNames;
    bool iv_fNewDocument;
};

#endif
