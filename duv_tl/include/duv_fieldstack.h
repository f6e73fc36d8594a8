/* The stack of open document fields: the text-layer document of an
 * update, the highlighter's text collector and the XML offset mapper each
 * embed one. At most 512 entries; the top is the innermost open field.
 *
 * An entry is nested when closing it records no field range: it is
 * excluded, or an entry below it has the same field number and is not
 * excluded (the outer range covers it). Users pop entries themselves:
 * they read the top and lower the count. */
#ifndef DUV_FIELDSTACK_H
#define DUV_FIELDSTACK_H

#include <stdint.h>

#include "duvapi.h"

class DuvClFieldStack {
public:
    enum : uint16_t { CAPACITY = 512 };

    struct Entry {
        uint32_t ulStartPosition;
        DuvTyFieldNumber usFieldNumber;
        uint8_t fExclude;
        uint8_t fNested;
    };
    static_assert(sizeof(Entry) == 8, "field stack entry of 8 bytes");

    DuvClFieldStack() : iv_usCount(0) {}

    /* Reason 39 with the stack unchanged when 512 entries are open. */
    void push(uint32_t ulStartPosition, DuvTyFieldNumber usFieldNumber, uint8_t fExclude);
    void reset() { iv_usCount = 0; }

    uint16_t getCount() const { return iv_usCount; }
    bool isEmpty() const { return iv_usCount == 0; }
    const Entry& top() const { return iv_astEntries[iv_usCount - 1]; }
    const Entry& at(uint16_t usIndex) const { return iv_astEntries[usIndex]; }
    /* Removes the top entry and answers it. */
    Entry pop() { return iv_astEntries[--iv_usCount]; }

private:
    Entry iv_astEntries[CAPACITY];
    uint16_t iv_usCount;
};

#endif
