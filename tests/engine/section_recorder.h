/* A section sink that records what a flush hands over, for the tests of
 * the pattern buffer and the document intake. */
#ifndef TESTS_ENGINE_SECTION_RECORDER_H
#define TESTS_ENGINE_SECTION_RECORDER_H

#include <string>
#include <vector>

#include "engine/build/hvkpatt.h"
#include "engine/core/hvkstatus.h"

struct Doc {
    int32_t docno, delta;
    std::vector<int32_t> pos;
    bool operator==(const Doc& o) const { return docno == o.docno && delta == o.delta && pos == o.pos; }
};
struct Key {
    uint8_t kind, type, stop;
    std::string bytes;
    std::vector<Doc> docs;
    int32_t ndocs = -1;
};
struct Section {
    HvkSectionInfo info;
    std::vector<Key> keys;
    int64_t table_bytes; /* the key table's bytes as the flush began */
};

class Recorder : public HvkSectionSink {
public:
    std::vector<Section> sections;
    int fail_at_key = -1;
    void sectionBegin(HvkWorkArea* wa, const HvkSectionInfo& info, HvkStatus*) override {
        sections.push_back({info, {}, hvk_PattTableBytes(wa)});
    }
    void keyBegin(const HvkSectionKey& k, HvkStatus* st) override {
        if (fail_at_key >= 0 && int(sections.back().keys.size()) == fail_at_key) {
            hvk_StatusSet(st, HVK_RC_WRITE, 9999, nullptr, nullptr, 0);
            return;
        }
        sections.back().keys.push_back(
            {k.kind, k.type, k.stopword, std::string(reinterpret_cast<const char*>(k.bytes), k.length), {}});
    }
    void docEntry(int32_t d, int32_t delta, const int32_t* p, uint32_t n, HvkStatus*) override {
        sections.back().keys.back().docs.push_back({d, delta, std::vector<int32_t>(p, p + n)});
    }
    void keyEnd(int32_t docs, HvkStatus*) override { sections.back().keys.back().ndocs = docs; }
    void sectionEnd(HvkWorkArea*, HvkStatus*) override {}
};

/* Every (key, document, position) of the recorded sections, in section order. */
struct Posting {
    uint8_t kind, type;
    std::string key;
    int32_t doc, pos;
    bool operator==(const Posting& o) const {
        return kind == o.kind && type == o.type && key == o.key && doc == o.doc && pos == o.pos;
    }
};
inline std::vector<Posting> postings(const Recorder& r) {
    std::vector<Posting> out;
    for (const auto& s : r.sections)
        for (const auto& k : s.keys) {
            if (k.stop) out.push_back({k.kind, k.type, k.bytes, -1, -1});
            for (const auto& d : k.docs)
                for (int32_t p : d.pos) out.push_back({k.kind, k.type, k.bytes, d.docno, p});
        }
    return out;
}

#endif
