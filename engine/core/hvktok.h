/* The re-entrant token splitter: strtok with its cursor in the caller's hands. */
#ifndef HVKTOK_H
#define HVKTOK_H

/* The next token of text (null: go on where *cursor stands) up to one of
 * delims, which is overwritten with NUL; null when none is left. */
char* hvk_StrTok(char* text, const char* delims, char** cursor);

#endif
