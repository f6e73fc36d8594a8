// A compile state ready for the condition builders, as the compiler entry
// prepares it: the condition buffer, the proximity buffer, and on request
// the section list and parts of an open SECTIONS clause.
#ifndef TESTS_LIB_UE_COMPILER_TVXSA_BUILD_TEST_UTIL_H
#define TESTS_LIB_UE_COMPILER_TVXSA_BUILD_TEST_UTIL_H

#include <cstring>
#include <string>
#include <vector>

#include "tests/lib/ue/compiler/tvxsa_test_util.h"
#include "tvxsa_build.h"

namespace uetest {

struct Section {
    std::u16string name;
    int32_t field;
    int32_t weight;
};

class Builder : public Compile {
public:
    // capacity 0: the entry's first size, 4 x the argument's bytes + 33.
    explicit Builder(std::u16string argument = u"", size_t capacity = 0, uint32_t ccsid = 1208)
        : Compile(std::move(argument), ccsid) {
        state.conditionCapacity = capacity != 0 ? capacity : 4 * text.size() * sizeof(char16_t) + 33;
        state.condition = static_cast<char*>(tvxsaAllocate(state.conditionCapacity, &state));
        state.lastAdjacentOp = static_cast<char*>(tvxsaAllocate(5, &state));
        std::memset(state.lastAdjacentOp, 0, 5);
    }

    // Opens a SECTIONS clause over the sections, as the scanner leaves it.
    void openSections(const std::vector<Section>& sections) {
        _VARIABLE_LIST** link = &state.sectionList;
        sectionQuery** part = &state.sectionQuery;
        for (const Section& s : sections) {
            auto* node = static_cast<_VARIABLE_LIST*>(tvxsaAllocate(sizeof(_VARIABLE_LIST), &state));
            auto* name =
                static_cast<char16_t*>(tvxsaAllocate((s.name.size() + 1) * sizeof(char16_t), &state));
            std::memcpy(name, s.name.c_str(), (s.name.size() + 1) * sizeof(char16_t));
            *node = {name, static_cast<int32_t>(s.name.size()), s.field, s.weight, nullptr};
            *link = node;
            link = &node->next;
            *part = createNewQueryStructure(&state);
            part = &(*part)->next;
            ++state.sectionCount;
        }
        state.sectionsUsed = 'Y';
        state.inSections = 1;
    }

    std::string condition() const { return std::string(state.condition, state.conditionLength); }
    std::vector<std::string> parts() const {
        std::vector<std::string> out;
        for (const sectionQuery* p = state.sectionQuery; p != nullptr; p = p->next)
            out.emplace_back(p->text, p->length);
        return out;
    }
};

}  // namespace uetest

#endif
