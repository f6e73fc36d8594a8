// Small helpers for the text-routine tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/hvkcp.h"

namespace hvktest {

using Bytes = std::vector<uint8_t>;

// Points into the viewed bytes without a copy, so the result is good only while they live, and the
// length must be passed beside it.
inline const uint8_t* u(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

inline HvkCpDesc desc(int cp) {
    HvkCpDesc d{};
    hvk_CpDescDefaults(&d);
    // Both fields get the same number, cut to one byte: 300 would become 44.
    d.cp_number = d.codepage = static_cast<uint8_t>(cp);
    return d;
}

// Returns just the cells written; the converter's return code is dropped unless the caller passes
// rc.
inline Bytes toCells(int cp, std::string_view text, int ctl = 0, const HvkSpecialAlpha* sa = nullptr,
                     bool joined = true, uint8_t* shift = nullptr, int* rc = nullptr) {
    HvkCpDesc d = desc(cp);
    // Room for three bytes of cell per input byte and 8 to spare: four bytes of text get a buffer
    // of 20.
    Bytes out(text.size() * 3 + 8);
    // len goes in as the room in out and comes back as the length used, which the resize below
    // relies on.
    int32_t len = static_cast<int32_t>(out.size());
    uint8_t st = 0;
    // Without a shift from the caller each call starts in state 0. To convert a text in pieces,
    // pass the same variable to each call.
    if (!shift) shift = &st;
    int r = joined ? hvk_CpToCells(&d, u(text), u(text) + text.size(), nullptr, ctl, out.data(), &len,
                                   nullptr, sa, shift)
                   : hvk_CpToCellsUnjoined(&d, u(text), u(text) + text.size(), nullptr, ctl, out.data(), &len,
                                           nullptr, shift);
    if (rc) *rc = r;
    out.resize(static_cast<size_t>(len));
    return out;
}

inline std::string toText(int cp, const Bytes& cells, bool raw = false, uint8_t* shift = nullptr) {
    HvkCpDesc d = desc(cp);
    std::string out(cells.size() * 3 + 8, '\0');
    // Here len is only a result; the room is passed as a value of its own.
    int32_t len = 0;
    uint8_t st = 0;
    if (!shift) shift = &st;
    hvk_CpCellsToText(&d, cells.data(), cells.data() + cells.size(), raw ? 1 : 0,
                      reinterpret_cast<uint8_t*>(out.data()), static_cast<int32_t>(out.size()), &len, shift);
    out.resize(static_cast<size_t>(len));
    return out;
}

inline std::string hex(const Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < b.size(); ++i) {
        // The blank goes before each byte but the first: 0x0A, 0xFF gives "0A FF".
        if (i) s += ' ';
        s += d[b[i] >> 4];
        s += d[b[i] & 15];
    }
    return s;
}
inline std::string hex(std::string_view t) { return hex(Bytes(t.begin(), t.end())); }

inline HvkSpecialAlpha special(std::string_view chars, bool digits = false) {
    HvkSpecialAlpha sa{};
    sa.digits_in_words = digits ? 1 : 0;
    sa.count = static_cast<uint8_t>(chars.size());
    for (size_t i = 0; i < chars.size() && i < 16; ++i) sa.chars[i] = static_cast<uint8_t>(chars[i]);
    return sa;
}

// Class letter and length of the first character.
struct Cls {
    int letter;
    long len;
};
inline Cls classify(int cp, std::string_view t, int ctl = 0, const HvkSpecialAlpha* sa = nullptr,
                    uint8_t* shift = nullptr) {
    const uint8_t* next = nullptr;
    uint8_t st = 0;
    if (!shift) shift = &st;
    int c = hvk_CpNextCharClass(cp, u(t), &next, u(t) + t.size(), nullptr, ctl, sa, shift);
    // The length is how far the classifier moved next from the start of the text.
    return {c, static_cast<long>(next - u(t))};
}

}  // namespace hvktest
