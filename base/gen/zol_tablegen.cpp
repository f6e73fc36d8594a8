// Build-time generator of the built-in code page tables and the territory
// codes. Usage: zol_tablegen <cptables.cpp> <lang.cpp> <summary.txt>
//
// Tables are derived from the converters of the installed ICU (by CCSID) or,
// failing that, of the C library's iconv, and the library's own rules are
// applied on top: registry control assignments (EBCDIC 0x15 U+0085, 0x25
// U+000A; the PC rotation 0x1A U+001C, 0x1C U+007F, 0x7F U+001A), U+001A for
// a single byte without a character, U+FFFD for a pair without one, the rows
// and lead-byte sets of the double-byte tables, and the one-way mappings of
// the UCS-2 to 500 and 850 tables. A code page neither provides gets no
// table; the summary lists which did.
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/uloc.h>
#include <unicode/uregion.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Row = std::vector<uint16_t>;

const int kSbcs[] = {37,   273,  274,  277,  278,  280,  284,  285,  290,  297,  420,  423,  424,
                     437,  500,  737,  819,  833,  836,  838,  850,  852,  870,  871,  875,  891,
                     895,  924,  1025, 1026, 1027, 1040, 1041, 1043, 1046, 1088, 1112, 1114, 1115,
                     1122, 1123, 1142, 1145, 1155, 1163, 1250, 1252, 9048, 13121};
const std::set<int> kPcRotation = {437, 737, 850, 852, 891, 1040, 1041, 1043, 1088, 1114, 1115, 9048};
const std::set<int> kEbcdicSbcs = {37,   273,  274,  277,  278,  280,  284,  285,  290,  297, 420,
                                   423,  424,  500,  833,  836,  838,  870,  871,  875,  924, 1025,
                                   1026, 1027, 1112, 1122, 1123, 1142, 1145, 1155, 13121};

