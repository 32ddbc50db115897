/*
 * Keeps a set of strings in one growing buffer, found through an open-addressing hash table. Each
 * text is stored once behind its four-byte length, and a slot holds its hash and its place, the
 * offset plus one, so that 0 can mean an empty slot. A collision moves on to the next slot,
 * wrapping round at the end.
 */
#include "base/text_set.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

namespace brontavel {

std::string_view TextSet::textAt(uint64_t place) const {
    uint32_t length;
    std::memcpy(&length, texts_.data() + place - 1, sizeof length);
    return std::string_view(texts_).substr(place - 1 + sizeof length, length);
}

void TextSet::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    // Works as a remainder because the slot count is a power of two: 1024, then doubled.
    size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.place == 0) continue;
        size_t i = s.hash & mask;
        while (slots_[i].place != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

size_t TextSet::find(std::string_view text, uint64_t hash) const {
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].place != 0 && !(slots_[i].hash == hash && textAt(slots_[i].place) == text)) i = (i + 1) & mask;
    return i;
}

bool TextSet::contains(std::string_view text) const {
    // Before the first insert there may be no slots for find to read.
    if (count_ == 0) return false;
    return slots_[find(text, std::hash<std::string_view>{}(text))].place != 0;
}

void TextSet::clear() {
    constexpr size_t kept = 1024;
    texts_.clear();
    if (texts_.capacity() > kept * 64) texts_.shrink_to_fit();
    slots_.assign(std::min(slots_.size(), kept), Slot{});
    slots_.shrink_to_fit();
    count_ = 0;
}

bool TextSet::insert(std::string_view text) {
    // Comes before find, since growing moves the slots: with 1024 of them, the 513th text doubles
    // the table.
    if ((count_ + 1) * 2 > slots_.size()) grow();  // at most half full, so probes stay short
    uint64_t hash = std::hash<std::string_view>{}(text);
    size_t i = find(text, hash);
    if (slots_[i].place != 0) return false;
    auto length = static_cast<uint32_t>(text.size());
    slots_[i] = {hash, texts_.size() + 1};
    texts_.append(reinterpret_cast<const char*>(&length), sizeof length);
    texts_.append(text);
    ++count_;
    return true;
}

}  // namespace brontavel
