// Persistent bit array. Reading trusts nothing in the stream: the storage is
// gathered in bounded steps, so a forged count costs no more memory than the
// stream really holds, and the array changes only once all of it arrived.
#include "zol_bitarray.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "zol_memmgr.h"

ZolClPersistencyABase::~ZolClPersistencyABase() = default;

// The storage is cleared because a fresh array must start with no bit set, and because operator==
// compares the raw bytes.
ZolClBitArray::ZolClBitArray(uint64_t ullBitCount)
    : m_ullBitCount(ullBitCount),
      m_pbStorage(static_cast<unsigned char*>(ZolClMemoryManager::allocate(storageSize(ullBitCount)))) {
    std::memset(m_pbStorage, 0, storageSize(ullBitCount));
}

ZolClBitArray::ZolClBitArray(const ZolClBitArray& other)
    : m_ullBitCount(other.m_ullBitCount),
      m_pbStorage(static_cast<unsigned char*>(ZolClMemoryManager::allocate(other.getStorageSize()))) {
    std::memcpy(m_pbStorage, other.m_pbStorage, other.getStorageSize());
}

// The copy is finished before the old storage is freed, so an allocation that throws leaves this
// array as it was.
ZolClBitArray& ZolClBitArray::operator=(const ZolClBitArray& other) {
    if (this == &other) return *this;
    auto* fresh = static_cast<unsigned char*>(ZolClMemoryManager::allocate(other.getStorageSize()));
    std::memcpy(fresh, other.m_pbStorage, other.getStorageSize());
    ZolClMemoryManager::free(m_pbStorage);
    m_pbStorage = fresh;
    m_ullBitCount = other.m_ullBitCount;
    return *this;
}

ZolClBitArray::~ZolClBitArray() { ZolClMemoryManager::free(m_pbStorage); }

// Equal counts give equal storage sizes, so memcmp stays inside both buffers. Whole bytes are
// compared, including the bits of the last byte that lie past the count.
bool ZolClBitArray::operator==(const ZolClBitArray& other) const {
    return m_ullBitCount == other.m_ullBitCount &&
           std::memcmp(m_pbStorage, other.m_pbStorage, getStorageSize()) == 0;
}

void ZolClBitArray::write(std::ostream& out) const {
    unsigned char count[8];
    // The count goes out lowest byte first whatever the host order, and read() rebuilds it the
    // same way: 300 (0x12C) is written as 2C 01 and six zero bytes.
    for (int i = 0; i < 8; ++i) count[i] = static_cast<unsigned char>(m_ullBitCount >> (8 * i));
    out.write(reinterpret_cast<const char*>(count), sizeof count);
    out.write(reinterpret_cast<const char*>(m_pbStorage), static_cast<std::streamsize>(getStorageSize()));
}

void ZolClBitArray::read(std::istream& in) {
    unsigned char count[8];
    in.read(reinterpret_cast<char*>(count), sizeof count);
    if (in.gcount() != static_cast<std::streamsize>(sizeof count)) return;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(count[i]) << (8 * i);
    // This must agree with storageSize(), because the final copy writes this many bytes into a
    // buffer that is kept when the sizes match. 16 bits need 16 / 8 + 1 = 3 bytes.
    const uint64_t need = bits / 8 + 1;

    std::vector<unsigned char> data;
    constexpr uint64_t kStep = 1u << 20;
    while (data.size() < need) {
        size_t have = data.size();
        // At most 1 MiB is added per round, so a count that needs 2.5 MiB is read as 1, 1 and 0.5
        // MiB.
        size_t more = static_cast<size_t>(need - have < kStep ? need - have : kStep);
        data.resize(have + more);
        in.read(reinterpret_cast<char*>(data.data() + have), static_cast<std::streamsize>(more));
        if (in.gcount() != static_cast<std::streamsize>(more))
            return;  // short: stream failed, keep old state
    }

    // Storage of the right size is reused. Otherwise the new block is obtained before the old one
    // goes, and the count is set last to match the bytes.
    if (storageSize(bits) != getStorageSize()) {
        auto* fresh = static_cast<unsigned char*>(ZolClMemoryManager::allocate(data.size()));
        ZolClMemoryManager::free(m_pbStorage);
        m_pbStorage = fresh;
    }
    std::memcpy(m_pbStorage, data.data(), data.size());
    m_ullBitCount = bits;
}
