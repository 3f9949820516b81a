/*
 * Runs indexed loops on threads that sleep between loops. ForEach publishes a loop under the mutex
 * and raises generation_, which wakes the workers. Each worker takes indices from the shared
 * counter next_ in Drain and lowers busy_ when it leaves. The calling thread drains too, then
 * waits for busy_ to reach zero before it returns or rethrows, so loops must be started one at a
 * time and not from inside `work`.
 */
#include "host/audit/worker_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

namespace qvzhost::audit {

WorkerPool::WorkerPool(size_t threads) {
  workers_.reserve(threads);
  for (size_t t = 1; t < threads; ++t) {
    try {
      workers_.emplace_back([this, t] { Work(t); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had (a limit on processes, on memory): fewer workers
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    // Set under the mutex, so that no worker can test stop_, miss the notification and then sleep
    // for good.
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WorkerPool::Drain(size_t thread) {
  try {
    // Each thread leaves at its first index outside the loop: with a count of 3 and two threads,
    // next_ ends at 5.
    for (size_t i; (i = next_.fetch_add(1)) < count_;) (*work_)(thread, i);
  } catch (...) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
    next_ = count_;  // no index is handed out after a failure
  }
}

void WorkerPool::ForEach(size_t count, const std::function<void(size_t, size_t)>& work) { ForEach(count, work, {}); }

void WorkerPool::ForEach(size_t count, const std::function<void(size_t, size_t)>& work,
                         const std::function<void()>& meanwhile, size_t helpers) {
  if (workers_.empty() || count < 2) {
    if (meanwhile) meanwhile();
    for (size_t i = 0; i < count; ++i) work(0, i);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    count_ = count;
    next_ = 0;
    busy_ = workers_.size();
    arrived_ = 0;
    helpers_ = meanwhile ? std::max<size_t>(1, helpers) : SIZE_MAX;
    ++generation_;
  }
  wake_.notify_all();
  std::exception_ptr aside;
  if (meanwhile) {
    try {
      meanwhile();
    } catch (...) {
      // Held back until busy_ is zero, since the workers still call the caller's `work` through
      // work_.
      aside = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      helpers_ = SIZE_MAX;
    }
    wake_.notify_all();
  }
  Drain(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  work_ = nullptr;
  // Taken out, so that the next loop starts with no failure.
  std::exception_ptr failure = std::exchange(failure_, nullptr);
  lock.unlock();
  if (aside) std::rethrow_exception(aside);
  if (failure) std::rethrow_exception(failure);
}

void WorkerPool::Work(size_t thread) {
  size_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      // The first to come help while the calling thread is busy: those already running, most
      // likely on processors it leaves free. The others wait for it.
      if (++arrived_ > helpers_) wake_.wait(lock, [&] { return stop_ || helpers_ == SIZE_MAX; });
      if (stop_) return;
    }
    Drain(thread);
    bool last;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      last = --busy_ == 0;
    }
    if (last) done_.notify_one();
  }
}

}  // namespace qvzhost::audit
