// The benchmarks' text and index: a folder of text files read once (HTML
// with its markup stripped), the same text cut into paragraphs or chunks of
// plain text, and an index built from it by the creation road; the
// percentile and the result digest the search benchmarks report. Tests
// that search real prose include it too.
//
// HVK_BENCH_DOCS names the folder (default: the Python documentation's HTML,
// installed by bench/setup); HVK_BENCH_LIMIT caps the number of files
// (default 2000).
#ifndef BENCH_HVKBENCH_CORPUS_H
#define BENCH_HVKBENCH_CORPUS_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/hvkapi.h"

namespace hvkbench {

inline double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// A result digest: FNV-1a, 64 bits.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    std::string hex() const {
        char b[20];
        snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
        return b;
    }
};

inline std::string stripMarkup(const std::string& html) {
    std::string out;
    out.reserve(html.size() / 2);
    bool tag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        char c = html[i];
        if (tag) {
            if (c == '>') {
                tag = false;
                out += ' ';
            }
        } else if (c == '<') {
            tag = true;
        } else if (c == '&') {
            size_t semi = html.find(';', i);
            if (semi != std::string::npos && semi - i <= 8) {
                out += ' ';
                i = semi;
            } else {
                out += c;
            }
        } else {
            out += static_cast<unsigned char>(c) < 0x80 ? c : ' ';
        }
    }
    return out;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The folder of the documentation: HVK_BENCH_DOCS, else the Python
// documentation's HTML that bench/setup installs.
inline std::string docsRoot() {
    const char* dir = getenv("HVK_BENCH_DOCS");
    return dir ? dir : "/usr/share/doc/python3.11/html";
}

// Text with markup and entities stripped, blanks collapsed, and no '<',
// '>' or '&' left, which the indexer's XML wrapping would read as markup.
inline std::string plainText(const std::string& html) {
    const std::string stripped = stripMarkup(html);
    std::string out;
    for (char c : stripped) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
                           c == '<' || c == '>' || c == '&';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

inline size_t words(const std::string& text) {
    size_t n = text.empty() ? 0 : 1;
    for (char c : text) n += c == ' ';
    return n;
}

// The folder's HTML files, sorted by path.
inline std::vector<std::filesystem::path> htmlFiles(const std::string& root) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) &&
            (it->path().extension() == ".html" || it->path().extension() == ".htm"))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

// A <p> element of an HTML text: where its content begins and where its
// "</p>" stands.
struct Paragraph {
    size_t content, close;
    std::string markup(const std::string& html) const { return html.substr(content, close - content); }
};

// The first <p> element at or after `at`: "<p>", or (unless plainOnly)
// also "<p" and a blank before attributes. An element runs to the first
// "</p>" after its tag, and the next one is looked for after that; false
// when there is none or it is not closed, which ends the text's paragraphs.
inline bool nextParagraph(const std::string& html, size_t at, Paragraph* p, bool plainOnly = false) {
    for (; (at = html.find(plainOnly ? "<p>" : "<p", at)) != std::string::npos; at += 2) {
        const char next = at + 2 < html.size() ? html[at + 2] : '\0';
        if (next != '>' && next != ' ' && next != '\n' && next != '\t') continue;
        const size_t open = html.find('>', at);
        const size_t close = open == std::string::npos ? open : html.find("</p>", open);
        if (close == std::string::npos) return false;
        *p = {open + 1, close};
        return true;
    }
    return false;
}

// Every <p> element of the folder's HTML files of at least four words.
inline std::vector<std::string> allParagraphs(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& file : htmlFiles(root)) {
        const std::string html = readFile(file.string());
        Paragraph p;
        for (size_t at = 0; nextParagraph(html, at, &p); at = p.close + 4) {
            std::string text = plainText(p.markup(html));
            if (words(text) >= 4) out.push_back(std::move(text));
        }
    }
    return out;
}

// Where a piece of text that starts at `at` ends when cut at about `bytes`
// bytes: at the last blank before at + bytes, where there is one after
// `at`, else at + bytes (or the text's end).
inline size_t pieceEnd(const std::string& text, size_t at, size_t bytes) {
    size_t end = std::min(text.size(), at + bytes);
    if (end < text.size()) {
        const size_t blank = text.rfind(' ', end);
        if (blank != std::string::npos && blank > at) end = blank;
    }
    return end;
}

