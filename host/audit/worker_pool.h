// A few threads started once and given one loop after another: ForEach hands out the indices of
// a loop to them and to the calling thread, and returns when every index is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qvzhost::audit {

class WorkerPool {
 public:
  // `threads` counts the calling thread; 1 starts none. Fewer start when the system has no more
  // to give (Threads() says how many).
  explicit WorkerPool(size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  size_t Threads() const { return workers_.size() + 1; }

  // work(thread, index) for every index below `count`; `thread` (below Threads()) tells which
  // thread runs it, for state of its own. When `work` throws, no further index is handed out and
  // ForEach throws the first exception once every thread has left the loop.
  void ForEach(size_t count, const std::function<void(size_t, size_t)>& work);
  // The same, the calling thread running `meanwhile` first while the first `helpers` workers to
  // come (at least one) take the indices, then the calling thread and every worker what is left:
  // with `helpers` one less than the processors, `meanwhile` keeps one of them. What `meanwhile`
  // throws is thrown once every thread has left the loop (before the loop's own exception).
  void ForEach(size_t count, const std::function<void(size_t, size_t)>& work, const std::function<void()>& meanwhile,
               size_t helpers = SIZE_MAX);

 private:
  void Work(size_t thread);
  void Drain(size_t thread);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(size_t, size_t)>* work_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
  size_t generation_ = 0;
  size_t busy_ = 0;            // workers still in the current loop
  size_t arrived_ = 0;         // workers come to the current loop
  size_t helpers_ = SIZE_MAX;  // of them, those that take indices while the calling thread is busy
  bool stop_ = false;
  std::exception_ptr failure_;  // the first exception of the current loop
};

}  // namespace qvzhost::audit
