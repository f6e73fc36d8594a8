// Message compiler: turns a message text source into a compiled message file.
//
// Source lines: "<number> <text>"; '#' starts a comment line; blank lines are
// ignored. In a text, "\n" is a line feed, "\t" a tab and "\\" a backslash.
// Usage: xdqmsgc <source> <output>
#include "host/host_moformat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Stores v as four bytes, least significant first, whatever the machine's own byte order: 1208
// (0x4B8) becomes B8 04 00 00.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Fails on a backslash that ends the text or stands before a character other than n, t or a
// backslash; out then holds just the part decoded so far.
bool unescape(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i == in.size()) return false;
        switch (in[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: xdqmsgc <source> <output>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "xdqmsgc: cannot read " << argv[1] << "\n";
        return 1;
    }
    // Sorted by number, so the entry table comes out ascending, and the two loops that write the
    // table and the texts walk the same order.
    std::map<int32_t, std::string> texts;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // The source is opened in binary, so a CR LF line end would otherwise leave the CR in the
        // text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#') continue;
        char* end = nullptr;
        long n = std::strtol(line.c_str() + b, &end, 10);
        // No digits at all, or digits not followed by a blank or tab, are refused: "12abc" fails,
        // and so does a bare "12".
        if (end == line.c_str() + b || (*end != ' ' && *end != '\t')) {
            std::cerr << argv[1] << ":" << lineNo << ": expected a message number and a text\n";
            return 1;
        }
        // One separator is skipped; further blanks belong to the text, so "7", two blanks and "x"
        // gives " x".
        std::string raw(end + 1), text;
        if (!unescape(raw, text)) {
            std::cerr << argv[1] << ":" << lineNo << ": bad escape sequence\n";
            return 1;
        }
        if (!texts.emplace(static_cast<int32_t>(n), text).second) {
            std::cerr << argv[1] << ":" << lineNo << ": message " << n << " defined twice\n";
            return 1;
        }
    }
    std::string out = HOST_MO_MAGIC;
    put32(out, static_cast<uint32_t>(texts.size()));
    put32(out, 1208);
    // The first text follows the header and the whole entry table. With texts of 5 and 3 bytes,
    // the second one's offset is 5 above the first's.
    uint32_t offset = HOST_MO_HEADER_SIZE + HOST_MO_ENTRY_SIZE * static_cast<uint32_t>(texts.size());
    for (const auto& [num, text] : texts) {
        put32(out, static_cast<uint32_t>(num));
        put32(out, offset);
        put32(out, static_cast<uint32_t>(text.size()));
        offset += static_cast<uint32_t>(text.size());
    }
    // Texts lie end to end without a terminator; the length in the entry marks where each stops.
    for (const auto& kv : texts) out += kv.second;
    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        // The enclosing block closes the stream before the rename gives the file its final name.
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        o.write(out.data(), static_cast<std::streamsize>(out.size()));
        if (!o) {
            std::cerr << "xdqmsgc: cannot write " << tmp << "\n";
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::cerr << "xdqmsgc: cannot move " << tmp << " to " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
