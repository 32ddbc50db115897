#pragma once
// Which runtime log records were printed, so that none is printed twice whatever the service does:
// the first fetch and the stream overlap by a minute, and a service may send a record again in a
// later event or start over after a reconnect. The ids of the recent records are kept as 64-bit
// hashes in two generations of fixed tables, so memory stays flat however long the log runs.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brontavel {

class SeenRecords {
public:
    // A record is recognised for at least this many records after it (and at most twice as many).
    static constexpr size_t recentRecords = size_t{1} << 18;

    // True the first time id comes among the recent records: the record is to be printed.
    bool firstTime(std::string_view id);

private:
    // Open addressing over hashes, at most two thirds full; 0 marks an empty slot.
    class HashTable {
    public:
        bool contains(uint64_t hash) const;
        void insert(uint64_t hash);
        void clear();
        size_t size() const { return count_; }

    private:
        size_t slotOf(uint64_t hash) const;
        std::vector<uint64_t> slots_;
        size_t count_ = 0;
    };

    HashTable current_, previous_;
};

}  // namespace brontavel
