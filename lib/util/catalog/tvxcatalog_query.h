// A catalog question as the object and authority checks ask it, in their
// common frame:
//
//   1. the input values: one TvxCLIVarchar per marker, of the width of the
//      catalog column it is compared with, set to the caller's text
//      unchanged; an error object that holds an error once they are made
//      (a value that could not be, or an error the caller brought along)
//      ends the question with 1 before any statement;
//   2. the statement, composed from its template, prepared as a row-fetch
//      select on the catalog's connection (1 when that fails);
//   3. the inputs bound in marker order, then the outputs in select-list
//      order, the statement executed and its first row fetched.
//
// The first failing step ends the question with its result, its error left
// in the error object as that step set it.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tvxcat.h"

namespace tvxcat {

// A caller's text bound to a marker, sized by a catalog column's width.
struct Input {
    TvxXDQCatalog::CatalogColumn width;
    const std::string& text;
};

class Question {
public:
    Question(TvxXDQCatalog& catalog, const char* text) : ivCatalog(catalog), ivText(text) {}

    // Steps 1 to 3: 0 and whether a row came.
    unsigned ask(std::initializer_list<Input> inputs, const std::vector<TvxCLIDataType*>& outputs,
                 bool& found, TvxError& error);
    // The next row into the outputs.
    unsigned next(bool& found, TvxError& error);

private:
    TvxXDQCatalog& ivCatalog;
    const char* ivText;
    std::vector<std::unique_ptr<TvxCLIVarchar>> ivInputs;
    std::unique_ptr<TvxCLISelectRowFetch> ivSelect;
};

// Binds the inputs as parameters 1, 2, ... and the outputs as columns 1,
// 2, ..., then executes.
unsigned bindAndExecute(TvxCLISelectRowFetch& select, const std::vector<const TvxCLIDataType*>& inputs,
                        const std::vector<TvxCLIDataType*>& outputs, TvxError& error);

// The bytes of a fetched character value; empty for NULL.
std::string textOf(const TvxCLIUchar& value);

}  // namespace tvxcat
