/* The built-in readers of date and number attribute texts, and the date
 * coding the whole library shares.
 *
 * Both readers have the form of the caller's callbacks (DuvPfuDateCallback,
 * DuvPfuNumberCallback): they read one value from the front of the text
 * and say how many units they consumed; false is a syntax error, true
 * without the valid flag a text that holds no value (blank, or a date out
 * of range). Language, territory and user data are not used. Numbers are
 * read digit by digit in double arithmetic, whatever the process locale.
 *
 * Dates: three numbers with one separator ('-', '.' or '/') repeated
 * between them; blanks and control units may stand around the first two
 * numbers and the separators, one ends the date. The digit counts and the
 * separator give the order:
 *
 *     first  third  separator  order
 *     3-4    1-2    any        year month day
 *     3-4    3-4    any        syntax error
 *     1-2    3-4    '/'        month day year
 *     1-2    3-4    '-' '.'    day month year
 *     1-2    1-2    '.'        day month year
 *     1-2    1-2    '/'        month day year
 *     1-2    1-2    '-'        year month day
 *
 * Valid are years 1..16382, months 1..12 and days 1..31; a two-digit
 * year stays as written.
 *
 * Numbers: leading units other than digits, '-' and '.' are skipped; one
 * blank inside the integer digits is a group separator, two end the
 * number. */
#ifndef DUV_ATTRIBUTE_PARSE_H
#define DUV_ATTRIBUTE_PARSE_H

#include <stdint.h>

#include "duvapi.h"

DuvTyFlag duvParseDateAttribute(const DuvTyUTF16Unit* pText, uint64_t ullLength, int32_t lLanguage,
                                int32_t lTerritory, void* pvUserData, uint16_t* pusDay, uint16_t* pusMonth,
                                uint16_t* pusYear, DuvTyFlag* pfValid, uint64_t* pullParsedLength);

DuvTyFlag duvParseNumberAttribute(const DuvTyUTF16Unit* pText, uint64_t ullLength, int32_t lLanguage,
                                  int32_t lTerritory, void* pvUserData, double* pdValue, DuvTyFlag* pfValid,
                                  uint64_t* pullParsedLength);

/* day + month * 100 + year * 10000, computed in integers. */
double duvCodeDate(uint16_t usDay, uint16_t usMonth, uint16_t usYear);

#endif
