// Helpers for the condition compiler tests: postfix arrays rendered as
// short strings, and the parse of order strings and query strings.
#pragma once

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/query/hvkhcomm.h"
#include "engine/query/hvkprep.h"
#include "engine/query/hvkqstr.h"
#include "tests/engine/hvktext.h"

namespace hvkcond {

// Text of classified cells, lower case restored from the class byte.
inline std::string cellsText(const char* p, int len, int cs) {
    // p points at len bytes of cells, each cs bytes wide with the class byte last. The result has
    // one character for each whole cell.
    std::string s;
    const auto* c = reinterpret_cast<const uint8_t*>(p);
    // Only whole cells are read: with cs 2 and len 5 the loop takes the cells at 0 and 2 and
    // leaves the odd byte at 4 alone.
    for (int i = 0; i + cs <= len; i += cs) {
        // A three-byte cell has a prefix before the character; a two-byte cell starts with the
        // character itself.
        uint8_t ch = cs == 3 ? c[i + 1] : c[i];
        uint8_t cls = c[i + cs - 1];
        // The prefix decides what a three-byte cell shows: 0x20 gives a blank whatever the middle
        // byte is, '!' keeps the middle byte, and every other prefix gives '?', so such characters
        // can't be told apart in the text.
        if (cs == 3 && c[i] == 0x20)
            ch = ' ';
        else if (cs == 3 && c[i] != '!')
            ch = '?';
        // The cells hold letters in upper case, and class 2 or 3 says the letter was lower: 'C'
        // with class 2 gives "c", 'C' with another class stays "C". Characters that are not upper
        // case letters pass unchanged.
        s += (cls == 2 || cls == 3) && std::isupper(ch) ? static_cast<char>(std::tolower(ch))
                                                        : static_cast<char>(ch);
    }
    return s;
}

// Elements come out in array order, joined by single blanks. cs must be the cell size the operands
// were made with, or cellsText takes class bytes for characters.
inline std::string render(const HvkPostfixElem* pf, int32_t n, int cs = 2) {
    std::string out;
    for (int32_t i = 0; i < n; ++i) {
        const HvkPostfixElem& e = pf[i];
        // Removed elements are skipped before the blank is added, so they leave no trace in the
        // text.
        if (e.type == HVK_TK_REMOVED) continue;
        if (!out.empty()) out += ' ';
        if (e.type == HVK_TK_OPERAND) {
            const HvkWordCond& w = e.winfoX.wi;
            switch (w.type) {
                case 'W':
                    out += cellsText(w.wordp, w.wordlen, cs);
                    break;
                case 'D':
                    out += "!";
                    break;
                case 'B':
                    // The bytes of this type are copied as they are, wordlen of them, without
                    // going through cellsText; the quotes set them apart from words.
                    out += "'" + std::string(w.wordp, w.wordlen) + "'";
                    break;
                case 'E':
                    // The item number goes before the word: item 3 with the word "cat" gives
                    // "T3=cat".
                    out += "T" + std::to_string(e.winfoX.item.item_number) + "=" +
                           cellsText(w.wordp, w.wordlen, cs);
                    break;
                case 'F':
                    out += "N" + std::to_string(e.winfoX.item.item_number);
                    break;
                case 'S':
                    out += "S" + std::to_string(e.winfoX.item_no);
                    break;
                default:
                    // itemNo counts from 0 and is printed from 1, so itemNo 0 gives "1". An
                    // operand on the whole document prints "!", the same as type 'D'.
                    out += e.whole_doc == 'Y' ? "!" : std::to_string(e.itemNo + 1);
                    break;
            }
            continue;
        }
        switch (e.type) {
            case HVK_TK_OR:
                out += "OR";
                break;
            case HVK_TK_AND:
                // Both forms have the type HVK_TK_AND; only the op byte 'O' tells them apart.
                out += e.Operator.op == 'O' ? "AND~OR" : "AND";
                break;
            case HVK_TK_PROX:
                out += "PROX" + std::to_string(e.Operator.op_dlmno);
                break;
            case HVK_TK_NOT:
                out += "NOT";
                break;
            case HVK_TK_SNOT:
                out += "SNOT";
                break;
            case HVK_TK_ANDP:
                out += "ANDP";
                break;
            case HVK_TK_GROUP:
                out += "GROUP";
                break;
            default:
                // An unknown type prints its number, so a test fails with a readable text instead
                // of a missing element.
                out += "?" + std::to_string(e.type);
                break;
        }
        // Two operands are the usual case and stay unmarked: a pair gives "a b AND", three
        // operands give "a b c AND(3)".
        if (e.opnd_count != 2) out += "(" + std::to_string(e.opnd_count) + ")";
        // The window is a character code, with 0 for none; an OR of three operands with window 'S'
        // would read "OR(3)/S".
        if (e.window) out += std::string("/") + static_cast<char>(e.window);
    }
    return out;
}

// Return code 16 with error code 3103 gives "16/3103".
inline std::string rcText(const HvkStatus& st) {
    return std::to_string(st.retcode) + "/" + std::to_string(st.errcode);
}

// A parse of an order string: postfix, count, status; freed on destruction.
struct Parsed {
    // Holds the bytes the parser is given pointers into, so that they live as long as the postfix.
    std::vector<char> text;
    HvkPostfixElem* pf = nullptr;
    int32_t n = 0;
    HvkStatus st{};
    HvkCondBuffers reg{};
    int cs = 2;
    Parsed() = default;
    // A copy would release the same postfix and buffers a second time.
    Parsed(const Parsed&) = delete;
    ~Parsed() {
        hvk_FreePostfix(pf, n);
        hvk_ReleaseCondBuffers(&reg);
    }
    // A failed parse gives its codes instead of the postfix, so one string comparison covers both
    // outcomes.
    std::string str() const { return st.retcode ? rcText(st) : render(pf, n, cs); }
};

// The parser wants a writable pointer, so the order is copied into p first.
inline void parseOrder(Parsed& p, const std::string& order, const HvkRankInfo* rank = nullptr) {
    p.text.assign(order.begin(), order.end());
    // The closing zero lies behind the end given to the parser: "ab" makes three bytes, and the
    // end is s + 2.
    p.text.push_back(0);
    HvkParseCtx ctx;
    auto* s = reinterpret_cast<uint8_t*>(p.text.data());
    hvk_ParseCtxInit(&ctx, hvktest::desc(8), s, s + order.size(), nullptr, 0, rank, nullptr);
    hvk_ParseCondition(&ctx, hvk_NextOrderToken, &p.pf, &p.n, &p.st);
}

// A query string (kind 2, or kind 6 with items) prepared on code page cp.
struct Query {
    uint8_t* text = nullptr;
    // Handed out only when the query is prepared with items; otherwise it stays null.
    uint8_t* conv = nullptr;
    HvkPostfixElem* pf = nullptr;
    int32_t n = 0;
    int parts = 0;
    HvkStatus st{};
    HvkCondBuffers reg{};
    int cs = 2;
    Query() = default;
    Query(const Query&) = delete;
    ~Query() {
        // One release call serves both ways of preparing; the plain one passes conv as null.
        hvk_ReleaseQueryWithItems(text, conv, pf, n);
        hvk_ReleaseCondBuffers(&reg);
    }
    std::string str() const { return st.retcode ? rcText(st) : render(pf, n, cs); }
    // k counts operands from 0 in array order. k goes down only at an operand, because the type is
    // tested first: in "a b AND" operand(1) is b and operand(2) is null.
    const HvkPostfixElem* operand(int k) const {
        for (int32_t i = 0; i < n; ++i)
            if (pf[i].type == HVK_TK_OPERAND && k-- == 0) return &pf[i];
        return nullptr;
    }
};

inline void prepQuery(Query& q, const char* query, bool items = false, int cp = 8,
                      const HvkRankInfo* rank = nullptr) {
    HvkCpDesc d = hvktest::desc(cp);
    // The cell size follows from the code page and is kept for str(), which cuts the words with
    // it.
    q.cs = hvk_CharCellSize(&d);
    if (items)
        q.parts =
            hvk_PrepQueryWithItems(d, query, &q.text, &q.conv, &q.pf, &q.n, nullptr, rank, &q.reg, &q.st);
    else
        hvk_PrepQuery(d, query, &q.text, &q.pf, &q.n, nullptr, rank, &q.reg, &q.st);
}

}  // namespace hvkcond
