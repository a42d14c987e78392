#include "lsp/document_store.hpp"

namespace zymc::lsp {

std::optional<CachedDocument> DocumentStore::find(const std::string& uri) const {
  std::shared_lock lock(mutex_);
  auto it = entries_.find(uri);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

bool DocumentStore::store(const std::string& uri, std::shared_ptr<const OpenDocument> document,
                          std::uint64_t ticket, TextSource source) {
  std::unique_lock lock(mutex_);
  std::uint64_t& latest = latest_[uri];
  if (ticket <= latest) return false;
  auto it = entries_.find(uri);
  if (source == TextSource::Disk && it != entries_.end() && it->second.open) return false;
  latest = ticket;
  CachedDocument entry{std::move(document), source == TextSource::Editor, ticket};
  if (it == entries_.end()) {
    entries_.emplace(uri, std::move(entry));
  } else {
    it->second = std::move(entry);
  }
  return true;
}

bool DocumentStore::rebuild(const std::string& uri, std::uint64_t generation,
                            std::shared_ptr<const OpenDocument> document, std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  auto it = entries_.find(uri);
  if (it == entries_.end() || it->second.generation != generation) return false;
  std::uint64_t& latest = latest_[uri];
  if (ticket <= latest) return false;
  latest = ticket;
  it->second.document = std::move(document);
  it->second.generation = ticket;
  return true;
}

void DocumentStore::close(const std::string& uri, std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  std::uint64_t& latest = latest_[uri];
  if (ticket > latest) latest = ticket;
  entries_.erase(uri);
  announced_.erase(uri);
}

bool DocumentStore::forget(const std::string& uri, std::uint64_t generation, std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  auto it = entries_.find(uri);
  if (it == entries_.end() || it->second.generation != generation || it->second.open) return false;
  std::uint64_t& latest = latest_[uri];
  if (ticket <= latest) return false;
  latest = ticket;
  entries_.erase(it);
  announced_.erase(uri);
  return true;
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
  std::shared_lock lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

}  // namespace zymc::lsp
