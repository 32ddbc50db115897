#pragma once
// Items worked on by threads, several at once, and taken back in the order they were given: the
// costly middle of a pipeline (compressing blocks, decoding events) runs on every core while its
// input and output stay in order. One thread gives items and one takes them back (the same one or
// two different ones). Small parts (a stream's events) can be gathered into items, so that the
// hand-overs between threads, each a lock and often a wake-up, are paid per item, not per part.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace brontavel {

template <class Item>
class OrderedWork {
public:
    using Work = std::function<void(Item&)>;

    // Each worker thread calls newWorker once and works every item it takes with what it got, so
    // per-thread state (a compressor, say) can live in that function. Work may touch nothing but its
    // item and that state. Threads start as items wait for them, at most `threads` (1 to 8).
    OrderedWork(unsigned threads, std::function<Work()> newWorker)
        : maxThreads_(std::clamp(threads, 1u, 8u)), newWorker_(std::move(newWorker)) {}

    // Waits for the items being worked on; those still waiting are dropped.
    ~OrderedWork() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            waiting_.clear();
        }
        workReady_.notify_all();
        for (auto& t : threads_) t.join();
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // Enough items in flight to keep every thread busy while the oldest is taken back.
    size_t busy() const { return 2 * maxThreads_; }

    // weight: what the item adds toward waitForRoom's limit (its size, say).
    void submit(Item item, size_t weight = 0) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            wake = enqueue(std::move(item), weight);
        }
        if (wake) workReady_.notify_one();
    }

    // Adds part to the item being gathered (Item is a container of parts). That item is given once it
    // weighs itemWeight, or at once when nothing else is in flight: a part never waits for others
    // while the threads behind have nothing to do, yet a fast giver hands over whole items.
    template <class Part>
    void gather(Part part, size_t weight, size_t itemWeight) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            if (!gathered_) gathered_.emplace();
            gathered_->push_back(std::move(part));
            gatheredWeight_ += weight;
            weight_ += weight;
            if (gatheredWeight_ >= itemWeight || inOrder_.empty()) wake = giveGathered();
        }
        if (wake) workReady_.notify_one();
    }

    // Waits until the items in flight weigh under maxWeight; when none are, there is room for any.
    void waitForRoom(size_t maxWeight) {
        std::unique_lock lock(mutex_);
        taken_.wait(lock, [&] { return inOrder_.empty() || weight_ < maxWeight; });
    }

    // No more items come: next() gives nothing once the last is taken back.
    void close() {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            wake = giveGathered();
            closed_ = true;
        }
        if (wake) workReady_.notify_one();
        itemDone_.notify_all();
    }

    // Items given and not yet taken back, the one being gathered included.
    size_t size() const {
        std::lock_guard lock(mutex_);
        return inOrder_.size() + (gathered_ ? 1 : 0);
    }

    // Whether there is an oldest item and it is done.
    bool oldestDone() const {
        std::lock_guard lock(mutex_);
        return !inOrder_.empty() && inOrder_.front()->done;
    }

    // The oldest item once it is done (waiting for it), or nothing when closed and all taken back.
    std::optional<Item> next() {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(mutex_);
            // With nothing else in flight, what is gathered goes now rather than after the giver's next part.
            if (inOrder_.empty() && giveGathered()) workReady_.notify_one();
            itemDone_.wait(
                lock, [&] { return (!inOrder_.empty() && inOrder_.front()->done) || (closed_ && inOrder_.empty()); });
            if (inOrder_.empty()) return std::nullopt;
            slot = inOrder_.front();
            inOrder_.pop_front();
            weight_ -= slot->weight;
        }
        taken_.notify_all();
        return std::move(slot->item);
    }

private:
    struct Slot {
        Slot(Item i, size_t w) : item(std::move(i)), weight(w) {}
        Item item;
        size_t weight;
        bool done = false;
    };

    // Queues an item for the workers; true when a sleeping worker should be woken. Under the lock.
    bool enqueue(Item item, size_t weight) {
        auto slot = std::make_shared<Slot>(std::move(item), weight);
        inOrder_.push_back(slot);
        waiting_.push_back(slot);
        weight_ += weight;
        // A worker is woken (or started) only when more items wait than awake workers will take on
        // their own: each wake-up costs the giver a system call.
        if (waiting_.size() <= threads_.size() - idle_) return false;
        if (idle_ > 0) return true;
        if (threads_.size() < maxThreads_) threads_.emplace_back([this] { run(); });
        return false;
    }

    // Queues the item being gathered, if any; as enqueue. Its weight is counted already.
    bool giveGathered() {
        if (!gathered_) return false;
        Item item = std::move(*gathered_);
        gathered_.reset();
        weight_ -= gatheredWeight_;
        return enqueue(std::move(item), std::exchange(gatheredWeight_, 0));
    }

    void run() {
        Work work = newWorker_();
        std::unique_lock lock(mutex_);
        while (true) {
            ++idle_;
            workReady_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            --idle_;
            if (waiting_.empty()) return;
            std::shared_ptr<Slot> slot = waiting_.front();
            waiting_.pop_front();
            lock.unlock();
            work(slot->item);
            lock.lock();
            slot->done = true;
            itemDone_.notify_all();
        }
    }

    const unsigned maxThreads_;
    std::function<Work()> newWorker_;
    mutable std::mutex mutex_;
    std::condition_variable workReady_, itemDone_, taken_;
    std::deque<std::shared_ptr<Slot>> inOrder_;  // given and not taken back
    std::deque<std::shared_ptr<Slot>> waiting_;  // not yet taken by a worker
    std::vector<std::thread> threads_;
    std::optional<Item> gathered_;  // parts not yet given as an item
    size_t gatheredWeight_ = 0;
    size_t weight_ = 0;  // of the items in inOrder_ and of gathered_
    size_t idle_ = 0;    // threads waiting for an item
    bool closed_ = false;
    bool stopping_ = false;
};

}  // namespace brontavel