struct DbcsSpec {
    int ccsid;
    bool ebcdic;
    bool mixed;
    std::vector<std::pair<int, int>> leadRanges;
};
const DbcsSpec kDbcs[] = {
    {301, false, false, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {927, false, false, {{0x81, 0xFC}}},
    {930, true, true, {}},
    {939, true, true, {}},
    {941, false, false, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {948, false, true, {{0x81, 0xFC}}},
    {1351, false, false, {{0x81, 0xFF}}},
    {1394, false, true, {{0x81, 0xFF}}},
    {4930, true, false, {}},
    {4933, true, false, {}},
    {5039, false, true, {{0x81, 0x9F}, {0xE0, 0xFC}}},
};

// One source of mappings: converts a byte sequence (in initial state) to
// UTF-16; nullopt when the sequence has no character.
struct Source {
    std::string name;
    UConverter* icu = nullptr;
    iconv_t ic = reinterpret_cast<iconv_t>(-1);

    std::optional<std::u16string> convert(const std::string& bytes) const {
        if (icu != nullptr) {
            ucnv_reset(icu);
            UErrorCode rc = U_ZERO_ERROR;
            UChar out[8];
            UChar* t = out;
            const char* s = bytes.data();
            ucnv_toUnicode(icu, &t, out + 8, &s, s + bytes.size(), nullptr, true, &rc);
            if (U_FAILURE(rc)) return std::nullopt;
            return std::u16string(reinterpret_cast<char16_t*>(out), static_cast<size_t>(t - out));
        }
        iconv(ic, nullptr, nullptr, nullptr, nullptr);
        std::string in = bytes;
        char out[16];
        char* ip = in.data();
        char* op = out;
        size_t il = in.size(), ol = sizeof out;
        if (iconv(ic, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return std::nullopt;
        if (iconv(ic, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return std::nullopt;
        std::u16string r;
        for (char* p = out; p + 1 < op; p += 2)
            r.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                              (static_cast<unsigned char>(p[1]) << 8)));
        return r;
    }
    ~Source() {
        if (icu != nullptr) ucnv_close(icu);
        if (ic != reinterpret_cast<iconv_t>(-1)) iconv_close(ic);
    }
};

// ICU by CCSID when it gives a converter of the right width, else iconv.
std::unique_ptr<Source> openSource(int ccsid, bool multiByte) {
    auto src = std::make_unique<Source>();
    UErrorCode rc = U_ZERO_ERROR;
    UConverter* cnv = ucnv_openCCSID(ccsid, UCNV_IBM, &rc);
    if (U_SUCCESS(rc)) {
        if ((ucnv_getMaxCharSize(cnv) > 1) == multiByte) {
            UErrorCode nrc = U_ZERO_ERROR;
            src->name = std::string("ICU ") + ucnv_getName(cnv, &nrc);
            ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &rc);
            src->icu = cnv;
            return src;
        }
        ucnv_close(cnv);
    }
    const char* patterns[] = {"IBM%03d", "IBM%d", "IBM-%d", "CP%d"};
    for (const char* pattern : patterns) {
        char name[32];
        snprintf(name, sizeof name, pattern, ccsid);
        iconv_t ic = iconv_open("UTF-16LE", name);
        if (ic != reinterpret_cast<iconv_t>(-1)) {
            src->name = std::string("iconv ") + name;
            src->ic = ic;
            return src;
        }
    }
    return nullptr;
}

uint16_t single(const Source& src, int byte, uint16_t none) {
    auto r = src.convert(std::string(1, static_cast<char>(byte)));
    return r && r->size() == 1 ? static_cast<uint16_t>((*r)[0]) : none;
}

std::optional<Row> buildSbcs(int ccsid, std::string& from) {
    auto src = openSource(ccsid, false);
    if (!src) return std::nullopt;
    from = src->name;
    Row row(256);
    for (int b = 0; b < 256; ++b) row[b] = single(*src, b, 0x001A);
    if (kEbcdicSbcs.count(ccsid) != 0) {
        row[0x15] = 0x0085;
        row[0x25] = 0x000A;
    }
    if (kPcRotation.count(ccsid) != 0) {
        row[0x1A] = 0x001C;
        row[0x1C] = 0x007F;
        row[0x7F] = 0x001A;
    }
    return row;
}

struct Dbcs {
    DbcsSpec spec;
    std::vector<uint16_t> rowOf;
    std::vector<Row> rows;
};

std::optional<Dbcs> buildDbcs(const DbcsSpec& spec, std::string& from) {
    auto src = openSource(spec.ccsid, true);
    if (!src) return std::nullopt;
    from = src->name;
    std::vector<bool> lead(256, spec.ebcdic);
    if (spec.ebcdic) {
        lead[0x0E] = lead[0x0F] = false;
    } else {
        for (auto [lo, hi] : spec.leadRanges)
            for (int b = lo; b <= hi; ++b) lead[b] = true;
    }
    auto pairRow = [&](int l) {
        Row row(256, 0xFFFD);
        for (int t = 0; t < 256; ++t) {
            std::string bytes;
            if (spec.ebcdic) bytes.push_back(0x0E);
            bytes.push_back(static_cast<char>(l));
            bytes.push_back(static_cast<char>(t));
            auto r = src->convert(bytes);
            if (r && r->size() == 1) row[t] = static_cast<uint16_t>((*r)[0]);
        }
        return row;
    };
    Dbcs d{spec, std::vector<uint16_t>(256, 1), {Row(256, 0xFFFD)}};
    int lowest = -1;
    for (int b = 0; b < 256 && lowest < 0; ++b)
        if (lead[b]) lowest = b;
    if (spec.mixed) {
        Row sb(256);
        for (int b = 0; b < 256; ++b) sb[b] = lead[b] && !spec.ebcdic ? 0x001A : single(*src, b, 0x001A);
        if (spec.ebcdic) {
            sb[0x0E] = 0x000E;
            sb[0x0F] = 0x000F;
        }
        d.rows.push_back(sb);
    } else {
        d.rows.push_back(pairRow(lowest));
        d.rowOf[lowest] = 2;
    }
    for (int l = 0; l < 256; ++l) {
        if (!lead[l] || (!spec.mixed && l == lowest)) continue;
        Row row = pairRow(l);
        bool any = false;
        for (uint16_t v : row) any = any || v != 0xFFFD;
        if (!any) continue;
        d.rows.push_back(row);
        d.rowOf[l] = static_cast<uint16_t>(d.rows.size());
    }
    if (spec.mixed) d.rowOf[0x00] = 2;
    return d;
}

struct Reverse {
    int ccsid;
    uint8_t sub;
    std::vector<uint8_t> rowOf;
    std::vector<std::vector<uint8_t>> rows;
};

Reverse buildReverse(int ccsid, const Row& forward) {
    const uint8_t sub = ccsid == 500 ? 0x3F : 0x7F;
    std::map<uint16_t, uint8_t> map;
    for (int b = 255; b >= 0; --b) map[forward[b]] = static_cast<uint8_t>(b);
    auto oneWay = [&](uint16_t u, uint8_t b) { map.emplace(u, b); };
    for (uint16_t u = 0xFF01; u <= 0xFF5E; ++u)
        if (map.count(u - 0xFEE0) != 0) oneWay(u, map[u - 0xFEE0]);
    oneWay(0x203E, ccsid == 500 ? 0xBC : 0xEE);
    if (ccsid == 850) {
        const std::pair<uint16_t, uint8_t> pc[] = {
            {0x263A, 0x01}, {0x263B, 0x02}, {0x2665, 0x03}, {0x2666, 0x04}, {0x2663, 0x05}, {0x2660, 0x06},
            {0x2022, 0x07}, {0x25D8, 0x08}, {0x25CB, 0x09}, {0x25D9, 0x0A}, {0x2642, 0x0B}, {0x2640, 0x0C},
            {0x266A, 0x0D}, {0x266B, 0x0E}, {0x263C, 0x0F}, {0x25BA, 0x10}, {0x25C4, 0x11}, {0x2195, 0x12},
            {0x203C, 0x13}, {0x25AC, 0x16}, {0x21A8, 0x17}, {0x2191, 0x18}, {0x2193, 0x19}, {0x2192, 0x1A},
            {0x2190, 0x1B}, {0x221F, 0x1C}, {0x2194, 0x1D}, {0x25B2, 0x1E}, {0x25BC, 0x1F}, {0xFFE8, 0xB3},
            {0xFFE9, 0x1B}, {0xFFEA, 0x18}, {0xFFEB, 0x1A}, {0xFFEC, 0x19}, {0xFFED, 0xFE}, {0xFFEE, 0x09}};
        for (auto [u, b] : pc) oneWay(u, b);
    }
    Reverse r{ccsid, sub, std::vector<uint8_t>(256, 0), {std::vector<uint8_t>(256, sub)}};
    for (auto [u, b] : map) {
        int hi = u >> 8;
        if (r.rowOf[hi] == 0) {
            r.rows.emplace_back(256, sub);
            r.rowOf[hi] = static_cast<uint8_t>(r.rows.size() - 1);
        }
        r.rows[r.rowOf[hi]][u & 0xFF] = b;
    }
    return r;
}

void writeArray(FILE* f, const char* type, const std::string& name, const std::vector<unsigned>& values) {
    fprintf(f, "const %s %s[%zu] = {", type, name.c_str(), values.size());
    for (size_t i = 0; i < values.size(); ++i) fprintf(f, "%s0x%X,", i % 16 == 0 ? "\n" : "", values[i]);
    fprintf(f, "\n};\n");
}

struct TerritoryRow {
    const char* code;
    const char* name;
};
const TerritoryRow kTerritories[] = {
#define ZOL_TERRITORY(code, name) {code, name},
#include "../zol_lang_territories.inc"
#undef ZOL_TERRITORY
};

// Codes that ISO 3166 (or ICU's data) has differently from the table.
struct TerritoryOverride {
    const char* code;
    const char* longCode;
    int number;
};
const TerritoryOverride kTerritoryOverrides[] = {
    {"aa", "ara", 0}, {"sp", "ser", 0}, {"gs", "sgs", 23}, {"zm", "zwb", 894}, {"ro", "rom", 642}};

bool writeLanguageData(const char* path) {
    FILE* f = fopen(path, "w");
    if (f == nullptr) return false;
    fprintf(f, "// Generated by zol_tablegen from ICU's region data; do not edit.\n");
    fprintf(f, "#include \"zol_cptables_data.h\"\n\n");
    std::vector<std::pair<std::string, int>> rows = {{"***", 0}};
    for (const TerritoryRow& t : kTerritories) {
        std::string longCode;
        int number = -1;
        for (const TerritoryOverride& o : kTerritoryOverrides)
            if (strcmp(o.code, t.code) == 0) longCode = o.longCode, number = o.number;
        if (longCode.empty()) {
            char upper[3] = {static_cast<char>(toupper(t.code[0])), static_cast<char>(toupper(t.code[1])), 0};
            UErrorCode rc = U_ZERO_ERROR;
            const URegion* region = uregion_getRegionFromCode(upper, &rc);
            std::string locale = std::string("_") + upper;
            const char* iso3 = uloc_getISO3Country(locale.c_str());
            if (U_FAILURE(rc) || region == nullptr || iso3 == nullptr || strlen(iso3) != 3) {
                fprintf(stderr, "zol_tablegen: ICU has no data for territory %s\n", t.code);
                fclose(f);
                return false;
            }
            number = uregion_getNumericCode(region);
            for (const char* p = iso3; *p; ++p) longCode.push_back(static_cast<char>(tolower(*p)));
        }
        rows.emplace_back(longCode, number);
    }
    fprintf(f, "const char g_zolTerritoryLongCodes[][4] = {");
    for (size_t i = 0; i < rows.size(); ++i)
        fprintf(f, "%s\"%s\",", i % 12 == 0 ? "\n" : "", rows[i].first.c_str());
    fprintf(f, "\n};\nconst int32_t g_zolTerritoryNumbers[] = {");
    for (size_t i = 0; i < rows.size(); ++i) fprintf(f, "%s%d,", i % 16 == 0 ? "\n" : "", rows[i].second);
    fprintf(f, "\n};\nconst size_t g_zolTerritoryDataCount = %zu;\n", rows.size());
    return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: zol_tablegen <cptables.cpp> <lang.cpp> <summary.txt>\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "w");
    FILE* summary = fopen(argv[3], "w");
    if (f == nullptr || summary == nullptr) return 1;
    fprintf(f, "// Generated by zol_tablegen from the installed ICU and iconv converters; do not edit.\n");
    fprintf(f, "#include \"zol_cptables_data.h\"\n\nnamespace {\n");

    std::vector<int> sbcsDone;
    std::map<int, Row> sbcsRows;
    for (int ccsid : kSbcs) {
        std::string from;
        auto row = buildSbcs(ccsid, from);
        if (!row) {
            fprintf(summary, "single-byte %d: no table\n", ccsid);
            continue;
        }
        fprintf(summary, "single-byte %d: %s\n", ccsid, from.c_str());
        writeArray(f, "uint16_t", "kSbcs" + std::to_string(ccsid),
                   std::vector<unsigned>(row->begin(), row->end()));
        sbcsDone.push_back(ccsid);
        sbcsRows[ccsid] = *row;
    }

    std::vector<Dbcs> dbcsDone;
    for (const DbcsSpec& spec : kDbcs) {
        std::string from;
        auto d = buildDbcs(spec, from);
        if (!d) {
            fprintf(summary, "double-byte %d: no table\n", spec.ccsid);
            continue;
        }
        fprintf(summary, "double-byte %d: %s, %zu rows\n", spec.ccsid, from.c_str(), d->rows.size());
        std::string id = std::to_string(spec.ccsid);
        writeArray(f, "uint16_t", "kDbcsRowOf" + id, std::vector<unsigned>(d->rowOf.begin(), d->rowOf.end()));
        std::vector<unsigned> all;
        for (const Row& r : d->rows) all.insert(all.end(), r.begin(), r.end());
        writeArray(f, "uint16_t", "kDbcsRows" + id, all);
        if (!spec.ebcdic) {
            std::vector<unsigned> set(256, 0);
            for (auto [lo, hi] : spec.leadRanges)
                for (int b = lo; b <= hi; ++b) set[b] = 1;
            writeArray(f, "uint8_t", "kDbcsLead" + id, set);
        }
        dbcsDone.push_back(*d);
    }

    std::vector<Reverse> reverses;
    for (int ccsid : {500, 850}) {
        if (sbcsRows.count(ccsid) == 0) {
            fprintf(summary, "UCS-2 to %d: no table\n", ccsid);
            continue;
        }
        Reverse r = buildReverse(ccsid, sbcsRows[ccsid]);
        fprintf(summary, "UCS-2 to %d: %zu rows\n", ccsid, r.rows.size());
        std::string id = std::to_string(ccsid);
        writeArray(f, "uint8_t", "kRevRowOf" + id, std::vector<unsigned>(r.rowOf.begin(), r.rowOf.end()));
        std::vector<unsigned> all;
        for (const auto& row : r.rows) all.insert(all.end(), row.begin(), row.end());
        writeArray(f, "uint8_t", "kRevRows" + id, all);
        reverses.push_back(r);
    }

    fprintf(f, "}  // namespace\n\n");
    fprintf(f, "const ZolSbcsTableEntry g_zolSbcsTables[] = {\n");
    for (int c : sbcsDone) fprintf(f, "    {%d, kSbcs%d},\n", c, c);
    if (sbcsDone.empty()) fprintf(f, "    {0, nullptr},\n");
    fprintf(f, "};\nconst size_t g_zolSbcsTableCount = %zu;\n\n", sbcsDone.size());
    fprintf(f, "const _ZolStDBCSTable g_zolDbcsTables[] = {\n");
    for (const Dbcs& d : dbcsDone) {
        int c = d.spec.ccsid;
        fprintf(f, "    {%d, %d, {0, 0, 0}, kDbcsRowOf%d, %zu, 0, kDbcsRows%d, ", c, d.spec.ebcdic ? 1 : 0, c,
                d.rows.size(), c);
        if (d.spec.ebcdic)
            fprintf(f, "nullptr},\n");
        else
            fprintf(f, "kDbcsLead%d},\n", c);
    }
    if (dbcsDone.empty()) fprintf(f, "    {0, 0, {0, 0, 0}, nullptr, 0, 0, nullptr, nullptr},\n");
    fprintf(f, "};\nconst size_t g_zolDbcsTableCount = %zu;\n\n", dbcsDone.size());
    fprintf(f, "const _ZolStUCS2toSBCSTable g_zolUcs2ToSbcsTables[] = {\n");
    for (const Reverse& r : reverses)
        fprintf(f, "    {%d, 0x%X, {0, 0, 0}, kRevRowOf%d, kRevRows%d},\n", r.ccsid, r.sub, r.ccsid, r.ccsid);
    if (reverses.empty()) fprintf(f, "    {0, 0, {0, 0, 0}, nullptr, nullptr},\n");
    fprintf(f, "};\nconst size_t g_zolUcs2ToSbcsTableCount = %zu;\n", reverses.size());
    if (fclose(f) != 0 || fclose(summary) != 0) return 1;
    return writeLanguageData(argv[2]) ? 0 : 1;
}
