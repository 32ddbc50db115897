#include "base/text_set.hpp"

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
    size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.place == 0) continue;
        size_t i = s.hash & mask;
        while (slots_[i].place != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

bool TextSet::insert(std::string_view text) {
    if ((count_ + 1) * 2 > slots_.size()) grow();  // at most half full, so probes stay short
    uint64_t hash = std::hash<std::string_view>{}(text);
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (; slots_[i].place != 0; i = (i + 1) & mask)
        if (slots_[i].hash == hash && textAt(slots_[i].place) == text) return false;
    auto length = static_cast<uint32_t>(text.size());
    slots_[i] = {hash, texts_.size() + 1};
    texts_.append(reinterpret_cast<const char*>(&length), sizeof length);
    texts_.append(text);
    ++count_;
    return true;
}

}  // namespace brontavel
