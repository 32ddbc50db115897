/*
 * Tells new record ids from repeated ones by looking their hashes up in two tables, filling the
 * current one until it becomes the previous one.
 */
#include "commands/seen_records.hpp"

#include <algorithm>
#include <functional>

namespace brontavel {

size_t SeenRecords::HashTable::slotOf(uint64_t hash) const {
    size_t i = static_cast<size_t>(hash % slots_.size());
    // Probing wraps round at the end and must meet an empty slot to stop, so the table may never
    // fill up.
    while (slots_[i] != 0 && slots_[i] != hash)
        if (++i == slots_.size()) i = 0;
    return i;
}

bool SeenRecords::HashTable::contains(uint64_t hash) const { return !slots_.empty() && slots_[slotOf(hash)] == hash; }

void SeenRecords::HashTable::insert(uint64_t hash) {
    // Made on first use: a log that is not followed never needs it.
    if (slots_.empty()) slots_.assign(recentRecords + recentRecords / 2, 0);  // at most two thirds full
    uint64_t& slot = slots_[slotOf(hash)];
    if (slot == 0) ++count_;
    slot = hash;
}

void SeenRecords::HashTable::clear() {
    std::fill(slots_.begin(), slots_.end(), 0);
    count_ = 0;
}

bool SeenRecords::firstTime(std::string_view id) {
    uint64_t hash = std::hash<std::string_view>{}(id);
    // A zero hash would look like an empty slot, so it is stored as 1.
    if (hash == 0) hash = 1;
    if (current_.contains(hash) || previous_.contains(hash)) return false;
    if (current_.size() == recentRecords) {
        // The swap puts the oldest generation in current_, where clear forgets it.
        std::swap(current_, previous_);
        current_.clear();
    }
    current_.insert(hash);
    return true;
}

}  // namespace brontavel
