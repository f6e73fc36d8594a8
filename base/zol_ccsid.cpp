// The CCSID table, ZolClCCSID and the 16-bit byte-order functions.
//
// The table is built at compile time from lists by flag value and a list of
// names that differ from the number; the result is checked to hold 430 rows,
// sorted by number without duplicates (numbers are found by binary search,
// names by a scan in table order, so the order matters).
#include "zol_ccsid.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>

#include "win/win_codepage.h"

namespace {

// The number in each list's name is the ulFlags value buildTable() gives its rows. The values are
// bit masks: 5 is 4+1, 6 is 4+2, 9 is 8+1 and 10 is 8+2, which is how hasFlag() can test one bit
// across several lists. A number may stand in one list only, since a duplicate stops the compile.
constexpr int32_t kFlags0[] = {0, 259, 4352};
constexpr int32_t kFlags1[] = {
    367,   851,   853,   856,   868,   896,   897,   903,   904,   926,   928,   929,   944,   946,   947,
    951,   952,   955,   960,   961,   963,   971,   1004,  1006,  1008,  1009,  1010,  1011,  1012,  1013,
    1014,  1015,  1016,  1017,  1018,  1019,  1098,  1208,  1276,  1277,  1350,  1380,  1382,  4533,  4946,
    4947,  4948,  4949,  4951,  4952,  4953,  4960,  4964,  4965,  4970,  4993,  5028,  5048,  5049,  5050,
    5067,  5142,  5478,  8629,  9044,  9047,  9049,  9056,  9060,  9061,  9066,  9089,  9145,  9146,  9238,
    12725, 13152, 16821, 20917, 24877, 25013, 25426, 25427, 25428, 25429, 25431, 25432, 25433, 25436, 25437,
    25438, 25439, 25440, 25441, 25444, 25445, 25450, 25467, 25473, 25479, 25480, 25502, 25503, 25504, 25505,
    25508, 25510, 25512, 25514, 25518, 25520, 25522, 25524, 25616, 25617, 25618, 25619, 29109, 29522, 29523,
    29524, 29525, 29527, 29528, 29529, 29532, 29533, 29534, 29535, 29536, 29537, 29540, 29541, 29546, 29614,
    29616, 29618, 29620, 29712, 29713, 29714, 29715, 33205, 33618, 33619, 33620, 33621, 33623, 33624, 33632,
    33636, 33637, 33665, 33700, 37301, 37719, 37728, 37732, 37761, 37796, 41397, 41824, 41828, 45493, 45920,
    49589, 61697, 61698, 61699, 61700};
constexpr int32_t kFlags2[] = {
    256,   275,   286,   293,   300,   421,   803,   834,   835,   837,   839,   880,   905,   918,
    931,   1047,  1097,  4133,  4369,  4370,  4371,  4372,  4373,  4374,  4376,  4378,  4380,  4381,
    4386,  4393,  4396,  4516,  4519,  4520,  4596,  4929,  4932,  4934,  4966,  4967,  4976,  5014,
    5029,  5031,  5033,  8229,  8448,  8476,  8489,  8612,  8692,  9030,  9122,  12325, 12544, 12712,
    12788, 13218, 13219, 13242, 16421, 16884, 20517, 20980, 24613, 25076, 28709, 29172, 32805, 33058,
    33268, 33698, 33699, 37364, 41460, 45556, 49652, 53748, 61696, 61712};
constexpr int32_t kFlags5[] = {301,  927,  932,  934,  936,  938,  941,   942,   943,  948,
                               949,  950,  954,  964,  970,  1351, 1363,  1381,  1383, 1386,
                               1390, 1392, 1394, 1399, 5039, 5488, 18030, 21427, 33722};
constexpr int32_t kFlags6[] = {930,  933,  935,  937,  939,  1364, 1388, 4930,
                               4933, 5026, 5035, 5123, 8482, 9027, 16684};
constexpr int32_t kFlags8[] = {806, 813, 838};
constexpr int32_t kFlags9[] = {
    437,  737,  819,  848,  850,  852,  855,  857,  858,  860,  861,  862,  863,  864,  865,  866,  867,
    869,  872,  874,  878,  891,  895,  901,  902,  912,  915,  916,  920,  921,  922,  923,  1040, 1041,
    1042, 1043, 1046, 1051, 1088, 1089, 1114, 1115, 1124, 1125, 1129, 1131, 1137, 1140, 1141, 1143, 1144,
    1146, 1147, 1148, 1149, 1161, 1163, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1275, 1280,
    1281, 1282, 1283, 4909, 5210, 5346, 5347, 5348, 5349, 5350, 5351, 5352, 5353, 5354, 9048, 17248};
constexpr int32_t kFlags10[] = {37,   273,  274,  277,  278,  280,  284,  285,  290,  297,
                                420,  423,  424,  500,  833,  836,  870,  871,  875,  924,
                                1025, 1026, 1027, 1112, 1122, 1123, 1130, 1142, 1145, 1153,
                                1154, 1155, 1156, 1157, 1158, 1159, 1160, 1164, 4971, 13121};
constexpr int32_t kFlags64[] = {1200, 13488, 17584, 61955, 65500, 65501};

// Several numbers may share one name. A search by name then yields the lowest of them, because the
// table is scanned in number order: "UCS-2" gives 13488 and "IBM33722" gives 954.
struct NameGroup {
    const char* name;
    std::initializer_list<int32_t> numbers;
};

// Rows whose name is not their number in decimal.
constexpr NameGroup kNames[] = {
    {"???", {0}},
    {"ISO8859-1", {819}},
    {"ISO8859-2", {912}},
    {"ISO8859-5", {915}},
    {"ISO8859-6", {1089}},
    {"ISO8859-7", {813, 61699}},
    {"ISO8859-8", {916}},
    {"ISO8859-9", {920}},
    {"ISO8859-15", {923}},
    {"ISO10646-1", {1200}},
    {"UTF-8", {1208}},
    {"GB-18030", {1392, 5488, 18030}},
    {"UCS-2", {13488, 17584, 61955}},
    {"UCS-2B", {65500}},
    {"UCS-2L", {65501}},
    {"IBM33722", {954, 5050, 9146, 13242}},
    {"037", {4133, 8229, 12325, 16421, 20517, 24613, 28709, 32805}},
    {"256", {4352, 8448, 12544}},
    {"273", {4369}},
    {"274", {4370}},
    {"275", {4371}},
    {"276", {4372}},
    {"277", {4373}},
    {"278", {4374}},
    {"280", {4376}},
    {"282", {4378}},
    {"284", {4380, 8476}},
    {"285", {4381}},
    {"290", {4386, 33058}},
    {"297", {4393, 8489}},
    {"300", {4396}},
    {"301", {24877}},
    {"367", {61700}},
    {"420", {4516}},
    {"423", {4519}},
    {"424", {4520}},
    {"437", {4533, 8629, 12725, 16821, 20917, 25013, 29109, 33205, 37301, 41397, 45493, 49589}},
    {"500",
     {4596, 8692, 12788, 16884, 20980, 25076, 29172, 33268, 37364, 41460, 45556, 49652, 53748, 61696, 61712}},
    {"833", {4929}},
    {"836", {4932}},
    {"838", {4934}},
    {"850", {4946, 25426, 29522, 33618, 61697, 61698}},
    {"851", {4947, 25427, 29523, 33619}},
    {"852", {25428, 29524, 33620}},
    {"853", {4949, 25429, 29525, 33621}},
    {"855", {9047, 25431, 29527, 33623, 37719}},
    {"856", {25432, 29528, 33624}},
    {"857", {25433, 29529}},
    {"860", {25436, 29532}},
    {"861", {25437, 29533}},
    {"862", {25438, 29534}},
    {"863", {25439, 29535}},
    {"864", {13152, 25440, 29536, 33632, 37728, 41824, 45920}},
    {"865", {25441, 29537}},
    {"868", {4964, 9060, 25444, 29540, 33636, 37732, 41828}},
    {"869", {4965, 25445, 29541, 33637}},
    {"870", {4966}},
    {"871", {4967}},
    {"874", {4970, 25450, 29546}},
    {"880", {4976}},
    {"891", {25467}},
    {"897", {4993, 9089, 25473, 33665, 37761}},
    {"903", {25479}},
    {"904", {25480}},
    {"918", {5014}},
    {"926", {25502}},
    {"927", {25503}},
    {"928", {25504}},
    {"929", {25505}},
    {"930", {5026, 9122, 13218, 33698}},
    {"931", {13219, 33699}},
    {"932", {5028, 25508, 33700, 37796}},
    {"933", {5029}},
    {"934", {25510}},
    {"935", {5031}},
    {"936", {25512}},
    {"937", {5033}},
    {"938", {25514}},
    {"939", {5035}},
    {"942", {25518, 29614}},
    {"944", {25520, 29616}},
    {"946", {25522, 29618}},
    {"948", {25524, 29620}},
    {"1040", {25616, 29712}},
    {"1041", {25617, 29713}},
    {"1042", {25618, 29714}},
    {"1043", {25619, 29715}},
};

// Adding or removing a number in the lists means changing this too. A surplus row would index past
// the array and a missing one fails the count check, so either mistake stops the compile.
constexpr size_t kRowCount = 430;

// Appends one row per number, named with its decimal digits. The position is passed by reference
// so that successive calls fill the array without gaps.
template <size_t N>
constexpr void addRows(std::array<_ZolStCCSIDRow, kRowCount>& rows, size_t& at, const int32_t (&numbers)[N],
                       uint32_t flags) {
    for (int32_t number : numbers) {
        _ZolStCCSIDRow row{number, {}, flags};
        char digits[12] = {};
        int n = 0;
        // Digits come out lowest first, 437 as 7, 3, 4, and the next loop turns them round. The n
        // == 0 test lets the number 0 still produce one digit.
        for (int32_t v = number; v > 0 || n == 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
        for (int i = 0; i < n; ++i) row.szName[i] = digits[n - 1 - i];
        rows[at++] = row;
    }
}

// Runs only in constant evaluation, for kTable, so reaching a throw here is a compile error and
// not a runtime exception.
constexpr std::array<_ZolStCCSIDRow, kRowCount> buildTable() {
    std::array<_ZolStCCSIDRow, kRowCount> rows{};
    size_t at = 0;
    addRows(rows, at, kFlags0, 0);
    addRows(rows, at, kFlags1, 1);
    addRows(rows, at, kFlags2, 2);
    addRows(rows, at, kFlags5, 5);
    addRows(rows, at, kFlags6, 6);
    addRows(rows, at, kFlags8, 8);
    addRows(rows, at, kFlags9, 9);
    addRows(rows, at, kFlags10, 10);
    addRows(rows, at, kFlags64, 64);
    if (at != kRowCount) throw "row count";
    // Sorting has to come before the two steps below: duplicates are found by comparing
    // neighbours, and the named rows are located by binary search.
    std::sort(rows.begin(), rows.end(),
              [](const _ZolStCCSIDRow& a, const _ZolStCCSIDRow& b) { return a.lNumber < b.lNumber; });
    for (size_t i = 1; i < kRowCount; ++i)
        if (rows[i - 1].lNumber == rows[i].lNumber) throw "duplicate number";
    for (const NameGroup& group : kNames) {
        for (int32_t number : group.numbers) {
            auto* row = std::lower_bound(rows.begin(), rows.end(), number,
                                         [](const _ZolStCCSIDRow& r, int32_t n) { return r.lNumber < n; });
            if (row == rows.end() || row->lNumber != number) throw "named row missing";
            size_t len = 0;
            while (group.name[len] != '\0') ++len;
            // A name as long as the field is refused as well, because getName() hands the field
            // out as a C string and needs the terminator.
            if (len >= sizeof row->szName) throw "name too long";
            // The whole field is rewritten so that nothing of the decimal name remains. Row 61697
            // becomes "850"; copying just three characters would leave "85097".
            for (size_t i = 0; i < sizeof row->szName; ++i) row->szName[i] = i < len ? group.name[i] : '\0';
        }
    }
    return rows;
}

constexpr std::array<_ZolStCCSIDRow, kRowCount> kTable = buildTable();
// Row 0 doubles as the answer for unknown numbers and names, and isValid() recognises it by its
// address. It must therefore stay first, which holds as long as no list contains a negative
// number.
static_assert(kTable[0].lNumber == 0 && kTable[0].szName[0] == '?' && kTable[0].ulFlags == 0);

// The result is never null: a number that is not in the table yields row 0, so callers can use the
// row without a check.
const _ZolStCCSIDRow* findByNumber(int32_t number) {
    auto* row = std::lower_bound(kTable.begin(), kTable.end(), number,
                                 [](const _ZolStCCSIDRow& r, int32_t n) { return r.lNumber < n; });
    return row != kTable.end() && row->lNumber == number ? row : &kTable[0];
}

// Decimal value of the digits at p (the usual text-to-integer rule), kept
// within 32 bits.
int32_t leadingNumber(const char* p) {
    // Clamping after each digit keeps the 64-bit value from overflowing however long the text is:
    // "99999999999" ends at 2147483647. Reading stops at the first other character, so "850x"
    // gives 850, and text without a leading digit gives 0.
    int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop ends when either text does, so this holds only if both ended together: "utf-8"
    // matches "UTF-8", but "UTF" does not.
    return *a == *b;
}

void swapUnits(void* buffer, uint64_t length) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    // The length is in bytes and is rounded down to even, so an odd last byte stays untouched.
    // With 5 bytes, the pairs 2/3 and 0/1 are swapped and byte 4 is left alone; lengths 0 and 1 do
    // nothing.
    for (uint64_t i = length & ~uint64_t{1}; i >= 2; i -= 2) std::swap(bytes[i - 2], bytes[i - 1]);
}

// 0 means that the console code page has not been asked for yet.
std::atomic<int32_t> g_consoleCCSID{0};

}  // namespace

