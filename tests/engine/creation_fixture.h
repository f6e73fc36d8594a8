/* Creation runs through the exported calls, and what they leave on disk:
 * every key of a committed part with its decoded postings. */
#ifndef TESTS_ENGINE_CREATION_FIXTURE_H
#define TESTS_ENGINE_CREATION_FIXTURE_H

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/build/hvkccall.h"
#include "engine/build/hvkcommit.h"
#include "engine/build/hvkcrun.h"
#include "engine/build/hvkintk.h"
#include "engine/hvkapi.h"
#include "engine/index/hvkcoder.h"
#include "engine/index/hvkkeyf.h"
#include "engine/index/hvkpsbr.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"

using Postings = std::map<int32_t, std::vector<int32_t>>;
using Dump = std::map<std::string, Postings>;

// Turns a key's stored bytes into document numbers with their positions. A key without postings
// gives an empty map, and an entry that cannot be read fails the test.
inline Postings decode(HvkIndexDesc* d, const HvkKeyRec& k) {
    Postings out;
    if (k.form == HVK_FORM_NO_POSTINGS || k.length <= 0) return out;
    std::vector<uint8_t> bytes(static_cast<size_t>(k.length));
    HvkStatus st{};
    hvk_FileSeek(d, hvk_KeyOffset(k), &st);
    hvk_FileRead(bytes.data(), k.length, d, &st);
    EXPECT_EQ(0, st.retcode);
    const uint8_t* p = bytes.data();
    const uint8_t* e = p + bytes.size();
    // Documents are stored as gaps from the one before; the start at -1 makes a first gap of 1
    // document 0, and a next gap of 3 document 3.
    int64_t doc = -1;
    while (p < e) {
        uint32_t gap = 0, len = 0;
        int h = hvk_GetHeader(p, static_cast<size_t>(e - p), &gap, &len);
        // A header length of 0 or less gives p no way past the entry, so the loop stops here.
        if (h <= 0) {
            ADD_FAILURE() << "bad entry";
            break;
        }
        doc += gap;
        std::vector<int32_t>& pos = out[static_cast<int32_t>(doc)];
        int32_t at = 0;
        // Positions are summed steps too and start anew at 0 in each document: steps 2 and 3 give
        // positions 2 and 5. len counts bytes, not positions.
        for (const uint8_t* q = p + h; q < p + h + len;) {
            int n = hvk_PosCodeLen(*q);
            at += static_cast<int32_t>(hvk_GetPos(q, n));
            pos.push_back(at);
            q += n;
        }
        p += h + len;
    }
    return out;
}

/* Every key of a committed part with its postings; special keys as "S<n>",
 * stop keys with the postings {-1: {}}. */
inline Dump dump(const std::string& dir, const std::string& name, uint8_t subPart = 0,
                 int32_t generation = HVK_GEN_MAIN) {
    Dump out;
    HvkOpenPart part;
    openPart(part, dir, name, generation, subPart);
    // A fatal check inside a helper ends only that helper, so the failure has to be looked for
    // here before the part is read.
    if (::testing::Test::HasFatalFailure()) return out;
    for (int t = 0; t < HVK_SPECIAL_KEYS; ++t)
        if (part.info.specialKeys[t].length > 0)
            out["S" + std::to_string(t)] = decode(&part.desc, part.info.specialKeys[t]);
    int32_t end = part.info.fixedRecords + part.info.varRecords;
    HvkKeyRec buf[HVK_KEY_MAX_RECORDS];
    for (int32_t n = 0; n < end;) {
        HvkStatus st{};
        hvk_KeyRead(&part.desc, buf, n, &st);
        EXPECT_EQ(0, st.retcode);
        if (st.retcode) break;
        // A long key spans several records, so n moves on by recs; a step of 1 would take the rest
        // of a key for a key of its own.
        int recs = hvk_KeyRecordCount(&buf[0]);
        std::string key(1, static_cast<char>(buf[0].kind));
        key.append(reinterpret_cast<const char*>(buf[0].head), 6);
        // The first record gives the kind and 6 bytes, each further one 22 more, padding included;
        // vkey builds the same shape.
        for (int i = 1; i < recs; ++i) key.append(reinterpret_cast<const char*>(&buf[i]) + 6, 22);
        Postings p = decode(&part.desc, buf[0]);
        // Document -1 sets a stop key apart from a key whose postings came out empty.
        if (buf[0].form == HVK_FORM_NO_POSTINGS) p[-1] = {};
        out[key] = p;
        n += recs;
    }
    closePart(part);
    return out;
}

// Builds the key that dump gives for a word: V, then each character in upper case, followed by 2
// if it was a lower-case letter, else by 1.
inline std::string vkey(const std::string& w) {
    std::string s = "V";
    for (char c : w) {
        s += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        s += static_cast<char>(c >= 'a' && c <= 'z' ? 2 : 1);
    }
    size_t n = s.size() - 1;
    // ab makes 4 bytes, padded to 6; river makes 10, and the 4 beyond 6 round up to one record of
    // 22, so 28. The kind byte comes on top.
    size_t padded = n <= 6 ? 6 : 6 + ((n - 6 + 21) / 22) * 22;
    s.resize(1 + padded, '\0');
    return s;
}

