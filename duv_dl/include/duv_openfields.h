/* The open fields of a highlighting pass: the text collector and the XML
 * offset mapper each keep one. The text layer's field stack lies above
 * this folder; highlighting needs only each field's number and exclude
 * flag, and keeps the same limit: at most 512 open fields, the 513th is
 * reason 39 with the stack unchanged. */
#ifndef DUV_OPENFIELDS_H
#define DUV_OPENFIELDS_H

#include <stdint.h>

#include "duvapi.h"

class DuvClOpenFields {
public:
    enum : uint16_t { CAPACITY = 512 };

    DuvClOpenFields() : iv_usDepth(0) {}

    void push(DuvTyFieldNumber usNumber, uint8_t fExclude);
    /* Nothing when no field is open. */
    void pop() {
        if (iv_usDepth > 0) --iv_usDepth;
    }
    void reset() { iv_usDepth = 0; }

    uint16_t getDepth() const { return iv_usDepth; }
    /* The innermost field's flag; 0 when none is open. */
    uint8_t isExcluded() const { return iv_usDepth > 0 ? iv_afExclude[iv_usDepth - 1] : 0; }

private:
    DuvTyFieldNumber iv_ausNumbers[CAPACITY];
    uint8_t iv_afExclude[CAPACITY];
    uint16_t iv_usDepth;
};

#endif
