/* The builders of the engine's condition text: the streams they write into,
 * terms with their options, operators and negation, masks and ESCAPE,
 * section parts, attribute ranges, weights, match levels and limits.
 *
 * The condition text is UTF-8. A term is its normalized text in double
 * quotes followed by its options, each only when set, in this order:
 *   %STEM or %<match level>   @F<field>   #C   <<multi mask><single mask>>
 *   $<weight>   $[F<field>=<weight>]
 * Operators are four bytes (" +  ", " *  ", " *F ", " -F ", " -  ", " !  ",
 * " *0 ", " *1 "), parentheses three (" ( ", " ) "). An attribute range is
 * `N<number>=(<lower>,<upper>)` between grave accents, each bound printed as
 * "%15.14e" prints it in the C locale.
 *
 * Streams: the main text (`condition`), one section part per section of an
 * open SECTIONS clause (`sectionQuery`, joined into the main text at the end
 * of the clause) and the free-text part. A target stream is every section
 * part while `inSections` is 1, else the main text. Streams grow by doubling
 * into new blocks of the compile's allocation list (the old block stays
 * there until the compile ends); lengths and capacities are size_t, so only
 * an allocation failure stops growth. Every append leaves a NUL after the
 * used bytes.
 *
 * Every builder takes the compile state last and returns 0, or 1 after
 * writing a product error into the compile's error object. */
#ifndef LIB_UE_TVXSA_BUILD_H
#define LIB_UE_TVXSA_BUILD_H

#include <stddef.h>
#include <stdint.h>

#include "tvxsa_state.h"

/* One stream: its buffer, used length and capacity, where they live. */
struct TvxsaStream {
    char** text;
    size_t* length;
    size_t* capacity;
};

inline TvxsaStream tvxsaMainStream(_TVXTLSData* state) {
    return {&state->condition, &state->conditionLength, &state->conditionCapacity};
}
inline TvxsaStream tvxsaPartStream(sectionQuery* part) {
    return {&part->text, &part->length, &part->capacity};
}

/* ---- Streams and their writers ------------------------------------------- */

/* A buffer of twice the capacity plus one byte with the used bytes copied,
 * recorded; the capacity doubles. Error 105/2 leaves the stream as it was. */
uint32_t doubleSize(char** buffer, size_t used, size_t* capacity, _TVXTLSData* state);
/* Grows the stream until its used length plus bytes is below its capacity. */
uint32_t tvxsaReserve(const TvxsaStream& stream, size_t bytes, _TVXTLSData* state);
/* Appends the bytes (and a NUL that is not counted). */
uint32_t tvxsaAppend(const TvxsaStream& stream, const char* bytes, size_t length, _TVXTLSData* state);

/* A double quote, the bytes, a double quote. */
uint32_t writePhraseAndDoubleQuotes(const char* bytes, size_t length, const TvxsaStream& stream,
                                    _TVXTLSData* state);
/* The option in UTF-8 when it holds more than its first character. */
uint32_t writePrecision(const char16_t* option, const TvxsaStream& stream, _TVXTLSData* state);
uint32_t writeWeight(const char16_t* option, const TvxsaStream& stream, _TVXTLSData* state);
/* "#" and the character when it is not 0. */
uint32_t writeCaseSensitive(char form, const TvxsaStream& stream, _TVXTLSData* state);
/* "<", the low bytes of the multi- and the single-character mask, ">". */
uint32_t writeMaskInformation(const _MSK* mask, const TvxsaStream& stream, _TVXTLSData* state);
/* "@F" and the section's field number. */
uint32_t writeFieldNumbers(const _VARIABLE_LIST* section, const TvxsaStream& stream, _TVXTLSData* state);
/* "$[F<field>=<weight>]" when the section has a weight. */
uint32_t writeSectionWeight(const _VARIABLE_LIST* section, const TvxsaStream& stream, _TVXTLSData* state);

/* The UTF-16 text converted with `toUtf8`; the result is the converter's
 * area (valid until its next conversion), null after a failure: the
 * converter's error copied, or error 103/5 under the function id when the
 * compile has no converter. */
const char* tvxsaUtf8(const char16_t* text, size_t length, size_t* bytes, uint64_t functionId,
                      _TVXTLSData* state);

/* The UTF-16 number text read as a decimal integer (an overflowing value
 * reads as 2147483647, or -2147483648 below) or as a floating value (either
 * "," or "." as the decimal point, whatever the process locale; an
 * overflowing value reads as an infinity). A failed conversion to UTF-8 is
 * recorded as tvxsaUtf8 records it, sets *failed and yields 0. */
int32_t utoi(const char16_t* text, int* failed, uint64_t functionId, _TVXTLSData* state);
double utof(const char16_t* text, int* failed, uint64_t functionId, _TVXTLSData* state);
/* The first of the first n units equal to the unit, or null. */
const char16_t* utf16_memchr(const char16_t* text, char16_t unit, size_t n);
/* The value as "%15.14e" prints it in the C locale, NUL-terminated; the
 * buffer holds at least kTvxsaBoundChars bytes. Returns the length. */
