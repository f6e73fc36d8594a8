/* Persistent bit array.
 *
 * Stream format (no header, nothing between or after the fields):
 *   offset 0, 8 bytes      bit count n, little-endian
 *   offset 8, n / 8 + 1    the storage bytes as they are
 * The storage always has n / 8 + 1 bytes; the library sets no bit order. */
#ifndef ZOL_BITARRAY_H
#define ZOL_BITARRAY_H

#include <stddef.h>
#include <stdint.h>

#include <iosfwd>

#include "zol_export.h"

/* Objects that write themselves to a stream and read themselves back. */
class ZOL_EXPORT ZolClPersistencyABase {
public:
    virtual ~ZolClPersistencyABase();
    virtual void write(std::ostream& out) const = 0;
    virtual void read(std::istream& in) = 0;
};

class ZOL_EXPORT ZolClBitArray : public ZolClPersistencyABase {
public:
    /* All bits clear. Storage comes from the memory manager. */
    explicit ZolClBitArray(uint64_t ullBitCount);
    ZolClBitArray(const ZolClBitArray& other);
    ZolClBitArray& operator=(const ZolClBitArray& other);
    ~ZolClBitArray() override;

    /* Equal bit counts and equal storage. */
    bool operator==(const ZolClBitArray& other) const;
    bool operator!=(const ZolClBitArray& other) const { return !(*this == other); }

    /* Unformatted; stream errors are the stream's. */
    void write(std::ostream& out) const override;
    /* Replaces count and storage only when the stream holds the whole array;
     * on a short read the stream fails and the array keeps its old state. */
    void read(std::istream& in) override;

    uint64_t getBitCount() const { return m_ullBitCount; }
    size_t getStorageSize() const { return storageSize(m_ullBitCount); }
    unsigned char* getStorage() { return m_pbStorage; }
    const unsigned char* getStorage() const { return m_pbStorage; }

private:
    static size_t storageSize(uint64_t ullBitCount) { return static_cast<size_t>(ullBitCount / 8 + 1); }

    uint64_t m_ullBitCount;
    unsigned char* m_pbStorage;
};

#endif
