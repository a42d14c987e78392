#include "lsp/document_store.hpp"

namespace zymc::lsp {

namespace {

// The entries pinned on this thread, and the store they belong to.
thread_local const DocumentStore* pinned_store = nullptr;
thread_local const DocumentStore::Entries* pinned_entries = nullptr;

}  // namespace

DocumentStore::Pin::Pin(const DocumentStore& store, std::shared_ptr<const Entries> entries)
    : previous_store_(pinned_store), previous_entries_(pinned_entries), entries_(std::move(entries)) {
  pinned_store = &store;
  pinned_entries = entries_.get();
}

DocumentStore::Pin::~Pin() {
  pinned_store = previous_store_;
  pinned_entries = previous_entries_;
}

std::shared_ptr<const DocumentStore::Entries> DocumentStore::snapshot() const {
  std::shared_lock lock(mutex_);
  return entries_;
}

std::shared_ptr<const DocumentStore::Entries> DocumentStore::readable() const {
  if (pinned_store == this && pinned_entries != nullptr) {
    // Not owned here: the pin holds it for longer than any read on its thread.
    return std::shared_ptr<const Entries>(std::shared_ptr<const Entries>(), pinned_entries);
  }
  return snapshot();
}

std::optional<CachedDocument> DocumentStore::find(const std::string& uri) const {
  const auto entries = readable();
  auto it = entries->find(uri);
  if (it == entries->end()) return std::nullopt;
  return it->second;
}

bool DocumentStore::store(const std::string& uri, std::shared_ptr<const OpenDocument> document,
                          std::uint64_t ticket, TextSource source, std::optional<std::int64_t> version) {
  std::unique_lock lock(mutex_);
  std::uint64_t& latest = latest_[uri];
  if (ticket <= latest) return false;
  auto it = entries_->find(uri);
  if (source == TextSource::Disk && it != entries_->end() && it->second.open) return false;
  if (!version && it != entries_->end() && it->second.open) version = it->second.version;
  latest = ticket;
  auto next = writable();
  (*next)[uri] = CachedDocument{std::move(document), source == TextSource::Editor, ticket, version};
  entries_ = std::move(next);
  return true;
}

bool DocumentStore::rebuild(const std::string& uri, std::uint64_t generation,
                            std::shared_ptr<const OpenDocument> document, std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  auto it = entries_->find(uri);
  if (it == entries_->end() || it->second.generation != generation) return false;
  std::uint64_t& latest = latest_[uri];
  if (ticket <= latest) return false;
  latest = ticket;
  auto next = writable();
  CachedDocument& entry = (*next)[uri];
  entry.document = std::move(document);
  entry.generation = ticket;
  entries_ = std::move(next);
  return true;
}

void DocumentStore::close(const std::string& uri, std::uint64_t ticket) {
  std::shared_ptr<const Entries> replaced;  // released after the lock
  std::unique_lock lock(mutex_);
  std::uint64_t& latest = latest_[uri];
  if (ticket > latest) latest = ticket;
  announced_.erase(uri);
  if (!entries_->contains(uri)) return;
  auto next = writable();
  next->erase(uri);
  replaced = std::exchange(entries_, std::move(next));
}

bool DocumentStore::forget(const std::string& uri, std::uint64_t generation, std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  auto it = entries_->find(uri);
  if (it == entries_->end() || it->second.generation != generation || it->second.open) return false;
  std::uint64_t& latest = latest_[uri];
  if (ticket <= latest) return false;
  latest = ticket;
  auto next = writable();
  next->erase(uri);
  entries_ = std::move(next);
  announced_.erase(uri);
  return true;
}

std::optional<std::int64_t> DocumentStore::version_of(const std::string& uri, std::uint64_t ticket) const {
  std::shared_lock lock(mutex_);
  auto it = entries_->find(uri);
  if (it == entries_->end() || it->second.generation != ticket) return std::nullopt;
  return it->second.version;
}

bool DocumentStore::is_latest(const std::string& uri, std::uint64_t ticket) const {
  std::shared_lock lock(mutex_);
  auto it = latest_.find(uri);
  return it != latest_.end() && it->second == ticket;
}

std::optional<IdSet> DocumentStore::announced_ids(const std::string& uri) const {
  std::shared_lock lock(mutex_);
  auto it = announced_.find(uri);
  if (it == announced_.end()) return std::nullopt;
  return it->second;
}

void DocumentStore::announce_ids(const std::string& uri, IdSet ids) {
  std::unique_lock lock(mutex_);
  announced_[uri] = std::move(ids);
}

std::vector<std::pair<std::string, CachedDocument>> DocumentStore::entries() const {
  const auto entries = readable();
  return {entries->begin(), entries->end()};
}

}  // namespace zymc::lsp