constexpr size_t kTvxsaBoundChars = 32;
size_t tvxsaFormatBound(double value, char* buffer);

/* ---- Terms ---------------------------------------------------------------- */

/* One term with its options into one stream; section is the section of a
 * section part, null for the main text. */
uint32_t writePhraseToStream(const char16_t* phrase, size_t length, int masked, const TvxsaStream& stream,
                             const _VARIABLE_LIST* section, _TVXTLSData* state);
/* The term into every target stream. */
uint32_t chooseTargetStream(const char16_t* phrase, size_t length, int masked, int inSections,
                            _TVXTLSData* state);
/* The term with the pending options, which are reset whatever the result;
 * under a pending thesaurus expansion only the masked flag is kept. */
uint32_t HVKDS_writePhraseToTargetStream(const char16_t* phrase, size_t length, int masked, int inSections,
                                         _TVXTLSData* state);

/* ---- Operators ------------------------------------------------------------ */

/* " +  ", " *  ", " *F " or " -F " into every target stream. */
uint32_t HVKDS_writeBooleanOperator(const char* op, int inSections, _TVXTLSData* state);
/* " -  " in place of a just-written " *  ", else " !  ". */
uint32_t HVKDS_writeBooleanNot(int inSections, _TVXTLSData* state);
/* " ( " or " ) ". */
uint32_t HVKDS_writeParen(const char* paren, int inSections, _TVXTLSData* state);
/* " *0 " or " *1 ", remembered; "LAST_ADJACENT_OP" writes the remembered
 * one again. */
uint32_t HVKDS_writeAdjacent(const char* op, int inSections, _TVXTLSData* state);
/* The section parts into the main text, joined by " +  ", in parentheses
 * when more than one section name was read in the argument. */
uint32_t HVKDS_combineAndWriteSearchPrimary(sectionQuery* first, _TVXTLSData* state);
/* Closes the SECTIONS clause; its blocks stay recorded. */
uint32_t HVKDS_releaseQueryStructure(sectionQuery* first, _TVXTLSData* state);

/* ---- Masks and term options ---------------------------------------------- */

/* The mask-present flags of the phrase (and the full-width masks of the
 * database code page). */
uint32_t chkMasking(_MSK* mask, const char16_t* phrase, size_t length, _TVXTLSData* state);
/* Chooses an engine mask for the SQL mask (or its full-width form, 1 for
 * none) and puts it in place of the unescaped masks of the token. */
uint32_t setSingleOrAnyMask(_MSK* mask, char16_t* phrase, uint16_t* chosen, char16_t sqlMask,
                            char16_t wideMask, _TVXTLSData* state);
/* Removes the escape characters from the token. */
uint32_t removeEscapeCharFromPhrase(_MSK* mask, char16_t* phrase, _TVXTLSData* state);
/* Applies the phrase's ESCAPE clause to the token. */
uint32_t HVKDS_setMasking(_MSK* mask, _TVXTLSData* state);
/* Error 178 for a masked phrase without ESCAPE. */
uint32_t HVKDS_checkForMasking(const _MSK* mask, _TVXTLSData* state);
uint32_t HVKDS_setStemmedForm(const char16_t* form, _TVXTLSData* state);
uint32_t HVKDS_setPreciseForm(char form, _TVXTLSData* state);

/* ---- Sections, attributes, weights and limits ---------------------------- */

uint32_t HVKDS_mapSectionNameToNumber(_VARIABLE_LIST* list, const char* indexName, const char* indexDirectory,
                                      _TVXTLSData* state);
uint32_t HVKDS_mapAttributeNameToNumber(const char16_t* name, size_t length, const char* indexName,
                                        const char* indexDirectory, _TVXTLSData* state);
/* which: 0 the lower bound, 1 the upper. */
uint32_t HVKDS_checkAndSetAttributeValue(const char16_t* number, int which, _TVXTLSData* state);
uint32_t HVKDS_writeAttribute(int inSections, _TVXTLSData* state);
/* The range's text into the stream. */
uint32_t HVKDS_buildAttributeString(const TvxsaStream& stream, _TVXTLSData* state);
uint32_t HVKDS_checkAndSetWeight(const char16_t* number, _TVXTLSData* state);
uint32_t HVKDS_checkAndSetMatchlevel(const char16_t* number, _TVXTLSData* state);
uint32_t HVKDS_setResultLimit(const char16_t* number, _TVXTLSData* state);
uint32_t HVKDS_setExpansionLimit(const char16_t* number, _TVXTLSData* state);
/* 1 when the text cannot be read or is below 1 or 2147483647; no error. */
uint32_t checkResultLimit(const char16_t* number, _TVXTLSData* state);
uint32_t checkExpansionLimit(const char16_t* number, _TVXTLSData* state);

#endif