// The index files under dir, by path, with the creation stamp of each key
// file's head block (bytes 88 to 91) cleared: two builds of the same input
// then give the same map.
inline std::map<std::string, std::string> indexFiles(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::filesystem::path rel = std::filesystem::relative(e.path(), dir);
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string ext = rel.parent_path().extension().string();
        // extension() keeps the dot, so this takes a dot and three characters ending in EY. Its
        // size is tested first because substr throws past the end, and the 92 bytes keep the fill
        // inside the data.
        if (rel.filename() == "0000" && ext.size() == 4 && ext.substr(2) == "EY" && bytes.size() >= 92)
            std::fill(bytes.begin() + 88, bytes.begin() + 92, '\0');
        files[rel.generic_string()] = bytes;
    }
    return files;
}

// Gives each test an output folder, a work folder and parameters that can be changed before init()
// passes them on. build() goes through the whole run: init, one doc call per text, last and term.
class Creation : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        out = path("idx");
        wrk = path("wrk");
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(wrk);
        parm = smallIndexParm(2);
        sys = quietSysParm();
    }
    void TearDown() override {
        hvk_CommitSetStepHook(nullptr);
        ScratchDir::TearDown();
    }
    void* init(HvkStatus* st, uint8_t op = 'N', int32_t* currmax = nullptr, uint8_t mode = 'B') {
        void* h = nullptr;
        int32_t cur = 0;
        HVKcreateIndexInit(&h, "books", out.c_str(), wrk.c_str(), op, mode, &parm, &sys, &cur, st);
        if (currmax != nullptr) *currmax = cur;
        return h;
    }
    void doc(void* h, int32_t no, const std::string& text, HvkStatus* st) {
        int32_t sp = 0;
        HVKcreateIndexOneDoc(h, text.data(), static_cast<int32_t>(text.size()), no, &sp, nullptr, st);
    }
    /* A whole run over the documents; 'G' or 'C' at the end. watch, when
     * given, sees the full-text work area before each document, once the
     * run's filer has filed what it was handed. */
    HvkStatus build(const std::vector<std::string>& docs, uint8_t end = 'G',
                    const std::function<void(HvkWorkArea*)>& watch = {}) {
        // The first failure is returned at once, so the term call is reached only when all before
        // it succeeded.
        HvkStatus st{};
        void* h = init(&st);
        if (st.retcode) return st;
        auto* wa = static_cast<HvkWorkArea*>(static_cast<HvkCreateHandle*>(h)->full_work);
        for (size_t i = 0; i < docs.size() && st.retcode == 0; ++i) {
            if (watch) {
                hvk_IntakeSettle(wa);
                watch(wa);
            }
            doc(h, static_cast<int32_t>(i), docs[i], &st);
        }
        if (st.retcode) return st;
        HVKcreateIndexLast(h, &st);
        if (st.retcode) return st;
        HVKcreateIndexTerm(h, end, &st);
        return st;
    }
    std::vector<std::string> entries(const std::string& d) const {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(d))
            v.push_back(e.path().filename().string());
        // Folder iteration has no fixed order, hence the sort.
        std::sort(v.begin(), v.end());
        return v;
    }
    /* n documents of 40 words drawn from 16 (digits: numbers, which are no
     * words and make no variable keys). */
    std::vector<std::string> corpus(int n, bool digits = false) const {
        static const char* letters[] = {"river",  "stone",  "light",   "music",  "paper", "garden",
                                        "silver", "window", "forest",  "bridge", "cloud", "ember",
                                        "harbor", "meadow", "lantern", "thread"};
        static const char* numbers[] = {"17",  "204", "3", "4711", "88", "1999", "62", "5",
                                        "731", "40",  "9", "2024", "66", "123",  "8",  "505"};
        const char* const* words = digits ? numbers : letters;
        std::vector<std::string> docs;
        uint32_t x = 7;
        for (int d = 0; d < n; ++d) {
            std::string t;
            for (int w = 0; w < 40; ++w) {
                // The seed is fixed, so a given n yields the same text on each call; the upper
                // bits are used because the low ones of such a generator repeat quickly.
                x = x * 1103515245u + 12345u;
                t += words[(x >> 16) % 16];
                t += (w % 9 == 8) ? ". " : " ";
            }
            docs.push_back(t);
        }
        return docs;
    }

    /* Runs work in a child process that is killed at commit step at. */
    template <class Work>
    static void killedAt(int at, Work work) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The hook is a lambda without captures, so the step reaches it through a static. It
            // is set after the fork, in the child alone, and the parent's hook stays as it was.
            static int s_kill;
            s_kill = at;
            hvk_CommitSetStepHook([](int step) {
                if (step == s_kill) raise(SIGKILL);
                return 0;
            });
            work();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        // If the step never comes, the child leaves through _exit(0) and this check fails.
        ASSERT_TRUE(WIFSIGNALED(status)) << at;
    }

    std::string out, wrk;
    HvkCreateParm parm{};
    HvkSysParm sys{};
};

#endif
