// A test's small index for the query operands, built through the index
// library's update object: XML documents of one model (fields title, body
// and T; the number attribute price, the date issued and the string
// author); its index-search handle; the query's side of a conversion
// (CCSID, language, the two converters and the index's own normalizer);
// and one engine search of an item or word condition, counting the
// documents found.
#ifndef DUV_SEARCH_FIXTURE_H
#define DUV_SEARCH_FIXTURE_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_docid.h"
#include "duv_errinfo.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_search.h"
#include "duv_index_update.h"
#include "duv_namemap.h"
#include "duv_normalizer.h"
#include "duvapi.h"
#include "tests/duv_api/duv_index_fixture.h"
#include "zol_cpconv.h"

namespace duvtest {

// The model every document of the index is read with.
inline const std::string& xmlModel() {
    static const std::string s_model =
        "<XMLModel>"
        "<XMLFieldDefinition name=\"title\" locator=\"title\"/>"
        "<XMLFieldDefinition name=\"body\" locator=\"body\"/>"
        "<XMLFieldDefinition name=\"T\" locator=\"t\"/>"
        "<XMLAttributeDefinition name=\"price\" locator=\"/doc/@price\" type=\"NUMBER\"/>"
        "<XMLAttributeDefinition name=\"issued\" locator=\"/doc/@issued\" type=\"DATE\"/>"
        "<XMLAttributeDefinition name=\"author\" locator=\"/doc/@author\" type=\"STRING\"/>"
        "</XMLModel>";
    return s_model;
}

class SearchFixture : public IndexApiTest {
protected:
    void TearDown() override {
        if (hSearch != nullptr) {
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&hSearch));
        }
        DuvClNormalizer::destroy(normalizer);
        IndexApiTest::TearDown();
    }

    // The index "ix" of the [Index] lines with the documents (UTF-8 XML of
    // the model) added and committed in one update, loaded, and its
    // index-search handle.
    void makeIndex(const std::string& indexLines, const std::vector<std::string>& docs = {}) {
        writeIni("ix.ini", "en_us", indexLines);
        index = created("ix", "ix.ini");
        ASSERT_EQ(DuvEnReturnCode_Success,
                  duvIndexAddDocumentModel(index, "m", xmlModel().data(), xmlModel().size()));
        if (!docs.empty()) addDocuments(docs);
        ASSERT_EQ(DuvEnReturnCode_Success, duvErrorInfoGetReturnCode(m_info))
            << duvErrorInfoGetReasonCode(m_info);
        ASSERT_LE(duvHandleNewIndexSearch(index, &hSearch), DuvEnReturnCode_Warning);
        setQuery(1208, "en_US");
    }

    // The query's CCSID and language, and the normalizer the index makes
    // for them.
    void setQuery(uint16_t usCCSID, const char* pszLanguage) {
        ccsid = ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(usCCSID));
        language = ZolClLanguage(pszLanguage);
        DuvClNormalizer::destroy(normalizer);
        normalizer = DuvClNormalizer::create(index->getConfig()->getNormalizationOptions(), ccsid, language);
    }

    DuvTyFieldNumber fieldNumber(const char* pszName) {
        DuvTyFieldNumber us = 0;
        index->getFieldNameMap()->lookUpNumber(pszName, us);
        return us;
    }
    uint16_t attributeNumber(const char* pszName, DuvEnAttributeType enType) {
        uint16_t us = 0;
        index->getAttributeNameMaps()->lookUpNumber(pszName, enType, us);
        return us;
    }

    // Documents found by one item or word condition.
    int32_t count(const HvkItemCond& stItem) {
        HvkItemCond item = stItem;
        HvkSearchCond c{};
        c.codepage = 34;
        c.kind = HVK_COND_ITEMS;
        c.item_num = 1;
        c.item = &item;
        c.item_order = "1";
        return run(c);
    }
    int32_t count(const HvkWordCond& stWord) {
        HvkWordCond word = stWord;
        HvkSearchCond c{};
        c.codepage = 34;
        c.kind = HVK_COND_STRUCT;
        c.struct_num = 1;
        c.struct_word = &word;
        c.struct_order = "1";
        return run(c);
    }

    DuvClErrorInfo& info() { return *m_info; }

    DuvTyIndexHandle index = nullptr;
    DuvTyIndexSearchHandle hSearch = nullptr;
    ZolClCCSID ccsid{ZolClCCSID::CCSID_UTF8};
    ZolClLanguage language{"en_US"};
    ZolClCodePage2UTF8Converter utf8{ZolClCCSID(ZolClCCSID::CCSID_UTF8)};
    ZolClCodePage2UnicodeConverter utf16{ZolClCCSID(ZolClCCSID::CCSID_UTF8)};
    DuvClNormalizer* normalizer = nullptr;

private:
    void addDocuments(const std::vector<std::string>& docs) {
        index->prepareDocMapFiles();
        const DuvClIndexConfig& config = *index->getConfig();
        DuvClIndexUpdate update(*index);
        update.checkMemoryPool();
        for (size_t i = 0; i < docs.size(); ++i) {
            const std::string name = "d" + std::to_string(i);
            DuvClDocumentId id(index, config.getMaxDocumentIdLength(), config.getDocumentIdMapping());
            id.storeName(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size()));
            update.updateDocument(id, DuvEnDocumentFormat_Xml, "m", docs[i].data(), docs[i].size(), 1208,
                                  ZolClLanguage("en_US"));
            update.resetDocumentState();
        }
        update.process();
        update.commit();
    }

    int32_t run(HvkSearchCond& c) {
        HvkResult r{};
        r.res_type = 255;
        r.res_dataform = 1;
        HvkStatus st{};
        void* handle = nullptr;
        HVKsearchIndex(&handle, duvIndexGetName(index), duvIndexGetDirectory(index),
                       duvIndexGetWorkingDirectory(index), c, nullptr, nullptr, nullptr, &r, &st);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        HvkStatus released{};
        HVKsearchIndex_Release(&handle, &released);
        return r.result_docnum;
    }
};

}  // namespace duvtest

#endif
