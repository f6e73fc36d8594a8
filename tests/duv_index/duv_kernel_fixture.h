// An index configuration and an engine interface over a private directory,
// with the search of the real engine to read back what an update wrote.
#ifndef DUV_KERNEL_FIXTURE_H
#define DUV_KERNEL_FIXTURE_H

#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duv_context.h"
#include "duv_errinfo.h"
#include "duv_index_config.h"
#include "duv_indexfile.h"
#include "duv_kernel_interface.h"
#include "engine/hvkapi.h"
#include "tests/duv_common/duv_test_dir.h"
#include "zol_mempool.h"

namespace duvtest {

// RespectCase ON and BlockMode OFF unless the lines give them.
inline std::string iniWith(const std::string& indexLines, const std::string& v4Lines) {
    const bool fCase = indexLines.find("RespectCase=") != std::string::npos;
    const bool fBlocks = v4Lines.find("BlockMode=") != std::string::npos;
    return "[IndexId]\nVersion=4.6\n[Index]\n" + std::string(fCase ? "" : "RespectCase=ON\n") + indexLines +
           "[IndexV4]\n" + (fBlocks ? "" : "BlockMode=OFF\n") + v4Lines;
}

inline std::u16string u16(const char* psz) {
    std::u16string s;
    for (const char* p = psz; *p != '\0'; ++p)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return s;
}

class KernelFixture : public ::testing::Test {
protected:
    KernelFixture()
        : idxDir(dir.path() + "/idx/"),
          wrkDir(dir.path() + "/wrk/"),
          identity("ix", idxDir.c_str(), wrkDir.c_str()),
          context(&errorInfo),
          config(identity, context),
          kernel(identity, config),
          pool(65536, 65536, 4096) {
        mkdir(idxDir.c_str(), 0700);
        mkdir(wrkDir.c_str(), 0700);
    }

    void useConfig(const std::string& indexLines = "", const std::string& v4Lines = "") {
        writeBytes(idxDir + "ix.ini", iniWith(indexLines, v4Lines));
        config.open();
    }

    struct Field {
        DuvTyFieldNumber number;
        uint32_t start, end;
    };
    // One document through the update protocol; the pool is emptied after it
    // as the update object does.
    void addDocument(uint64_t number, const char* text, const std::vector<Field>& fields = {},
                     const std::vector<HvkItemValue>& items = {}, bool fNew = true) {
        kernel.openDocument(number, fNew);
        const std::u16string s = u16(text);
        kernel.appendText(reinterpret_cast<const DuvTyUTF16Unit*>(s.data()), s.size());
        for (const Field& f : fields) kernel.getBoundaryInfo().addField(pool, f.number, f.start, f.end);
        for (const HvkItemValue& item : items) kernel.appendItem(item);
        kernel.processDocument(false);
        pool.deleteAll();
    }

    static HvkItemValue numberItem(int16_t number, double value) {
        HvkItemValue item{};
        item.item_number = number;
        item.item_type = 'N';
        item.num_value = value;
        return item;
    }
    static HvkItemValue textItem(int16_t number, const char* value) {
        HvkItemValue item{};
        item.item_number = number;
        item.item_type = 'C';
        item.char_ptr = value;
        item.char_len = static_cast<int16_t>(strlen(value));
        return item;
    }

    // The documents a condition finds in the engine index, in result order.
    std::vector<int32_t> found(HvkSearchCond cond) {
        std::vector<int32_t> docs;
        HvkResult r{};
        r.res_type = HVK_RES_MEMORY;
        r.res_dataform = 1;
        HvkStatus st{};
        void* handle = nullptr;
        HVKsearchIndex(&handle, "ix", idxDir.c_str(), wrkDir.c_str(), cond, nullptr, nullptr, nullptr, &r,
                       &st);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        if (r.res_handle != nullptr) {
            HVKsearchIndex_OpenResult(r.res_handle, nullptr, &st);
            for (;;) {
                HvkOccurrence* occ = nullptr;
                int32_t n = 0;
                float score = 0;
                HVKsearchIndex_LookResult_Doc(r.res_handle, -1, &occ, &n, &score, nullptr, &st);
                if (st.retcode != 0) break;
                docs.push_back(occ[0].docno);
            }
            HVKsearchIndex_CloseResult(r.res_handle, nullptr, &st);
            HVKsearchIndex_ReleaseResult(r.res_handle, &st);
        }
        HVKsearchIndex_Release(&handle, &st);
        return docs;
    }
    std::vector<int32_t> word(const char* w, uint16_t field = 0) {
        HvkWordCond wc{};
        wc.type = 'W';
        wc.wordp = w;
        wc.wordlen = static_cast<uint16_t>(strlen(w));
        wc.precision = 100;
        wc.casesens = 'N';
        wc.fld_number = field;
        HvkSearchCond c{};
        c.kind = HVK_COND_STRUCT;
        c.codepage = 34;
        c.struct_num = 1;
        c.struct_word = &wc;
        c.struct_order = "1";
        return found(c);
    }
    std::vector<int32_t> numberRange(int16_t item, double lo, double hi) {
        HvkItemCond ic{};
        ic.item_number = item;
        ic.item_type = 'N';
        ic.num_min_value = lo;
        ic.num_max_value = hi;
        ic.num_min_equal = 'I';
        ic.num_max_equal = 'I';
        HvkSearchCond c{};
        c.codepage = 34;
        c.kind = HVK_COND_ITEMS;
        c.item_num = 1;
        c.item = &ic;
        c.item_order = "1";
        return found(c);
    }

    TempDir dir;
    std::string idxDir, wrkDir;
    DuvClIndexIdentity identity;
    DuvClErrorInfo errorInfo;
    DuvClContext context;
    DuvClIndexConfig config;
    DuvClKernelInterface kernel;
    ZolClMemoryPool pool;
};

}  // namespace duvtest

#endif
