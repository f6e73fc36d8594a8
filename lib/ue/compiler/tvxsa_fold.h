/* Repeated operands of a condition text folded before the engine sees it.
 *
 * The engine evaluates every operand it is given, so a term ORed or ANDed
 * with itself a hundred times costs it a hundred terms (and more, since each
 * of them stands in every document the term stands in). OR and AND are
 * idempotent, so a level of the text whose operands are all joined by one
 * and the same of them keeps each operand once, at its first place:
 *
 *   "a" +  "b" +  "a"                 ->  "a" +  "b"
 *    ( "a" *  "a" )  +   ( "a" )      ->   ( "a" )
 *
 * Operands are compared as written, options included, after their own
 * levels are folded, so "a"$5 and "a"$6 stay apart. A level that mixes
 * operators, or holds a NOT, a proximity, accumulate or minus operator, is
 * left as written (its nested levels are still folded), and so is a text
 * holding anything the fold does not read as an element (a trailing
 * operator before a free-text part, for example). */
#ifndef LIB_UE_TVXSA_FOLD_H
#define LIB_UE_TVXSA_FOLD_H

#include <stddef.h>

/* Folds the text in place; returns its new length (never more than length).
 * The text keeps its NUL. */
size_t tvxsaFoldRepeatedOperands(char* text, size_t length);

#endif
