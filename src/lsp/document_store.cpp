/*
 * Keeps the cached entries in one map behind a shared pointer: readers copy the pointer under a
 * short shared lock, and writers put a changed map in its place under the exclusive lock. A change
 * goes through `writable`, which edits the map directly or copies it, depending on who else holds
 * it. What may be stored is decided by `latest_`, which `store`, `rebuild`, `close` and `forget`
 * compare with or raise to the ticket they are given. Taking an editor text raises it too, so a
 * build still running on an older text is refused when it arrives.
 */
#include "lsp/document_store.hpp"

#include <algorithm>

namespace zymc::lsp {

namespace {

// The entries pinned on this thread, and the store they belong to.
thread_local const DocumentStore* pinned_store = nullptr;
// Does not own the map: the `entries_` member of the pin keeps it alive.
thread_local const DocumentStore::Entries* pinned_entries = nullptr;

}  // namespace

// Pins nest: each saves the pair it found and its destructor puts that back, so pins must end in
// reverse order on the thread that made them. An inner pin of another store hides the outer one
// while it lives.
DocumentStore::Pin::Pin(const DocumentStore& store, std::shared_ptr<const Entries> entries)
    : previous_store_(pinned_store), previous_entries_(pinned_entries), entries_(std::move(entries)) {
  pinned_store = &store;
  pinned_entries = entries_.get();
}

DocumentStore::Pin::~Pin() {
  pinned_store = previous_store_;
  pinned_entries = previous_entries_;
}

std::shared_ptr<DocumentStore::Entries> DocumentStore::writable() {
  // With the lock held for writing, a count of 1 cannot grow, since `snapshot` copies the pointer
  // only under the shared lock.
  if (entries_.use_count() == 1) {
    // Every other holder has let go (and read what it read before that).
    std::atomic_thread_fence(std::memory_order_acquire);
    return std::const_pointer_cast<Entries>(entries_);
  }
  // Copies the keys and the entries, but shares the documents they point to.
  return std::make_shared<Entries>(*entries_);
}

// The lock covers only the copy of the pointer. The map can then be read without it, because the
// extra holder makes the next writer copy.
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

// Callers draw their ticket before they get the lock, so tickets can arrive out of order: with 9
// recorded, a late 7 leaves 9.
void DocumentStore::raise_latest(const std::string& uri, std::uint64_t ticket) {
  std::uint64_t& latest = latest_[uri];
  latest = std::max(latest, ticket);
}

EditorText DocumentStore::take_editor_text(const std::string& uri, std::shared_ptr<const std::string> text,
                                           std::optional<std::int64_t> version) {
  const std::uint64_t ticket = this->ticket();
  std::unique_lock lock(mutex_);
  raise_latest(uri, ticket);
  EditorText& editor = editor_[uri];
  // Read before the next line overwrites the whole record; a URI seen for the first time has no
  // version to keep.
  if (!version) version = editor.version;
  editor = EditorText{std::move(text), version, ticket};
  return editor;
}

std::optional<EditorText> DocumentStore::editor_text(const std::string& uri) const {
  std::shared_lock lock(mutex_);
  auto it = editor_.find(uri);
  if (it == editor_.end()) return std::nullopt;
  return it->second;
}

std::optional<EditorText> DocumentStore::retake_editor_text(const std::string& uri) {
  const std::uint64_t ticket = this->ticket();
  std::unique_lock lock(mutex_);
  auto it = editor_.find(uri);
  if (it == editor_.end()) return std::nullopt;
  // From here a build of the same text under its former ticket is refused as well.
  raise_latest(uri, ticket);
  it->second.ticket = ticket;
  return it->second;
}

bool DocumentStore::store(const std::string& uri, std::shared_ptr<const OpenDocument> document,
                          std::uint64_t ticket, TextSource source, std::optional<std::int64_t> version) {
  // Declared before the lock because locals are destroyed in reverse order; freeing a large
  // document would otherwise keep readers waiting.
  std::shared_ptr<const OpenDocument> replaced;  // released after the lock
  std::unique_lock lock(mutex_);
  std::uint64_t& latest = latest_[uri];
  // A text the editor gave was taken under this very ticket; any other build needs a newer one.
  if (ticket < latest || (ticket == latest && source == TextSource::Disk)) return false;
  auto it = entries_->find(uri);
  // The editor's text is checked besides the entry because it is recorded first: until its build
  // is stored, the entry may be missing or still the one read from disk.
  if (source == TextSource::Disk && (editor_.contains(uri) || (it != entries_->end() && it->second.open))) {
    return false;
  }
  if (!version && it != entries_->end() && it->second.open) version = it->second.version;
  // Raised only once nothing can refuse the build, so a refused one does not shut out others.
  latest = ticket;
  auto next = writable();
  CachedDocument& entry = (*next)[uri];
  replaced = std::move(entry.document);
  entry = CachedDocument{std::move(document), source == TextSource::Editor, ticket, version};
  entries_ = std::move(next);
  return true;
}

bool DocumentStore::rebuild(const std::string& uri, std::uint64_t generation,
                            std::shared_ptr<const OpenDocument> document, std::uint64_t ticket,
                            std::optional<std::int64_t> version) {
  std::shared_ptr<const OpenDocument> replaced;  // released after the lock
  std::unique_lock lock(mutex_);
  auto it = entries_->find(uri);
  // The generation shows whether the entry was replaced; the ticket check below also catches a
  // newer text whose build has not been stored yet.
  if (it == entries_->end() || it->second.generation != generation) return false;
  std::uint64_t& latest = latest_[uri];
  if (ticket < latest) return false;
  latest = ticket;
  auto next = writable();
  CachedDocument& entry = (*next)[uri];
  replaced = std::exchange(entry.document, std::move(document));
  entry.generation = ticket;
  if (version) entry.version = version;
  entries_ = std::move(next);
  return true;
}

std::shared_ptr<const OpenDocument> DocumentStore::close(const std::string& uri, std::uint64_t ticket) {
  std::shared_ptr<const OpenDocument> closed;
  std::unique_lock lock(mutex_);
  // The `latest_` record outlives the entry, so a build begun before the close cannot bring the
  // document back.
  raise_latest(uri, ticket);
  announced_.erase(uri);
  editor_.erase(uri);
  if (!entries_->contains(uri)) return closed;
  auto next = writable();
  // Looked up in `next`, since an iterator into `entries_` would belong to another map when
  // `writable` made a copy.
  auto it = next->find(uri);
  closed = std::move(it->second.document);
  next->erase(it);
  entries_ = std::move(next);
  return closed;
}

bool DocumentStore::forget(const std::string& uri, std::uint64_t generation, std::uint64_t ticket) {
  std::shared_ptr<const OpenDocument> forgotten;  // released after the lock
  std::unique_lock lock(mutex_);
  auto it = entries_->find(uri);
  if (it == entries_->end() || it->second.generation != generation || it->second.open) return false;
  std::uint64_t& latest = latest_[uri];
  // Suppose the entry is build 5 and the removal has ticket 6: if the editor's text was taken
  // under 7 meanwhile, the entry still looks unchanged and not open, and only this test keeps it.
  if (ticket <= latest) return false;
  latest = ticket;
  auto next = writable();
  auto entry = next->find(uri);
  forgotten = std::move(entry->second.document);
  next->erase(entry);
  entries_ = std::move(next);
  announced_.erase(uri);
  return true;
}

// Reads the current entries even on a thread with a pin.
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