// Text that starts with a digit is taken as a number, other text is first looked up as a name, and
// failing that the first run of digits in it is used. The text must not be null. Each path sets
// m_pstRow, so no later lookup takes place.
ZolClCCSID::ZolClCCSID(const char* pszText) : m_enNumber(CCSID_UNKNOWN), m_pstRow(nullptr) {
    if (*pszText >= '0' && *pszText <= '9') {
        m_enNumber = static_cast<ZolEnCCSID>(leadingNumber(pszText));
        // A number outside the table is kept in m_enNumber but gets row 0, so "999" remains 999
        // while isValid() returns false.
        m_pstRow = findByNumber(m_enNumber);
        return;
    }
    for (const _ZolStCCSIDRow& row : kTable) {
        if (equalsIgnoringCase(row.szName, pszText)) {
            m_enNumber = static_cast<ZolEnCCSID>(row.lNumber);
            m_pstRow = &row;
            return;
        }
    }
    const char* p = pszText;
    while (*p != '\0' && !(*p >= '0' && *p <= '9')) ++p;
    m_enNumber = static_cast<ZolEnCCSID>(leadingNumber(p));
    m_pstRow = &kTable[0];
}

// A null row means "not looked up yet". The search is put off until a property is needed and, as
// findByNumber() never returns null, is not repeated for the same object. Methods that read
// m_pstRow must call this first.
void ZolClCCSID::determineProperties() const {
    if (m_pstRow == nullptr) m_pstRow = findByNumber(m_enNumber);
}

