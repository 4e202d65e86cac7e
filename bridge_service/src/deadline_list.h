#pragma once

#include <chrono>

namespace bridge_service {

// Entries waiting for a deadline of one fixed length, in the order they expire. Each entry is
// armed as "now + length" on the monotonic clock, so appending keeps the list sorted: arming,
// disarming and finding the earliest deadline take constant time. Used by one thread.
class DeadlineList {
 public:
  using Clock = std::chrono::steady_clock;

  // Base of whatever waits for a deadline; in at most one list at a time.
  class Entry {
   public:
    Entry() = default;
    ~Entry() { Disarm(); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    void Disarm();
    bool IsArmed() const { return list_ != nullptr; }
    // Meaningful while armed.
    Clock::time_point deadline() const { return deadline_; }

   private:
    friend class DeadlineList;
    DeadlineList* list_ = nullptr;
    Entry* prev_ = nullptr;
    Entry* next_ = nullptr;
    Clock::time_point deadline_{};
  };

  explicit DeadlineList(std::chrono::milliseconds length) : length_(length) {}
  ~DeadlineList();
  DeadlineList(const DeadlineList&) = delete;
  DeadlineList& operator=(const DeadlineList&) = delete;

  // Moves `entry` (out of whatever list holds it) to the end of this one, expiring `length` after
  // `now`. A `now` older than the last one used counts as that one, so the order holds.
  void Arm(Entry& entry, Clock::time_point now);
  // The entry that expires first, or null when the list is empty.
  Entry* Earliest() const { return head_; }
  std::chrono::milliseconds length() const { return length_; }

 private:
  void Unlink(Entry& entry);

  std::chrono::milliseconds length_;
  Entry* head_ = nullptr;
  Entry* tail_ = nullptr;
};

inline void DeadlineList::Entry::Disarm() {
  if (list_) list_->Unlink(*this);
}

inline DeadlineList::~DeadlineList() {
  while (head_) Unlink(*head_);
}

inline void DeadlineList::Unlink(Entry& entry) {
  (entry.prev_ ? entry.prev_->next_ : head_) = entry.next_;
  (entry.next_ ? entry.next_->prev_ : tail_) = entry.prev_;
  entry.prev_ = entry.next_ = nullptr;
  entry.list_ = nullptr;
}

inline void DeadlineList::Arm(Entry& entry, Clock::time_point now) {
  entry.Disarm();
  entry.deadline_ = now + length_;
  if (tail_ && entry.deadline_ < tail_->deadline_) entry.deadline_ = tail_->deadline_;
  entry.list_ = this;
  entry.prev_ = tail_;
  (tail_ ? tail_->next_ : head_) = &entry;
  tail_ = &entry;
}

}  // namespace bridge_service
