// Dump lines and address texts.
//
// Each step writes behind the first NUL of the object's array and silently
// drops what does not fit the capacity (80 characters hexadecimal, 96
// binary); the array's last element is always NUL.
#include "zol_strep.h"

#include <cctype>
#include <cstring>
#include <iostream>

// Turns memory into printable dump lines, hexadecimal with 16 bytes a line or binary with 8, and
// pointers into fixed-width hex text. The zolDump functions pass a byte count to one shared loop,
// which builds a line object for each slice and prints it. A line object is filled in order, first
// the optional address and then the data, and each step finds its place by looking for the first
// NUL. The text must therefore be zeroed before the first step, as the constructors do.
ZolClStringRepresentationABase::~ZolClStringRepresentationABase() = default;
ZolClStrepHexDump::~ZolClStrepHexDump() = default;
ZolClStrepBinDump::~ZolClStrepBinDump() = default;

namespace {

// Appends to a fixed text; once a write does not fit, the rest of the step
// writes nothing (the behaviour of a failed bounded stream).
class BoundedWriter {
public:
    // Starts at the end of the existing text, which must already be terminated within the
    // capacity.
    BoundedWriter(char* text, size_t capacity)
        : m_text(text), m_capacity(capacity), m_pos(std::strlen(text)) {}
    // Terminates the text if there is room. A text that fills the whole capacity gets no NUL here
    // and relies on the zeros its owner put behind it.
    ~BoundedWriter() {
        if (m_pos < m_capacity) m_text[m_pos] = '\0';
    }
    // Writes the part that fits and then goes dead. With 2 places left, a 3-character cell loses
    // its last character and later calls add nothing, so no short piece can slip in after a gap.
    // An exact fit is not a failure yet.
    void put(const char* s, size_t n) {
        if (m_failed) return;
        size_t room = m_capacity - m_pos;
        size_t take = n < room ? n : room;
        std::memcpy(m_text + m_pos, s, take);
        m_pos += take;
        if (take < n) m_failed = true;
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    void put(char c) { put(&c, 1); }

private:
    char* m_text;
    size_t m_capacity;
    size_t m_pos;
    bool m_failed = false;
};

constexpr char kHex[] = "0123456789ABCDEF";

// Writes the address as at least 8 hex digits, a colon and a blank: 0x1F gives 0000001F: and
// larger values take up to 16 digits.
void writeAddress(char* text, size_t capacity, uint64_t address) {
    // Emptying the text makes the writer start at the front, so an address written after data
    // would replace that data.
    text[0] = '\0';
    char digits[17];
    int n = 0;
    do {
        // Digits come out lowest first, so they are padded with zeros at the end and then copied
        // in reverse.
        digits[n++] = kHex[address & 0xF];
        address >>= 4;
    } while (address != 0);
    while (n < 8) digits[n++] = '0';
    // Fits the longest case: 16 digits, the colon and the blank make 18 characters.
    char out[19];
    int k = 0;
    while (n > 0) out[k++] = digits[--n];
    out[k++] = ':';
    out[k++] = ' ';
    BoundedWriter w(text, capacity);
    w.put(out, static_cast<size_t>(k));
}

// Takes an unsigned byte because the ctype functions are undefined for negative values. What
// counts as printable follows the current C locale.
char columnChar(unsigned char byte) {
    return (std::isprint(byte) && !std::iscntrl(byte)) ? static_cast<char>(byte) : '.';
}

// Appends 16 cells, a gap after the eighth, a bar and the text column, together 48 + 1 + 2 + 16 =
// 67 characters. With an 8-digit address that makes 77 of 80; from 12 address digits on, the end
// of the text column is cut. Bytes past the sixteenth are ignored.
void writeHexData(char* text, const char* data, uint64_t length) {
    BoundedWriter w(text, 80);
    char column[16];
    for (uint64_t pos = 1; pos <= 16; ++pos) {
        if (pos <= length) {
            auto b = static_cast<unsigned char>(data[pos - 1]);
            const char cell[3] = {kHex[b >> 4], kHex[b & 0xF], ' '};
            w.put(cell, 3);
            column[pos - 1] = columnChar(b);
        } else {
            // Positions without data are filled to the same width as a cell, so the text column of
            // a short last line stays aligned. The data pointer is not read for them.
            w.put("__ ");
            column[pos - 1] = '_';
        }
        if (pos == 8) w.put(' ');
        if (pos == 16) w.put("| ");
    }
    w.put(column, 16);
}

// The binary counterpart with 8 cells of 9 characters: 72 + 1 + 2 + 8 = 83 characters, or 93 of 96
// with an 8-digit address.
void writeBinData(char* text, const char* data, uint64_t length) {
    BoundedWriter w(text, 96);
    char column[8];
    for (uint64_t pos = 1; pos <= 8; ++pos) {
        if (pos <= length) {
            auto b = static_cast<unsigned char>(data[pos - 1]);
            char bits[9];
            // The highest bit comes first, so 0x41 is shown as 01000001.
            for (int i = 0; i < 8; ++i) bits[i] = (b & (0x80 >> i)) ? '1' : '0';
            bits[8] = ' ';
            w.put(bits, 9);
            column[pos - 1] = columnChar(b);
        } else {
            w.put("________ ");
            column[pos - 1] = '_';
        }
        if (pos == 4) w.put(' ');
        if (pos == 8) w.put("| ");
    }
    w.put(column, 8);
}

// PerLine must equal the number of bytes a Line object shows; a larger step would leave bytes out
// of the dump.
template <class Line, uint64_t PerLine>
void dumpBytes(std::ostream& os, const unsigned char* data, uint64_t length) {
    // Needed before the loop: length - 1 would wrap to the largest 64-bit value and the loop would
    // read far beyond the data. It also means that data is not read when the length is 0.
    if (length == 0) return;
    for (uint64_t offset = 0; offset <= length - 1; offset += PerLine) {
        // The last line takes only what is left. 20 bytes in hex give a line of 16 at offset 0 and
        // a line of 4 at offset 16, with 12 filler cells.
        uint64_t count = length - offset < PerLine ? length - offset : PerLine;
        // The address column shows the offset from the start of the data, not the memory address.
        Line line(offset, data + offset, count);
        os << line.getAsCString() << std::endl;
    }
}

void hexBytes(std::ostream& os, const void* data, uint64_t length) {
    dumpBytes<ZolClStrepHexDump, 16>(os, static_cast<const unsigned char*>(data), length);
}
void binBytes(std::ostream& os, const void* data, uint64_t length) {
    dumpBytes<ZolClStrepBinDump, 8>(os, static_cast<const unsigned char*>(data), length);
}

}  // namespace

// The array is zeroed first because the writer looks for its first NUL, and the address precedes
// the data because writing it restarts the text.
ZolClStrepHexDump::ZolClStrepHexDump(uint64_t ullAddress, const void* pData, uint64_t ullLength) {
    std::memset(m_szText, 0, sizeof m_szText);
    addAddress(ullAddress);
    addData(static_cast<const char*>(pData), ullLength);
}

// Without an address the line begins directly with the first cell.
ZolClStrepHexDump::ZolClStrepHexDump(const void* pData, uint64_t ullLength) {
    std::memset(m_szText, 0, sizeof m_szText);
    addData(static_cast<const char*>(pData), ullLength);
}

// The capacity of 80 must be the same as the one in writeHexData, as both steps share one array.
void ZolClStrepHexDump::addAddress(uint64_t ullAddress) { writeAddress(m_szText, 80, ullAddress); }
// Appends to what is there, so a second call continues the same line in the room that remains.
void ZolClStrepHexDump::addData(const char* pData, uint64_t ullLength) {
    writeHexData(m_szText, pData, ullLength);
}

ZolClStrepBinDump::ZolClStrepBinDump(uint64_t ullAddress, const void* pData, uint64_t ullLength) {
    std::memset(m_szText, 0, sizeof m_szText);
    addAddress(ullAddress);
    addData(static_cast<const char*>(pData), ullLength);
}

ZolClStrepBinDump::ZolClStrepBinDump(const void* pData, uint64_t ullLength) {
    std::memset(m_szText, 0, sizeof m_szText);
    addData(static_cast<const char*>(pData), ullLength);
}

// The capacity of 96 is likewise shared with writeBinData.
void ZolClStrepBinDump::addAddress(uint64_t ullAddress) { writeAddress(m_szText, 96, ullAddress); }
void ZolClStrepBinDump::addData(const char* pData, uint64_t ullLength) {
    writeBinData(m_szText, pData, ullLength);
}

// Fills 16 digits from the right, so the text has a fixed width with leading zeros. An address of
// 0x2A ends in 2A after 14 zeros.
ZolClStrepAddress::ZolClStrepAddress(const void* pAddress) {
    auto v = reinterpret_cast<uintptr_t>(pAddress);
    for (int i = 15; i >= 0; --i, v >>= 4) m_szText[i] = kHex[v & 0xF];
    m_szText[16] = '\0';
}

void zolDumpHex(std::ostream& os, const unsigned char* pData, uint64_t ullLength) {
    hexBytes(os, pData, ullLength);
}
// The wider overloads count elements, not bytes, and scale here. Bytes are shown in memory order,
// so on a little-endian machine the value 0x1234 appears as 34 12.
void zolDumpHex(std::ostream& os, const unsigned short* pData, uint64_t ullCount) {
    hexBytes(os, pData, ullCount * 2);
}
void zolDumpHex(std::ostream& os, const unsigned int* pData, uint64_t ullCount) {
    hexBytes(os, pData, ullCount * 4);
}
void zolDumpHex(std::ostream& os, const uint64_t* pData, uint64_t ullCount) {
    hexBytes(os, pData, ullCount * 8);
}
void zolDumpHex(const unsigned short* pData, uint64_t ullCount) { hexBytes(std::cout, pData, ullCount * 2); }
void zolDumpHex(const unsigned int* pData, uint64_t ullCount) { hexBytes(std::cout, pData, ullCount * 4); }
void zolDumpHex(const uint64_t* pData, uint64_t ullCount) { hexBytes(std::cout, pData, ullCount * 8); }
// Only one overload of a name can have C linkage, so the byte version alone is callable from C;
// the others need C++ name mangling.
extern "C" void zolDumpHex(const unsigned char* pData, uint64_t ullLength) {
    hexBytes(std::cout, pData, ullLength);
}

// The binary family follows the hex one: the same element scaling and memory order, but 8 bytes a
// line.
void zolDumpBin(std::ostream& os, const unsigned char* pData, uint64_t ullLength) {
    binBytes(os, pData, ullLength);
}
void zolDumpBin(std::ostream& os, const unsigned short* pData, uint64_t ullCount) {
    binBytes(os, pData, ullCount * 2);
}
void zolDumpBin(std::ostream& os, const unsigned int* pData, uint64_t ullCount) {
    binBytes(os, pData, ullCount * 4);
}
void zolDumpBin(std::ostream& os, const uint64_t* pData, uint64_t ullCount) {
    binBytes(os, pData, ullCount * 8);
}
void zolDumpBin(const unsigned short* pData, uint64_t ullCount) { binBytes(std::cout, pData, ullCount * 2); }
void zolDumpBin(const unsigned int* pData, uint64_t ullCount) { binBytes(std::cout, pData, ullCount * 4); }
void zolDumpBin(const uint64_t* pData, uint64_t ullCount) { binBytes(std::cout, pData, ullCount * 8); }
extern "C" void zolDumpBin(const unsigned char* pData, uint64_t ullLength) {
    binBytes(std::cout, pData, ullLength);
}

// zolDump without a suffix is the hexadecimal form and gives the same output as zolDumpHex.
void zolDump(std::ostream& os, const unsigned char* pData, uint64_t ullLength) {
    hexBytes(os, pData, ullLength);
}
void zolDump(std::ostream& os, const unsigned short* pData, uint64_t ullCount) {
    hexBytes(os, pData, ullCount * 2);
}
void zolDump(std::ostream& os, const unsigned int* pData, uint64_t ullCount) {
    hexBytes(os, pData, ullCount * 4);
}
void zolDump(std::ostream& os, const uint64_t* pData, uint64_t ullCount) {
    hexBytes(os, pData, ullCount * 8);
}
void zolDump(const unsigned short* pData, uint64_t ullCount) { hexBytes(std::cout, pData, ullCount * 2); }
void zolDump(const unsigned int* pData, uint64_t ullCount) { hexBytes(std::cout, pData, ullCount * 4); }
void zolDump(const uint64_t* pData, uint64_t ullCount) { hexBytes(std::cout, pData, ullCount * 8); }
// Like its suffixed counterparts, the C entry point takes a byte count and prints to std::cout.
extern "C" void zolDump(const unsigned char* pData, uint64_t ullLength) {
    hexBytes(std::cout, pData, ullLength);
}
