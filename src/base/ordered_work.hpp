#pragma once
// Items worked on by threads, several at once, and taken back in the order they were given: the
// costly middle of a pipeline (compressing blocks, decoding events) runs on every core while its
// input and output stay in order. One thread gives items and one takes them back (the same one or
// two different ones).
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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
        auto slot = std::make_shared<Slot>(std::move(item), weight);
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            inOrder_.push_back(slot);
            waiting_.push_back(slot);
            weight_ += weight;
            // A worker is woken (or started) only when more items wait than awake workers will take
            // on their own: each wake-up costs the giver a system call.
            if (waiting_.size() > threads_.size() - idle_) {
                if (idle_ > 0) wake = true;
                else if (threads_.size() < maxThreads_) threads_.emplace_back([this] { run(); });
            }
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
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        itemDone_.notify_all();
    }

    // Items given and not yet taken back.
    size_t size() const {
        std::lock_guard lock(mutex_);
        return inOrder_.size();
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
            itemDone_.wait(lock, [&] { return (!inOrder_.empty() && inOrder_.front()->done) || (closed_ && inOrder_.empty()); });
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
    size_t weight_ = 0;  // of the items in inOrder_
    size_t idle_ = 0;    // threads waiting for an item
    bool closed_ = false;
    bool stopping_ = false;
};

}  // namespace brontavel