// One common bit is enough when the mask has several. A row with flags 6 answers true for 2, 4 and
// also 5, but false for 1 and 8.
bool ZolClCCSID::hasFlag(uint32_t ulFlag) const {
    determineProperties();
    return (m_pstRow->ulFlags & ulFlag) != 0;
}

// Validity depends on having a row of its own, not on the flags: 259 has no flag set and is still
// valid.
bool ZolClCCSID::isValid() const {
    determineProperties();
    return m_enNumber != 0 && m_pstRow != &kTable[0];
}

// Decided from the number alone, without the table. 1200, 13488, 17584 and 61955 count as
// little-endian along with 65501, whereas 65500 does not.
bool ZolClCCSID::isUCS2LittleEndian() const {
    switch (static_cast<int32_t>(m_enNumber)) {
        case 1200:
        case 13488:
        case 17584:
        case 61955:
        case 65501:
            return true;
        default:
            return false;
    }
}

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed. The name can differ from the number: 4946 reports "850".
const char* ZolClCCSID::getName() const {
    determineProperties();
    return m_pstRow->szName;
}

// Both sides are folded, so CCSID_UCS2_LITTLE_ENDIAN and CCSID_UCS2 are equal in either order. No
// other numbers are merged, even where rows share a name, as 850 and 4946 do.
bool ZolClCCSID::operator==(ZolEnCCSID enOther) const {
    auto canonical = [](int32_t n) { return n == CCSID_UCS2_LITTLE_ENDIAN ? int32_t{CCSID_UCS2} : n; };
    return canonical(m_enNumber) == canonical(enOther);
}

