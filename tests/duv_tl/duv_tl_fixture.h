// An index "ix" in the engine search fixture's scratch directory, an open
// update on it with its memory pool, and a text-layer document over it;
// commit() ends the update as the update object does, so the engine's
// search reads back what the document handed on.
#ifndef DUV_TL_FIXTURE_H
#define DUV_TL_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_docid.h"
#include "duv_docnamemapping.h"
#include "duv_index.h"
#include "duv_kernel_interface.h"
#include "duv_namemap.h"
#include "duv_tldocument.h"
#include "tests/duv_index/duv_kernel_fixture.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

namespace duvtest {

class TlFixture : public KernelFixture {
protected:
    void SetUp() override {
        KernelFixture::SetUp();
        writeBytes(path("src.ini"), iniWith("", ""));
        index = std::make_unique<DuvClIndex>("ix", idxDir.c_str(), &context);
        index->initialize();
        index->create(path("src.ini").c_str());
        index->prepareDocMapFiles();
        kernel = index->getKernelInterface();
        kernel->beginUpdate(pool, &errorInfo, false, nullptr);
        index->getFileManager()->beginUpdateAll();
        index->getDocNameMapping()->setNumberFloor(
            static_cast<DuvTyDocumentNumber>(kernel->getCurrentMaxDocument()));
        doc = std::make_unique<DuvClTlDocument>(*index);
        doc->createTextAnalysis(pool);
    }
    void TearDown() override {
        if (kernel != nullptr && kernel->isUpdateOpen()) {
            kernel->rollbackUpdate();
            index->getFileManager()->rollbackUpdateAll();
        }
        doc.reset();
        ids.clear();
        index.reset();
        KernelFixture::TearDown();
    }

    // A document identity with a name (mapped) or, for an empty name, none.
    DuvClDocumentId& id(const std::string& name) {
        const DuvClIndexConfig& config = *index->getConfig();
        ids.push_back(std::make_unique<DuvClDocumentId>(index.get(), config.getMaxDocumentIdLength(),
                                                        config.getDocumentIdMapping()));
        if (!name.empty())
            ids.back()->storeName(reinterpret_cast<const uint8_t*>(name.data()),
                                  static_cast<uint16_t>(name.size()));
        return *ids.back();
    }
    void begin(DuvClDocumentId& clId, const char* language = "en_US") {
        doc->beginDocument(clId, ZolClCCSID(ZolClCCSID::CCSID_UCS2), ZolClLanguage(language));
    }
    void text(const std::u16string& s) { doc->addText(s.data(), s.size()); }
    // The end of a document step: the engine's current document and the
    // pool emptied, the text-layer document reset.
    void endStep() {
        kernel->resetDocument();
        doc->reset();
        pool.deleteAll();
    }
    void commit() {
        kernel->finishDocuments();
        index->getFileManager()->processUpdateAll();
        kernel->commitUpdate();
        index->getFileManager()->commitUpdateAll();
        index->getDocNameMapping()->finishCommit();
    }
    DuvTyFieldNumber field(const char* name) {
        DuvTyFieldNumber n = 0;
        index->getFieldNameMap()->lookUpNumber(name, n);
        return n;
    }
    int16_t attribute(const char* name, DuvEnAttributeType type) {
        uint16_t n = 0;
        index->getAttributeNameMaps()->lookUpNumber(name, type, n);
        return static_cast<int16_t>(n);
    }
    std::vector<int32_t> textItem(int16_t item, const char* value) {
        HvkItemCond ic{};
        ic.item_number = item;
        ic.item_type = 'C';
        ic.char_ptr = value;
        ic.char_len = static_cast<uint16_t>(strlen(value));
        ic.char_precision = 100;
        ic.char_casesens = 'N';
        ic.char_mask[0] = '*';
        ic.char_mask[1] = '?';
        HvkSearchCond c{};
        c.codepage = 34;
        c.kind = HVK_COND_ITEMS;
        c.item_num = 1;
        c.item = &ic;
        c.item_order = "1";
        return searched(c);
    }

    std::unique_ptr<DuvClIndex> index;
    DuvClKernelInterface* kernel = nullptr;
    std::unique_ptr<DuvClTlDocument> doc;
    std::vector<std::unique_ptr<DuvClDocumentId>> ids;
};

}  // namespace duvtest

#endif
