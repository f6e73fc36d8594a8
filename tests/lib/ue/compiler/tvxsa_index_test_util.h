// A real text index on disk with the index-library handles a compile opens
// on it (error information, context, index, index search, normalizer), for
// the builders that look names up or normalize terms.
#ifndef TESTS_LIB_UE_COMPILER_TVXSA_INDEX_TEST_UTIL_H
#define TESTS_LIB_UE_COMPILER_TVXSA_INDEX_TEST_UTIL_H

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "duv_docid.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_index_update.h"
#include "duvapi.h"
#include "tests/support/scratch_dir.h"
#include "tvxudf_px5.h"
#include "zol_lang.h"

namespace uetest {

class TextIndex {
public:
    // The [Index] options of the index's configuration file.
    explicit TextIndex(
        const std::string& indexOptions = "RespectCase=ON\nUmlautNormalization=True\nAccentRemoval=1\n") {
        if (!dir.made()) ADD_FAILURE() << "no temporary directory";
        const std::string ini = dir.file("src.ini");
        std::ofstream(ini) << "[IndexId]\nVersion=4.6\n[Index]\n"
                           << indexOptions << "[IndexV4]\nBlockMode=OFF\n";
        EXPECT_EQ(duvHandleNewErrorInfo(&errorInfo), DuvEnReturnCode_Success);
        EXPECT_EQ(duvHandleNewContext(&context, errorInfo), DuvEnReturnCode_Success);
        EXPECT_EQ(duvHandleNewIndex(context, "docs", directory().c_str(), &index), DuvEnReturnCode_Success);
        EXPECT_EQ(duvIndexCreate(index, ini.c_str()), DuvEnReturnCode_Success)
            << duvErrorInfoGetReasonCode(errorInfo) << " " << duvErrorInfoGetContext(errorInfo);
    }
    ~TextIndex() { close(); }
    TextIndex(const TextIndex&) = delete;
    TextIndex& operator=(const TextIndex&) = delete;

    std::string directory() const { return dir.path() + "/"; }

    struct Document {
        std::string name;
        std::string xml;
        std::vector<std::pair<std::string, double>> numbers; /* numeric attributes */
    };
    // The documents indexed through the index library's update object with
    // an XML model of the fields, which enters the fields' and attributes'
    // names in the index's maps.
    void addDocuments(const std::string& model, const std::vector<Document>& documents) {
        ASSERT_EQ(duvIndexAddDocumentModel(index, "m", model.data(), model.size()), DuvEnReturnCode_Success);
        ASSERT_EQ(duvIndexSetDefaultDocumentModel(index, DuvEnDocumentFormat_Xml, "m"),
                  DuvEnReturnCode_Success);
        try {
            index->prepareDocMapFiles();
            DuvClIndexUpdate update(*index);
            update.checkMemoryPool();
            for (const Document& d : documents) {
                DuvTyDocumentIDHandle id = nullptr;
                ASSERT_EQ(duvHandleNewDocumentID(index, &id), DuvEnReturnCode_Success);
                id->storeName(reinterpret_cast<const uint8_t*>(d.name.data()),
                              static_cast<uint16_t>(d.name.size()));
                for (const auto& [attribute, value] : d.numbers)
                    update.setNumberAttribute(*id, attribute.c_str(), value);
                update.updateDocument(*id, DuvEnDocumentFormat_Xml, nullptr, d.xml.data(), d.xml.size(), 1208,
                                      ZolClLanguage("en_US"));
                update.resetDocumentState();
                duvHandleDeleteDocumentID(&id);
            }
            update.process();
            update.commit();
        } catch (const DuvClException& e) {
            FAIL() << "index update failed, reason " << e.getReasonCode();
        }
    }

    // The index search and its normalizer, as the compiler entry opens them.
    void open(DuvTyCCSID ccsid = 1208) {
        const DuvEnReturnCode rc = duvHandleNewIndexSearch(index, &indexSearch);
        EXPECT_TRUE(rc == DuvEnReturnCode_Success || rc == DuvEnReturnCode_Warning) << rc;
        EXPECT_EQ(duvHandleNewNormalizer(indexSearch, ccsid, "", &normalizer), DuvEnReturnCode_Success);
    }
    void close() {
        if (normalizer != nullptr) duvHandleDeleteNormalizer(&normalizer);
        TvxUdfDeletePX5Handles(&errorInfo, &context, &index, &indexSearch);
    }

    // The compile's fields of the index library.
    template <typename State>
    void attach(State& state) {
        state.errorInfo = errorInfo;
        state.context = context;
        state.index = index;
        state.indexSearch = indexSearch;
        state.normalizer = normalizer;
    }

    const tvxtest::ScratchDir dir{"tvxsa"};
    DuvTyErrorInfoHandle errorInfo = nullptr;
    DuvTyContextHandle context = nullptr;
    DuvTyIndexHandle index = nullptr;
    DuvTyIndexSearchHandle indexSearch = nullptr;
    DuvTyNormalizerHandle normalizer = nullptr;
};

}  // namespace uetest

#endif
