/* Documents with delimiters and fields as the creation calls take them:
 * each document's text, its delimiters (byte offset, delimiter number) and
 * its fields (number, start offset, end offset), turned into the boundary
 * records of HVKcreateIndexOneDoc. */
#ifndef TESTS_ENGINE_BOUNDARY_DOCS_H
#define TESTS_ENGINE_BOUNDARY_DOCS_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/hvkapi.h"

struct DocSpec {
    std::string text;
    std::vector<std::pair<int32_t, int16_t>> delims;
    std::vector<std::vector<int32_t>> fields;
};

// The records point into specs and into this object: keep both alive
// while the documents are indexed.
class BoundaryDocs {
public:
    explicit BoundaryDocs(const std::vector<DocSpec>& specs)
        : m_ptrs(specs.size()), m_nos(specs.size()), m_fields(specs.size()), m_info(specs.size()) {
        for (size_t i = 0; i < specs.size(); ++i) {
            const DocSpec& d = specs[i];
            texts.push_back(d.text.c_str());
            for (auto [at, no] : d.delims) {
                m_ptrs[i].push_back(d.text.data() + at);
                m_nos[i].push_back(no);
            }
            for (const auto& f : d.fields) {
                HvkFieldBoundary b{};
                b.fld_number = static_cast<int16_t>(f[0]);
                b.fld_start_ptr = d.text.data() + f[1];
                b.fld_end_ptr = d.text.data() + f[2];
                m_fields[i].push_back(b);
            }
            HvkBoundaryInfo& bi = m_info[i];
            bi.delimiter_num = static_cast<int32_t>(m_ptrs[i].size());
            bi.delimiter_NO = m_nos[i].data();
            bi.boundary_ptr = m_ptrs[i].data();
            bi.fld_boundary_num = static_cast<int32_t>(m_fields[i].size());
            bi.fld_boundary = m_fields[i].data();
            beips.push_back(&bi);
        }
    }
    BoundaryDocs(const BoundaryDocs&) = delete;
    BoundaryDocs& operator=(const BoundaryDocs&) = delete;

    std::vector<const char*> texts;
    std::vector<const HvkBoundaryInfo*> beips;

private:
    std::vector<std::vector<const char*>> m_ptrs;
    std::vector<std::vector<int16_t>> m_nos;
    std::vector<std::vector<HvkFieldBoundary>> m_fields;
    std::vector<HvkBoundaryInfo> m_info;
};

#endif
