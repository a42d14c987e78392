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

void DocumentStore::close(const std::string& uri, std::uint64_t ticket) {
  std::unique_lock lock(mutex_);
  std::uint64_t& latest = latest_[uri];
  if (ticket > latest) latest = ticket;
  entries_.erase(uri);
}

bool DocumentStore::is_latest(const std::string& uri, std::uint64_t ticket) const {
  std::shared_lock lock(mutex_);
  auto it = latest_.find(uri);
  return it != latest_.end() && it->second == ticket;
}

std::vector<std::pair<std::string, CachedDocument>> DocumentStore::entries() const {
  std::shared_lock lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

}  // namespace zymc::lsp
