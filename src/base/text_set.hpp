#pragma once
// A set of texts, kept compact: the texts live one after another in one buffer
// and an open-addressing table holds their hashes and places. Far smaller and faster than a
// node-based set when it holds millions of short texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brontavel {

class TextSet {
public:
    // Adds text; false when it was there already.
    bool insert(std::string_view text);
    bool contains(std::string_view text) const;
    // Empties the set; a small table is kept for reuse, a big one is given back.
    void clear();
    size_t size() const { return count_; }

private:
    struct Slot {
        uint64_t hash = 0;
        uint64_t place = 0;  // 1 + where the text starts in texts_; 0 for an empty slot
    };
    std::string_view textAt(uint64_t place) const;
    // The slot holding text, or the empty slot where it would go.
    size_t find(std::string_view text, uint64_t hash) const;
    void grow();

    std::string texts_;  // each text as a 4-byte length and its bytes
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace brontavel
