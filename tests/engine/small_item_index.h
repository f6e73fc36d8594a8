/* A small item index built through the creation road, and the opening of
 * its parts as retrieval opens them. */
#ifndef TESTS_ENGINE_SMALL_ITEM_INDEX_H
#define TESTS_ENGINE_SMALL_ITEM_INDEX_H

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/index/hvkkeyf.h"
#include "tests/engine/small_index.h"

// Character item values of one document: (item, value), in order.
using SmallItemValues = std::vector<std::pair<int16_t, const char*>>;

// Creates item index `name` in `out` (work files in `wrk`) from character
// item values of code page 5, with the vocabulary index.
inline HvkStatus buildSmallItemIndex(const std::string& out, const std::string& wrk, const char* name,
                                     const std::map<int32_t, SmallItemValues>& docs) {
    HvkCreateParm parm = smallIndexParm();
    parm.index_purpose = 2;
    void* h = nullptr;
    HvkStatus st = startSmallIndex(out, wrk, name, parm, &h);
    if (st.retcode != 0) return st;
    for (const auto& [doc, values] : docs) {
        std::vector<HvkItemValue> items(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            items[i].item_number = values[i].first;
            items[i].item_type = 'C';
            items[i].char_ptr = values[i].second;
            items[i].char_len = static_cast<int16_t>(strlen(values[i].second));
        }
        HVKcreateItemIndexOneDoc(h, doc, static_cast<int32_t>(items.size()), items.data(), &st);
        if (st.retcode != 0) break;
    }
    if (st.retcode == 0) HVKcreateIndexLast(h, &st);
    HvkStatus term{};
    HVKcreateIndexTerm(h, st.retcode == 0 ? 'G' : 'C', &term);
    return st.retcode != 0 ? st : term;
}

// Opens sub-part `sub` of the item index's main part for retrieval.
inline void openItemPart(HvkOpenPart& part, const std::string& out, const char* name, uint8_t sub) {
    memset(&part, 0, sizeof part);
    HvkStatus st{};
    hvk_IndexDescSet(&part.desc, name, out.c_str(), 0, sub, "MRNS", "Item", &st);
    hvk_IndexOpenFiles(&part.desc, "rb", &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    HvkBasicInfo b;
    hvk_BasicInfoRead(&part.desc, &b, nullptr, &st);
    ASSERT_EQ(b.keyChars, hvk_CheckVersion(&part, &b, &st));
    hvk_KeyBlockIndexRead(&part.desc, &part.info, &part.blockIndex, &st);
    ASSERT_EQ(0, st.retcode);
}

#endif
