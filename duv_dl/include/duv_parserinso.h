/* The parser of filtered documents (format 100004): the document-filter
 * kit (libSCCCA.so, libSCCDA.so, interface in filter/filter_kit.h) reads
 * the raw bytes through the input callbacks of iv_stIo and hands back a
 * stream of elements, which become text, word breaks, paragraph ends and,
 * for document properties, fields and attributes (by the model, or without
 * one a field named after each document property 1 to 62).
 *
 * One parser loads the two libraries once (from the filter directory, or
 * by bare name from the installation's lib/), resolves the nine entry
 * points and runs DAInit in initialize, and DADeInit when it ends. Each
 * document runs DAOpenDocument to DACloseDocument within parseDocument;
 * the content and the document are closed on every path out of it.
 *
 * Property elements nest: every start raises the depth, every end lowers
 * it (never below 0). A start that opens a field or attribute pushes an
 * entry with the depth before the raise; the end that brings the depth
 * back to it closes them (field first, then attribute). Every end is a
 * word break, so no word runs from one property's text into the next or
 * into the body. The stack holds at most 512 entries (reason 39 beyond). */
#ifndef DUV_PARSERINSO_H
#define DUV_PARSERINSO_H

#include <stddef.h>
#include <stdint.h>

#include "duv_insoprops.h"
#include "duv_parser.h"
#include "filter/filter_kit.h"
#include "zol_library.h"

class DuvClInsoModel;

/* The nine entry points in resolution order; a name starting with 'C'
 * lives in SCCCA, the others in SCCDA. */
enum DuvEnInsoEntryPoint {
    DUV_INSO_CA_OPEN_CONTENT,
    DUV_INSO_CA_CLOSE_CONTENT,
    DUV_INSO_CA_READ_FIRST,
    DUV_INSO_CA_READ_NEXT,
    DUV_INSO_DA_INIT,
    DUV_INSO_DA_DEINIT,
    DUV_INSO_DA_OPEN_DOCUMENT,
    DUV_INSO_DA_CLOSE_DOCUMENT,
    DUV_INSO_DA_SET_OPTION,
    DUV_INSO_ENTRY_POINT_COUNT
};
extern const char* const duvInsoEntryPointNames[DUV_INSO_ENTRY_POINT_COUNT];

struct DuvStInsoOpenProperty {
    const DuvStInsoProperty* pstProperty;
    uint16_t usDepth;
    uint8_t bFieldStarted;
    uint8_t bAttributeStarted;
};

/* The input callbacks the kit calls with the address of iv_stIo. */
int32_t duvInsoIoClose(DuvStInsoIo* pstIo);
int32_t duvInsoIoRead(DuvStInsoIo* pstIo, void* pvBuffer, uint32_t ulWanted, uint32_t* pulRead);
int32_t duvInsoIoSeek(DuvStInsoIo* pstIo, uint16_t usOrigin, int32_t lOffset);
int32_t duvInsoIoTell(DuvStInsoIo* pstIo, uint32_t* pulOffset);
int32_t duvInsoIoGetInfo(DuvStInsoIo* pstIo, uint32_t ulInfoId, void* pvInfo);

class DuvClParserInso : public DuvClParser {
public:
    enum {
        OPEN_PROPERTY_MAX = 512,
        TEXT_BUFFER_BYTES = 16384,
        OPEN_TYPE = 13,
        OPTION_FLAGS_VALUE = 0x14B00000
    };

    /* An empty directory means the bare library names. */
    DuvClParserInso(DuvClErrorInfo* pErrorInfo, const char* pszFilterDirectory, int32_t lFallbackFormat,
                    DuvClDocumentModels* pDocumentModels);
    ~DuvClParserInso() override;

    /* Throws 670 (library), 671 (entry point), 2 (DAInit 30), 672. */
    void initialize() override;
    void startDocument(DuvEnParseMode enMode, DuvClTlDocumentSink* pTlDocument,
                       DuvClTextCollectorSink* pTextCollector, DuvClOffsetMapperXmlSink* pOffsetMapper,
                       const char* pszModelName) override;
    /* Throws 672 with the kit's result name, 673 for an element larger
     * than the buffer, 39, and whatever the consumer throws. */
    void parseDocument(DuvClDocInputScanner& scanner) override;
    /* The mode and consumer stay until the next startDocument. */
    void endDocument() override {}
    DuvEnDocumentFormat getDocumentFormat() const override { return DuvEnDocumentFormat_Inso; }
    /* The kit finds the encoding itself: always 1208. */
    void detectEncoding(const char* pchData, uint64_t ullLength, DuvTyCCSID& rusCcsid) override;

    const ZolClDllProcLoaderFile& getContentLibrary() const { return iv_clContentLibrary; }
    const ZolClDllProcLoaderFile& getDataLibrary() const { return iv_clDataLibrary; }
    uint16_t getOpenPropertyCount() const { return iv_usOpenPropertyCount; }
    int32_t getPropertyDepth() const { return iv_iPropertyDepth; }

private:
    friend int32_t duvInsoIoClose(DuvStInsoIo*);
    friend int32_t duvInsoIoRead(DuvStInsoIo*, void*, uint32_t, uint32_t*);
    friend int32_t duvInsoIoSeek(DuvStInsoIo*, uint16_t, int32_t);
    friend int32_t duvInsoIoTell(DuvStInsoIo*, uint32_t*);

    template <class T>
    T entry(DuvEnInsoEntryPoint en) const {
        // Through the generic function type, which converts to any other.
        return reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(iv_apfnEntryPoint[en]));
    }
    [[noreturn]] void throwInsoError(const char* pszOrigin, int32_t lResult) const;
    int32_t openContent();
    /* The result of the read call that ended the loop. */
    int32_t readElements();
    void processText(const DuvStInsoContent& stContent);
    void processProperty(const DuvStInsoContent& stContent, bool bStart);
    void pushProperty(const DuvStInsoProperty* pstProperty, uint16_t usDepth);
    void closeContentAndDocument();

    const char* iv_pbCurrent;
    const char* iv_pbStart;
    const char* iv_pbEnd;
    const DuvClInsoModel* iv_pclInsoModel;
    ZolClDllProcLoaderFile iv_clContentLibrary;
    ZolClDllProcLoaderFile iv_clDataLibrary;
    ZolPfuProcedure iv_apfnEntryPoint[DUV_INSO_ENTRY_POINT_COUNT];
    uint32_t iv_ulDocumentHandle;
    uint32_t iv_ulContentHandle;
    uint32_t iv_ulOpenType;
    uint32_t iv_ulOpenFlags;
    int32_t iv_lFallbackFormat;
    bool iv_bKitInitialized;
    DuvStInsoOpenProperty iv_astOpenProperty[OPEN_PROPERTY_MAX];
    uint16_t iv_usOpenPropertyCount;
    const DuvStInsoProperty** iv_apstPropertyByNumber;
    DuvStInsoIo iv_stIo;
    DuvTyUTF16Unit iv_awcTextBuffer[TEXT_BUFFER_BYTES / 2];
    int32_t iv_iPropertyDepth;
};

#endif
