/*
 * Keeps four process-wide settings, each in its own cell that accepts a single value. The setters
 * report whether their value was the one stored, and current_settings gathers whatever has been
 * set so far into a ServeSettings copy.
 */
#include "ops/settings.hpp"

#include <atomic>
#include <mutex>

namespace zymc::ops {

namespace {

// A value written once; the release store publishes it to readers that see the flag.
template <typename T>
class SetOnce {
 public:
  // Only the first call stores; a later one returns false and its value is dropped. A call that
  // races with the first waits in call_once until that value is in place.
  bool set(T value) {
    bool stored = false;
    std::call_once(once_, [&] {
      value_ = std::move(value);
      // The flag must go up after value_ is written: paired with the acquire load in get, it keeps
      // readers from seeing a half-written value.
      ready_.store(true, std::memory_order_release);
      stored = true;
    });
    return stored;
  }
  // Null until set. The pointer stays good afterwards, because value_ is not written again.
  const T* get() const { return ready_.load(std::memory_order_acquire) ? &value_ : nullptr; }

 private:
  std::once_flag once_;
  std::atomic<bool> ready_{false};
  T value_{};
};

SetOnce<std::filesystem::path>& force_root_cell() {
  static SetOnce<std::filesystem::path> cell;
  return cell;
}

SetOnce<std::vector<std::string>>& with_paths_cell() {
  static SetOnce<std::vector<std::string>> cell;
  return cell;
}

SetOnce<WorkspaceCache*>& cache_cell() {
  static SetOnce<WorkspaceCache*> cell;
  return cell;
}

SetOnce<const refs::ParallelFor*>& parallel_cell() {
  static SetOnce<const refs::ParallelFor*> cell;
  return cell;
}

}  // namespace

bool set_workspace_cache(WorkspaceCache* cache) { return cache_cell().set(cache); }

bool set_parallel_runner(const refs::ParallelFor* parallel) { return parallel_cell().set(parallel); }

bool set_force_root(std::filesystem::path root) { return force_root_cell().set(std::move(root)); }

bool set_served_with_paths(std::vector<std::string> paths) { return with_paths_cell().set(std::move(paths)); }

const std::filesystem::path* force_root() { return force_root_cell().get(); }

const std::vector<std::string>* served_with_paths() { return with_paths_cell().get(); }

ServeSettings current_settings() {
  ServeSettings s;
  if (const auto* r = force_root()) s.force_root = *r;
  if (const auto* w = served_with_paths()) s.served_with_paths = *w;
  // The cell holds a pointer, so get returns a pointer to it; a stored null reads the same as an
  // unset cache here.
  if (auto* const* c = cache_cell().get()) s.workspace_cache = *c;
  if (const auto* p = parallel_cell().get()) s.parallel = *p;
  return s;
}

}  // namespace zymc::ops
