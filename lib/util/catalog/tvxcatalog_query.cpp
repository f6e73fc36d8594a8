// The common frame of the catalog checks (tvxcatalog_query.h).
#include "tvxcatalog_query.h"

#include "tvxcatalog_compose.h"
#include "tvxcli_fail.h"

using tvxcli::holdsError;

unsigned tvxcat::bindAndExecute(TvxCLISelectRowFetch& select,
                                const std::vector<const TvxCLIDataType*>& inputs,
                                const std::vector<TvxCLIDataType*>& outputs, TvxError& error) {
    for (const TvxCLIDataType* input : inputs)
        if (const unsigned rc = input->bindInputParm(&select, error); rc != 0) return rc;
    for (TvxCLIDataType* output : outputs)
        if (const unsigned rc = output->bindOutputColumn(&select, error); rc != 0) return rc;
    return select.execute(error);
}

std::string tvxcat::textOf(const TvxCLIUchar& value) {
    if (value.isNull()) return {};
    return std::string(reinterpret_cast<const char*>(value.getValue()),
                       static_cast<size_t>(value.getLength()));
}

unsigned tvxcat::Question::ask(std::initializer_list<Input> inputs,
                               const std::vector<TvxCLIDataType*>& outputs, bool& found, TvxError& error) {
    found = false;
    if (holdsError(error)) return 1;
    std::vector<const TvxCLIDataType*> bound;
    for (const Input& input : inputs) {
        ivInputs.push_back(std::make_unique<TvxCLIVarchar>(ivCatalog.ivColumnLength[input.width], error));
        bound.push_back(ivInputs.back().get());
        if (holdsError(error)) return 1;
    }
    auto value = ivInputs.begin();
    for (const Input& input : inputs) {
        const unsigned rc =
            (*value++)->setValue(input.text.data(), static_cast<int>(input.text.size()), error);
        if (rc != 0) return rc;
    }
    ivSelect =
        std::make_unique<TvxCLISelectRowFetch>(ivCatalog.ivConnection, compose(ivCatalog, ivText), error);
    if (holdsError(error)) return 1;
    if (const unsigned rc = bindAndExecute(*ivSelect, bound, outputs, error); rc != 0) return rc;
    return next(found, error);
}

unsigned tvxcat::Question::next(bool& found, TvxError& error) {
    bool endOfData = true;
    const unsigned rc = ivSelect->fetch(&endOfData, error);
    found = rc == 0 && !endOfData;
    return rc;
}
