#define DUV_SOURCE "duv_dl/duv_text_collector"
#include "duv_text_collector.h"

#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_namemap.h"
#include "duv_normalizer.h"

namespace {

const uint64_t s_ullNormalizationUnits = 4096;

/* The UTF-8 bytes the units become: a pair 4, a unit below 0x80 1,
 * below 0x800 2, any other (a lone surrogate's replacement too) 3. */
uint64_t utf8Size(const DuvTyUTF16Unit* pUnits, size_t ulUnits) {
    uint64_t ullBytes = 0;
    for (size_t i = 0; i < ulUnits; ++i) {
        const DuvTyUTF16Unit u = pUnits[i];
        if (u < 0x80) {
            ++ullBytes;
        } else if (u < 0x800) {
            ullBytes += 2;
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < ulUnits && pUnits[i + 1] >= 0xDC00 &&
                   pUnits[i + 1] <= 0xDFFF) {
            ullBytes += 4;
            ++i;
        } else {
            ullBytes += 3;
        }
    }
    return ullBytes;
}

}  // namespace

void DuvClOpenFields::push(DuvTyFieldNumber usNumber, uint8_t fExclude) {
    if (iv_usDepth >= CAPACITY) {
        DuvClException clException(DuvEnReasonCode_Stackoverflow, nullptr);
        DUV_THROW(clException);
    }
    iv_ausNumbers[iv_usDepth] = usNumber;
    iv_afExclude[iv_usDepth] = fExclude;
    ++iv_usDepth;
}

DuvClTextCollector::DuvClTextCollector(DuvClFieldNameMap* pclFieldNameMap, DuvClNormalizer* pclNormalizer)
    : iv_pclFieldNameMap(pclFieldNameMap),
      iv_pclNormalizer(pclNormalizer),
      iv_clConverter(ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(1208))),
      iv_pNormalized(nullptr),
      iv_ullNormalizationSize(0),
      iv_ullNormalizationCapacity(0),
      iv_pchText(nullptr),
      iv_ullCapacity(0),
      iv_ullLength(0) {}

DuvClTextCollector::~DuvClTextCollector() {
    ZolClMemoryManager::free(iv_pchText);
    ZolClMemoryManager::free(iv_pNormalized);
}

void DuvClTextCollector::prepare(uint64_t ullDocumentLength) {
    const uint64_t ullUnits = iv_pclNormalizer->getMaximumExpansion() * s_ullNormalizationUnits;
    ZolClMemoryManager::free(iv_pNormalized);
    iv_pNormalized = nullptr;
    iv_pNormalized = static_cast<DuvTyUTF16Unit*>(duvAllocate(static_cast<size_t>(2 * ullUnits)));
    iv_ullNormalizationCapacity = ullUnits;
    iv_ullNormalizationSize = 2 * ullUnits;
    ZolClMemoryManager::free(iv_pchText);
    iv_pchText = nullptr;
    const uint64_t ullCapacity = ullDocumentLength > 0 ? ullDocumentLength : 1;
    iv_pchText = static_cast<char*>(duvAllocate(static_cast<size_t>(ullCapacity)));
    iv_ullCapacity = ullCapacity;
    iv_ullLength = 0;
    iv_clFields.reset();
}

void DuvClTextCollector::reserve(uint64_t ullBytes) {
    if (iv_ullCapacity - iv_ullLength >= ullBytes) return;
    uint64_t ullCapacity = iv_ullCapacity * 2;
    if (ullCapacity < iv_ullLength + ullBytes) ullCapacity = iv_ullLength + ullBytes;
    iv_pchText =
        static_cast<char*>(ZolClMemoryManager::realloc(iv_pchText, static_cast<size_t>(ullCapacity)));
    iv_ullCapacity = ullCapacity;
}

/* Normalizes and converts the piece behind the collected text. The
 * normalizer may keep part of a long piece back: the rest goes in the next
 * round. */
void DuvClTextCollector::append(const DuvTyUTF16Unit* pText, uint64_t ullLength) {
    const uint64_t ullExpansion = iv_pclNormalizer->getMaximumExpansion();
    if (ullLength > iv_ullNormalizationCapacity) {
        const uint64_t ullUnits = ullExpansion * ullLength;
        iv_pNormalized = static_cast<DuvTyUTF16Unit*>(
            ZolClMemoryManager::realloc(iv_pNormalized, static_cast<size_t>(2 * ullUnits)));
        iv_ullNormalizationCapacity = ullUnits;
        iv_ullNormalizationSize = 2 * ullUnits;
    }
    size_t ulRemaining = static_cast<size_t>(ullLength);
    while (ulRemaining > 0) {
        const size_t ulBefore = ulRemaining;
        const DuvTyUTF16Unit* pSource = pText + (ullLength - ulRemaining);
        const size_t ulUnits = iv_pclNormalizer->normalize(
            iv_pNormalized, static_cast<size_t>(iv_ullNormalizationCapacity), pSource, ulRemaining);
        reserve(utf8Size(iv_pNormalized, ulUnits));
        const uint64_t ullWritten = iv_clConverter.convertBytes(
            iv_pchText + iv_ullLength, iv_ullCapacity - iv_ullLength,
            static_cast<const void*>(iv_pNormalized), 2 * static_cast<uint64_t>(ulUnits));
        duvThrowOnZolError(DUV_AT(106), iv_clConverter.getError());
        iv_ullLength += ullWritten;
        if (ulRemaining == ulBefore) break;  // the normalizer took nothing: never loop
    }
}

void DuvClTextCollector::addText(const DuvTyUTF16Unit* pText, uint64_t ullLength) {
    if (iv_clFields.isExcluded() != 0 || ullLength == 0) return;
    append(pText, ullLength);
}

void DuvClTextCollector::addBlank() {
    static const DuvTyUTF16Unit s_usBlank = u' ';
    append(&s_usBlank, 1);
}

void DuvClTextCollector::startField(const char* pszFieldName, uint8_t bExclude) {
    DuvTyFieldNumber usNumber = 0;
    iv_pclFieldNameMap->lookUpNumber(pszFieldName, usNumber);
    iv_clFields.push(usNumber, bExclude);
}

void DuvClTextCollector::endField() { iv_clFields.pop(); }
