#define DUV_SOURCE "duv_tl/duv_attribute_parse"

#include "duv_attribute_parse.h"

namespace {

bool isDigit(DuvTyUTF16Unit u) { return u >= u'0' && u <= u'9'; }
bool isSeparator(DuvTyUTF16Unit u) { return u == u'-' || u == u'.' || u == u'/'; }

struct DateNumber {
    uint32_t ulValue = 0;
    uint32_t ulDigits = 0;
    bool add(DuvTyUTF16Unit u, uint32_t ulMaximum) {
        if (ulDigits == ulMaximum) return false;
        ulValue = ulValue * 10 + static_cast<uint32_t>(u - u'0');
        ++ulDigits;
        return true;
    }
};

}  // namespace

DuvTyFlag duvParseDateAttribute(const DuvTyUTF16Unit* pText, uint64_t ullLength, int32_t, int32_t, void*,
                                uint16_t* pusDay, uint16_t* pusMonth, uint16_t* pusYear, DuvTyFlag* pfValid,
                                uint64_t* pullParsedLength) {
    *pfValid = 0;
    enum { BEFORE_FIRST, FIRST, SECOND, BEFORE_THIRD, THIRD } enState = BEFORE_FIRST;
    DateNumber aNumbers[3];
    DuvTyUTF16Unit uSeparator = 0;
    uint64_t i = 0;
    bool fEnded = false;
    for (; i < ullLength && !fEnded; ++i) {
        const DuvTyUTF16Unit u = pText[i];
        const bool fBlank = u <= 32;
        switch (enState) {
            case BEFORE_FIRST:
                if (isDigit(u)) {
                    aNumbers[0].add(u, 4);
                    enState = FIRST;
                } else if (!fBlank) {
                    return 0;
                }
                break;
            case FIRST:
                if (isDigit(u)) {
                    if (!aNumbers[0].add(u, 4)) return 0;
                } else if (isSeparator(u)) {
                    uSeparator = u;
                    enState = SECOND;
                } else if (!fBlank) {
                    return 0;
                }
                break;
            case SECOND:
                if (isDigit(u)) {
                    if (!aNumbers[1].add(u, 2)) return 0;
                } else if (u == uSeparator && aNumbers[1].ulDigits > 0) {
                    enState = BEFORE_THIRD;
                } else if (!fBlank) {
                    return 0;
                }
                break;
            case BEFORE_THIRD:
                if (isDigit(u)) {
                    aNumbers[2].add(u, 4);
                    enState = THIRD;
                } else if (!fBlank) {
                    return 0;
                }
                break;
            case THIRD:
                if (isDigit(u)) {
                    if (!aNumbers[2].add(u, 4)) return 0;
                } else if (fBlank) {
                    fEnded = true;
                } else {
                    return 0;
                }
                break;
        }
    }
    *pullParsedLength = i;
    if (enState != THIRD) return enState == BEFORE_FIRST ? 1 : 0;

    const uint32_t ulFirst = aNumbers[0].ulDigits, ulThird = aNumbers[2].ulDigits;
    uint32_t ulYear, ulMonth, ulDay;
    const uint32_t a = aNumbers[0].ulValue, b = aNumbers[1].ulValue, c = aNumbers[2].ulValue;
    if (ulFirst >= 3) {
        if (ulThird >= 3) return 0;
        ulYear = a, ulMonth = b, ulDay = c;
    } else if (ulThird >= 3) {
        if (uSeparator == u'/')
            ulMonth = a, ulDay = b, ulYear = c;
        else
            ulDay = a, ulMonth = b, ulYear = c;
    } else if (uSeparator == u'.') {
        ulDay = a, ulMonth = b, ulYear = c;
    } else if (uSeparator == u'/') {
        ulMonth = a, ulDay = b, ulYear = c;
    } else {
        ulYear = a, ulMonth = b, ulDay = c;
    }
    *pusDay = static_cast<uint16_t>(ulDay);
    *pusMonth = static_cast<uint16_t>(ulMonth);
    *pusYear = static_cast<uint16_t>(ulYear);
    *pfValid = ulYear >= 1 && ulYear <= 16382 && ulMonth >= 1 && ulMonth <= 12 && ulDay >= 1 && ulDay <= 31;
    return 1;
}

DuvTyFlag duvParseNumberAttribute(const DuvTyUTF16Unit* pText, uint64_t ullLength, int32_t, int32_t, void*,
                                  double* pdValue, DuvTyFlag* pfValid, uint64_t* pullParsedLength) {
    *pdValue = 0;
    *pfValid = 0;
    *pullParsedLength = 0;
    enum { START, INTEGER, FRACTION, GROUP_BLANK } enState = START;
    bool fMinus = false, fBlankOnly = true;
    double dValue = 0, dDivisor = 1.0;
    uint64_t i = 0;
    for (; i < ullLength; ++i) {
        const DuvTyUTF16Unit u = pText[i];
        if (isDigit(u)) {
            if (enState == START || enState == GROUP_BLANK) enState = INTEGER;
            dValue = dValue * 10 + static_cast<double>(u - u'0');
            if (enState == FRACTION) dDivisor *= 10;
            *pfValid = 1;
            continue;
        }
        if (enState == START) {
            if (u == u'-') {
                fMinus = true;
                enState = INTEGER;
            } else if (u == u'.') {
                enState = FRACTION;
            } else if (u > 32) {
                fBlankOnly = false;
            }
            continue;
        }
        if (enState == INTEGER && u == u'.') {
            enState = FRACTION;
            continue;
        }
        if (enState == INTEGER && u == u' ') {
            enState = GROUP_BLANK;
            continue;
        }
        break;
    }
    *pullParsedLength = i;
    if (*pfValid) {
        if (fMinus) dValue = -dValue;
        if (enState == FRACTION) dValue /= dDivisor;
        *pdValue = dValue;
        return 1;
    }
    return enState == START && fBlankOnly ? 1 : 0;
}

double duvCodeDate(uint16_t usDay, uint16_t usMonth, uint16_t usYear) {
    const uint64_t ullCode = uint64_t(usDay) + uint64_t(usMonth) * 100 + uint64_t(usYear) * 10000;
    return static_cast<double>(ullCode);
}
