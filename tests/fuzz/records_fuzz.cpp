// Every record decodes from any answer without a fault, and a list decoded in batches of items
// matches the list decoded from the whole parse tree.
#include <vector>

#include "api/decode.hpp"
#include "api/records.hpp"
#include "fuzz.hpp"

namespace {

using namespace brontavel;

// The result is dropped because an error is a valid answer to arbitrary input; only a crash or a
// sanitizer report counts.
template <class T>
void decode(std::string_view text) {
    T out;
    (void)decodeAnswer(text, out);
}

// Order counts too: the same items in another sequence are a difference.
bool same(const std::vector<envVar>& a, const std::vector<envVar>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Key != b[i].Key || a[i].Value != b[i].Value || a[i].Production != b[i].Production ||
            a[i].Preview != b[i].Preview)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = asText(data, size);
    decode<deployment>(text);
    decode<project>(text);
    decode<user>(text);
    decode<runtimeInfo>(text);
    decode<uploadResp>(text);
    decode<std::vector<deployment>>(text);
    decode<std::vector<project>>(text);
    decode<std::vector<runtimeLog>>(text);
    decode<std::vector<logLine>>(text);

    std::vector<envVar> batched, whole;
    auto viaBatches = decodeJson(text, batched);
    Outcome viaTree;
    // Text that doesn't parse fails this route with the parser's own error, so the batched route
    // must refuse it with the same words.
    if (auto value = parseJson(text); value) viaTree = decodeRecord(*value, whole);
    else viaTree = fail(value.error());
    if (viaBatches.has_value() != viaTree.has_value()) broken("batched and whole decoding disagree on success");
    // Lists are compared only on success, so items batched before an error don't matter.
    if (viaBatches && !same(batched, whole)) broken("batched and whole decoding give different lists");
    // viaTree holds an error here, because broken doesn't return and the first check has ruled out
    // a disagreement.
    if (!viaBatches && viaBatches.error().text != viaTree.error().text)
        broken("batched and whole decoding fail differently");
    return 0;
}
