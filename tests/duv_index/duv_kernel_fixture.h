// An index configuration and an engine interface over a scratch directory,
// with the real engine's search to read back what an update wrote.
#ifndef DUV_KERNEL_FIXTURE_H
#define DUV_KERNEL_FIXTURE_H

#include <string.h>
#include <sys/stat.h>

#include <memory>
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
#include "tests/engine/search_fixture.h"
#include "zol_mempool.h"

namespace duvtest {

// RespectCase ON and BlockMode OFF unless the lines give them.
inline std::string iniWith(const std::string& indexLines, const std::string& v4Lines) {
    // The search covers the whole text handed in, so a caller's own "RespectCase=OFF\n" suppresses
    // the default line and the key stands once in the section. BlockMode is handled alike in the
    // other section.
    const bool fCase = indexLines.find("RespectCase=") != std::string::npos;
    const bool fBlocks = v4Lines.find("BlockMode=") != std::string::npos;
    return "[IndexId]\nVersion=4.6\n[Index]\n" + std::string(fCase ? "" : "RespectCase=ON\n") + indexLines +
           "[IndexV4]\n" + (fBlocks ? "" : "BlockMode=OFF\n") + v4Lines;
}

// Widens byte by byte without decoding UTF-8. The cast through unsigned char keeps a byte such as
// 0xE9 at U+00E9; a signed char would be extended to 0xFFE9.
inline std::u16string u16(const char* psz) {
    std::u16string s;
    for (const char* p = psz; *p != '\0'; ++p)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return s;
}

// The engine search fixture's scratch directory ("idx", "wrk") holds the
// index "ix" of the configuration and engine interface built in SetUp.
class KernelFixture : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        // The trailing slash is needed because file names are appended directly, as in idxDir +
        // "ix.ini".
        idxDir = idx + "/";
        wrkDir = wrk + "/";
        mkdir(idxDir.c_str(), 0700);
        // Built in this order because the configuration takes the identity, and the engine
        // interface takes both.
        identity = std::make_unique<DuvClIndexIdentity>("ix", idxDir.c_str(), wrkDir.c_str());
        configPtr = std::make_unique<DuvClIndexConfig>(*identity, context);
        kernelPtr = std::make_unique<DuvClKernelInterface>(*identity, *configPtr);
    }
    void TearDown() override {
        // Released in the reverse of the order in SetUp, so the engine interface goes before the
        // objects it was built on.
        kernelPtr.reset();
        configPtr.reset();
        identity.reset();
        SearchIndex::TearDown();
    }

    // SetUp builds the configuration without opening it, so a test that depends on settings calls
    // this before its first update. It may be called again to load other settings.
    void useConfig(const std::string& indexLines = "", const std::string& v4Lines = "") {
        writeBytes(idxDir + "ix.ini", iniWith(indexLines, v4Lines));
        configPtr->open();
    }

    // Offsets count bytes of the UTF-8 text, with the end exclusive: {2, 6, 10} marks "beta" in
    // "alpha beta" as field 2.
    struct Field {
        DuvTyFieldNumber number;
        uint32_t start, end;
    };
    // One document through the update protocol; the pool is emptied after it
    // as the update object does.
    void addDocument(uint64_t number, const char* text, const std::vector<Field>& fields = {},
                     const std::vector<HvkItemValue>& items = {}, bool fNew = true) {
        // Needs an update opened by beginUpdate and no other document still open; otherwise
        // openDocument raises.
        DuvClKernelInterface& k = *kernelPtr;
        k.openDocument(number, fNew);
        const std::u16string s = u16(text);
        k.appendText(reinterpret_cast<const DuvTyUTF16Unit*>(s.data()), s.size());
        // The entries come from the pool, so it can be emptied only after processDocument has used
        // them.
        for (const Field& f : fields) k.getBoundaryInfo().addField(pool, f.number, f.start, f.end);
        for (const HvkItemValue& item : items) k.appendItem(item);
        k.processDocument(false);
        pool.deleteAll();
    }

    static HvkItemValue numberItem(int16_t number, double value) {
        HvkItemValue item{};
        item.item_number = number;
        item.item_type = 'N';
        item.num_value = value;
        return item;
    }
    // The item keeps the caller's pointer, so the string must live until the document is
    // processed. The length has to fit in 16 signed bits.
    static HvkItemValue textItem(int16_t number, const char* value) {
        HvkItemValue item{};
        item.item_number = number;
        item.item_type = 'C';
        item.char_ptr = value;
        item.char_len = static_cast<int16_t>(strlen(value));
        return item;
    }

    // The documents holding the word (in that field, when given).
    std::vector<int32_t> word(const char* w, uint16_t field = 0) {
        // The condition holds pointers to wc and w, which is why the search runs before this
        // function returns.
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
        return searched(c);
    }
    // With items 10, 20 and 17 in documents 1, 2 and 4, the range 15 to 25 yields documents 2 and
    // 4.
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
        return searched(c);
    }
    std::vector<int32_t> searched(HvkSearchCond c) {
        Found f = search(c);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(0, f.st.retcode) << f.st.errcode;
        return f.docs;
    }

    std::string idxDir, wrkDir;
    DuvClErrorInfo errorInfo;
    // Takes the address of errorInfo, so it is declared after it and destroyed before it.
    DuvClContext context{&errorInfo};
    std::unique_ptr<DuvClIndexIdentity> identity;
    std::unique_ptr<DuvClIndexConfig> configPtr;
    std::unique_ptr<DuvClKernelInterface> kernelPtr;
    ZolClMemoryPool pool{65536, 65536, 4096};
};

}  // namespace duvtest

#endif