ZolClCCSID::ZolEnCCSID ZolClCCSID::getCCSIDForUCS2EndianId(const char* pszText) {
    // Plain char may be signed, and 0xFE would then never match. The second byte is read only
    // after the first has matched, so an empty string is not read past its terminator.
    const auto* p = reinterpret_cast<const unsigned char*>(pszText);
    if (p[0] == 0xFE && p[1] == 0xFF) return CCSID_UCS2_BIG_ENDIAN;
    if (p[0] == 0xFF && p[1] == 0xFE) return CCSID_UCS2_LITTLE_ENDIAN;
    return CCSID_UNKNOWN;
}

// The Windows code page number is used directly as a CCSID, without checking that the table has
// it.
ZolClCCSID::ZolEnCCSID ZolClCCSID::getSystemCCSID() { return static_cast<ZolEnCCSID>(GetACP()); }

ZolClCCSID::ZolEnCCSID ZolClCCSID::getConsoleCCSID() {
    // Relaxed order is enough because the number stands alone and guards no other data. Threads
    // that meet the 0 together each ask GetOEMCP() and store what they got.
    int32_t ccsid = g_consoleCCSID.load(std::memory_order_relaxed);
    if (ccsid == 0) {
        ccsid = static_cast<int32_t>(GetOEMCP());
        g_consoleCCSID.store(ccsid, std::memory_order_relaxed);
    }
    return static_cast<ZolEnCCSID>(ccsid);
}

// Swapping the bytes of each unit is its own inverse, so both directions share swapUnits(). All of
// these functions work in place and take the length in bytes.
extern "C" void zolEndianConvertW16LittleToBig(void* pBuffer, uint64_t ulLength) {
    swapUnits(pBuffer, ulLength);
}
extern "C" void zolEndianConvertW16BigToLittle(void* pBuffer, uint64_t ulLength) {
    swapUnits(pBuffer, ulLength);
}
// The host is taken to be little-endian: the host-to-big pair swaps, and the little-to-host pair
// at the end does nothing. A big-endian build would need all four changed together.
extern "C" void zolEndianConvertW16HostToBig(void* pBuffer, uint64_t ulLength) {
    swapUnits(pBuffer, ulLength);
}
extern "C" void zolEndianConvertW16BigToHost(void* pBuffer, uint64_t ulLength) {
    swapUnits(pBuffer, ulLength);
}
// Kept as real functions so that callers can name the conversion they mean without knowing the
// host order; the buffer is not touched.
extern "C" void zolEndianConvertW16LittleToHost(void*, uint64_t) {}
extern "C" void zolEndianConvertW16HostToLittle(void*, uint64_t) {}