// The text of every HTML file cut into chunks of about `bytes` bytes, each
// ending before a blank where there is one; chunks of fewer than four
// words are left out.
inline std::vector<std::string> allChunks(const std::string& root, size_t bytes) {
    std::vector<std::string> out;
    for (const auto& file : htmlFiles(root)) {
        const std::string text = plainText(readFile(file.string()));
        for (size_t at = 0; at < text.size();) {
            const size_t end = pieceEnd(text, at, bytes);
            std::string chunk = text.substr(at, end - at);
            if (words(chunk) >= 4) out.push_back(std::move(chunk));
            at = end;
            while (at < text.size() && text[at] == ' ') ++at;
        }
    }
    return out;
}

// Rows of real prose for wide searches: every paragraph, the three longest
// pages whole, and one long row of the longest pages one after another up
// to 2 MB (the rows, in this order; none without the documentation).
inline std::vector<std::string> proseRows(const std::string& root) {
    std::vector<std::string> rows = allParagraphs(root);
    if (rows.empty()) return rows;
    std::vector<std::string> pages = allChunks(root, size_t{1} << 30);
    std::sort(pages.begin(), pages.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string joined;
    for (size_t i = 0; i < pages.size() && joined.size() < (size_t{2} << 20); ++i) {
        if (i < 3) rows.push_back(pages[i]);
        joined += pages[i] + " ";
    }
    rows.push_back(joined);
    return rows;
}

// The files of the folder as they are, or with HTML markup stripped.
inline std::vector<std::string> readCorpus(bool stripHtml) {
    namespace fs = std::filesystem;
    std::vector<std::string> v;
    const std::string root = docsRoot();
    size_t limit = getenv("HVK_BENCH_LIMIT") ? strtoul(getenv("HVK_BENCH_LIMIT"), nullptr, 10) : 2000;
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->file_size(ec) > 0) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
        if (v.size() >= limit) break;
        std::string s = readFile(p.string());
        std::string ext = p.extension().string();
        if (stripHtml && (ext == ".html" || ext == ".htm")) s = stripMarkup(s);
        if (!s.empty()) v.push_back(std::move(s));
    }
    return v;
}

inline const std::vector<std::string>& corpus() {
    static const std::vector<std::string> docs = readCorpus(true);
    return docs;
}

// The same files with their markup.
inline const std::vector<std::string>& rawCorpus() {
    static const std::vector<std::string> docs = readCorpus(false);
    return docs;
}

// Code page 5, two-character keys, the vocabulary index, no block format.
inline HvkCreateParm createParm() {
    HvkCreateParm parm{};
    parm.index_type = 2;
    parm.codepage = 5;
    parm.index_purpose = 1;
    parm.aux_length = 3;
    parm.block_threshold = 0;
    parm.block_size = -1;
    return parm;
}

// Builds index `name` in out from docs (numbered from 0) with a sorting
// pool of poolMB megabytes; the status of the first failure.
inline HvkStatus createIndex(const std::vector<std::string>& docs, const char* name, const std::string& out,
                             const std::string& wrk, int32_t poolMB) {
    HvkCreateParm parm = createParm();
    HvkSysParm sys{};
    sys.displaylog = 'N';
    sys.sysswitch = 'N';
    sys.poolsize = poolMB << 20;
    HvkStatus st{};
    void* h = nullptr;
    int32_t cur = 0;
    HVKcreateIndexInit(&h, name, out.c_str(), wrk.c_str(), 'N', 'B', &parm, &sys, &cur, &st);
    for (size_t i = 0; i < docs.size() && st.retcode == 0; ++i) {
        int32_t sp = 0;
        HVKcreateIndexOneDoc(h, docs[i].data(), static_cast<int32_t>(docs[i].size()), static_cast<int32_t>(i),
                             &sp, nullptr, &st);
    }
    if (st.retcode == 0) HVKcreateIndexLast(h, &st);
    if (st.retcode == 0) HVKcreateIndexTerm(h, 'G', &st);
    return st;
}

}  // namespace hvkbench

#endif
