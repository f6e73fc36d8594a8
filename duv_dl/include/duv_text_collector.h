/* The text collector: the consumer of a highlighting pass in collecting
 * mode. It gathers a document's text the way indexing sees it, normalized
 * and in UTF-8, without the text of excluded fields and with a blank at
 * every markup boundary, so that the engine can find the words of given
 * word numbers in it.
 *
 * Each piece is normalized into the normalization buffer (grown only for a
 * piece longer than its capacity) and converted straight behind the
 * collected text. The collected text starts with the document's length as
 * its capacity and grows when normalization needs more (expansions, the
 * blanks between elements): a valid document is never refused for its
 * size. Field names go through the index's field name map; a name the index
 * does not know records warning 403 and collecting goes on under field 1. */
#ifndef DUV_TEXT_COLLECTOR_H
#define DUV_TEXT_COLLECTOR_H

#include <stdint.h>

#include "duv_openfields.h"
#include "duv_parser.h"
#include "zol_cpconv.h"

class DuvClFieldNameMap;
class DuvClNormalizer;

class DuvClTextCollector : public DuvClTextCollectorSink {
public:
    DuvClTextCollector(DuvClFieldNameMap* pclFieldNameMap, DuvClNormalizer* pclNormalizer);
    ~DuvClTextCollector() override;
    DuvClTextCollector(const DuvClTextCollector&) = delete;
    DuvClTextCollector& operator=(const DuvClTextCollector&) = delete;

    /* Sizes the buffers for a document of that many bytes. */
    void prepare(uint64_t ullDocumentLength);

    void addText(const DuvTyUTF16Unit* pText, uint64_t ullLength) override;
    /* A blank, also inside an excluded field. */
    void addBlank() override;
    void startField(const char* pszFieldName, uint8_t bExclude) override;
    void endField() override;

    const char* getText() const { return iv_pchText; }
    uint64_t getLength() const { return iv_ullLength; }
    uint64_t getCapacity() const { return iv_ullCapacity; }
    uint64_t getNormalizationCapacity() const { return iv_ullNormalizationCapacity; }

private:
    void append(const DuvTyUTF16Unit* pText, uint64_t ullLength);
    void reserve(uint64_t ullBytes);

    DuvClFieldNameMap* iv_pclFieldNameMap;
    DuvClNormalizer* iv_pclNormalizer;
    ZolClUnicode2CodePageConverter iv_clConverter;
    DuvTyUTF16Unit* iv_pNormalized;
    uint64_t iv_ullNormalizationSize;
    uint64_t iv_ullNormalizationCapacity;
    char* iv_pchText;
    uint64_t iv_ullCapacity;
    uint64_t iv_ullLength;
    DuvClOpenFields iv_clFields;
};

#endif
