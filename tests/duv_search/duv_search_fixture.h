// A test's small index for the query operands: made from a configuration,
// with field and attribute names in its maps and documents with text and
// attribute values in its engine index; its index-search object; the
// query's side of a conversion (CCSID, language, the two converters and
// the index's own normalizer); and one engine search of an item or word
// condition, counting the documents found.
#ifndef DUV_SEARCH_FIXTURE_H
#define DUV_SEARCH_FIXTURE_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_attribute_parse.h"
#include "duv_errinfo.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_search.h"
#include "duv_kernel_interface.h"
#include "duv_namemap.h"
#include "duv_normalizer.h"
#include "duvapi.h"
#include "tests/duv_api/duv_index_fixture.h"
#include "zol_cpconv.h"
#include "zol_mempool.h"

namespace duvtest {

// One document: its text and its attribute values by name.
struct Doc {
    std::u16string text;
    std::vector<std::pair<std::string, double>> numbers;
    std::vector<std::pair<std::string, std::string>> strings;  // UTF-8 values
};

class SearchFixture : public IndexApiTest {
protected:
    void TearDown() override {
        if (hSearch != nullptr) {
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&hSearch));
        }
        DuvClNormalizer::destroy(normalizer);
        IndexApiTest::TearDown();
    }

    // The index "ix" of the [Index] lines, loaded, with the names in its
    // maps and the documents committed, and its index-search handle.
    void makeIndex(const std::string& indexLines, const std::vector<std::string>& fields,
                   const std::vector<std::string>& numeric, const std::vector<std::string>& strings,
                   const std::vector<Doc>& docs = {}) {
        writeIni("ix.ini", "en_us", indexLines);
        index = created("ix", "ix.ini");
        ASSERT_EQ(DuvEnReturnCode_Success, duvIndexLoad(index));
        addNames(*index->getFieldNameMap(), fields);
        addNames(index->getAttributeNameMaps()->getNumericMap(), numeric);
        addNames(index->getAttributeNameMaps()->getStringMap(), strings);
        if (!docs.empty()) addDocuments(docs);
        ASSERT_LE(duvHandleNewIndexSearch(index, &hSearch), DuvEnReturnCode_Warning);
        setQuery(1208, "en_US");
    }

    // The query's CCSID and language, and the normalizer the index makes
    // for them.
    void setQuery(uint16_t usCCSID, const char* pszLanguage) {
        ccsid = ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(usCCSID));
        language = ZolClLanguage(pszLanguage);
        const DuvClIndexConfig& c = *index->getConfig();
        DuvStNormalizationOptions options{c.getUnicodeNormalization(), c.getUmlautNormalization(),
                                          c.getAccentRemoval()};
        DuvClNormalizer::destroy(normalizer);
        normalizer = DuvClNormalizer::create(options, ccsid, language);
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
    static void addNames(DuvClNameMap& map, const std::vector<std::string>& names) {
        if (names.empty()) return;
        map.beginUpdate();
        for (const std::string& name : names) {
            uint32_t ul = 0;
            bool fAdded = false;
            map.obtainOrAddNumber(reinterpret_cast<const unsigned char*>(name.c_str()), name.size() + 1, ul,
                                  fAdded);
        }
        map.processUpdate();
        map.commitUpdate();
    }

    void addDocuments(const std::vector<Doc>& docs) {
        DuvClKernelInterface& k = *index->getKernelInterface();
        DuvClDocNameMapping& m = *index->getDocNameMapping();
        ZolClMemoryPool pool(65536, 65536, 4096);
        k.beginUpdate(pool, nullptr, false, nullptr);
        m.setNumberFloor(static_cast<DuvTyDocumentNumber>(k.getCurrentMaxDocument()));
        for (size_t i = 0; i < docs.size(); ++i) {
            const std::string name = "d" + std::to_string(i);
            uint64_t number = 0;
            bool fNew = false;
            m.obtainNumber(
                {reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.size())}, number,
                fNew);
            k.openDocument(number, fNew);
            k.appendText(docs[i].text.data(), docs[i].text.size());
            for (const auto& [attribute, value] : docs[i].numbers) {
                HvkItemValue item{};
                item.item_number =
                    static_cast<int16_t>(attributeNumber(attribute.c_str(), DuvEnAttributeType_Number));
                item.item_type = 'N';
                item.num_value = value;
                k.appendItem(item);
            }
            for (const auto& [attribute, value] : docs[i].strings) {
                HvkItemValue item{};
                item.item_number =
                    static_cast<int16_t>(attributeNumber(attribute.c_str(), DuvEnAttributeType_String));
                item.item_type = 'C';
                item.char_ptr = value.data();
                item.char_len = static_cast<int16_t>(value.size());
                k.appendItem(item);
            }
            k.processDocument(false);
            pool.deleteAll();
        }
        k.finishDocuments();
        m.processUpdate();
        k.commitUpdate();
        m.commitUpdate();
        ASSERT_EQ(DuvEnReturnCode_Success, m.finishCommit());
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

// The UTF-16 units of a UTF-8 literal's ASCII text.
inline std::u16string ascii16(const char* psz) {
    std::u16string s;
    for (; *psz != 0; ++psz) s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*psz)));
    return s;
}

}  // namespace duvtest

#endif
