/* The forms a value from outside must have before the support tool puts it
 * into SQL or into a command's arguments.
 *
 * - A database alias: 1 to 8 characters, each a letter, a digit, "_", "@",
 *   "#" or "$".
 * - A table name: `[schema.]name`, each part an ordinary identifier (a
 *   letter, then letters, digits and "_"; taken in upper case) or a
 *   delimited one ("..." with "" for a quote inside, not empty); at most
 *   128 characters a part; nothing before, between or behind.
 * - An index schema or name in a command of the command language: as it is
 *   when ordinary (an upper-case letter, then upper-case letters, digits and
 *   "_"), else in quotes; a name holding a quote, "(", ")", ",", ".", a tab
 *   or a line end cannot be carried at all. */
#ifndef SUPNAMES_H
#define SUPNAMES_H

#include <string>

bool supportIsDatabaseAlias(const std::string& name);

struct SupportTableName {
    std::string schema; /* empty without a schema part */
    std::string name;
};

/* False for a text of another form. */
bool supportParseTableName(const std::string& text, SupportTableName& table);

/* SELECT * FROM "S"."T" FETCH FIRST 1 ROWS ONLY, both parts delimited. */
std::string supportFirstRowQuery(const SupportTableName& table);

/* "S.N" as one argument of a command, or false when the command language
 * cannot carry one of the two. */
bool supportIndexArgument(const std::string& schema, const std::string& name, std::string& argument);

#endif
