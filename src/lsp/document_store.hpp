// The document cache: URI text (as the client spelled it) -> the document built last,
// whether the editor has it open, and the generation of the build. Every build takes a
// ticket first; a store from an older ticket never replaces a newer one, and a document
// read from disk never replaces one the editor has open. It also keeps the editor's newest
// text of each open document, which a build (of a large document, off the reading thread)
// may not have caught up with yet, and remembers, per URI, the ids that the other
// documents were last diagnosed against.
//
// The map of entries a request pinned is never changed: a change while one is pinned makes
// a new map, so that a request can read the map as it stood at its place in the stream
// (see `Pin`) while later notifications change the cache. A document an entry lets go is
// released after the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "lsp/document.hpp"

namespace zymc::lsp {

struct CachedDocument {
  std::shared_ptr<const OpenDocument> document;
  bool open = false;
  std::uint64_t generation = 0;
  std::optional<std::int64_t> version;  // the editor's version of the text, when it gave one
};

// The editor's newest text of an open document and the ticket it was taken under.
struct EditorText {
  std::shared_ptr<const std::string> text;
  std::optional<std::int64_t> version;
  std::uint64_t ticket = 0;
};

// Where a stored text comes from.
enum class TextSource {
  Editor,  // didOpen, didChange, didSave: the entry is open from then on
  Disk,    // loaded for a handler, re-read after a change on disk: never replaces an open entry
};

class DocumentStore {
 public:
  using Entries = std::map<std::string, CachedDocument>;

  // The entries as they stand now.
  std::shared_ptr<const Entries> snapshot() const;

  // While a pin lives, `find` and `entries` on its thread read the pinned entries of its
  // store instead of the current ones. Writes always go to the current entries.
  class Pin {
   public:
    Pin(const DocumentStore& store, std::shared_ptr<const Entries> entries);
    ~Pin();
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

   private:
    const DocumentStore* previous_store_;
    const Entries* previous_entries_;
    std::shared_ptr<const Entries> entries_;
  };

  // A new ticket; tickets only grow, over every URI.
  std::uint64_t ticket() { return next_ticket_.fetch_add(1) + 1; }

  // The cached entry, if any. Handlers share the immutable document.
  std::optional<CachedDocument> find(const std::string& uri) const;

  // Records the editor's newest text of the URI (the editor has it open from then on) under
  // a new ticket, which becomes the URI's latest: builds under older tickets are refused
  // from then on. Without a version, the one the editor gave before is kept.
  EditorText take_editor_text(const std::string& uri, std::shared_ptr<const std::string> text,
                              std::optional<std::int64_t> version);

  // The editor's newest text of the URI; absent when the editor does not have it open.
  std::optional<EditorText> editor_text(const std::string& uri) const;

  // The editor's newest text taken again under a new ticket (see take_editor_text), for a
  // rebuild of it; absent when the editor does not have the URI open.
  std::optional<EditorText> retake_editor_text(const std::string& uri);

  // Stores a document built under `ticket`. Refused (false) when a newer ticket of the URI
  // was taken, stored or closed, or when a Disk text would replace a document the editor
  // has open. Without a version, an open entry keeps the one it had (a save does not
  // change the buffer).
  bool store(const std::string& uri, std::shared_ptr<const OpenDocument> document, std::uint64_t ticket,
             TextSource source, std::optional<std::int64_t> version = std::nullopt);

  // The editor's version of the URI's current entry while it is the build of `ticket`.
  std::optional<std::int64_t> version_of(const std::string& uri, std::uint64_t ticket) const;

  // Replaces the entry in place (its open flag kept) while it is still the build of
  // `generation`: a rescan's rebuild, refused when a newer build, text or close came
  // meanwhile. With a version, the entry takes it.
  bool rebuild(const std::string& uri, std::uint64_t generation, std::shared_ptr<const OpenDocument> document,
               std::uint64_t ticket, std::optional<std::int64_t> version = std::nullopt);

  // Removes the entry and the editor's text (the editor closed it); builds under older
  // tickets are refused from then on. Returns the document the entry held (null without
  // one), for the caller to let go where it costs nothing.
  std::shared_ptr<const OpenDocument> close(const std::string& uri, std::uint64_t ticket);

  // Removes an entry read from disk while it is still the build of `generation` and the
  // editor does not have it open (its file is gone).
  bool forget(const std::string& uri, std::uint64_t generation, std::uint64_t ticket);

  // The ids of the URI that the other documents were last diagnosed against, as recorded
  // by `announce_ids` (absent when none were); closing the URI forgets them.
  std::optional<IdSet> announced_ids(const std::string& uri) const;
  void announce_ids(const std::string& uri, IdSet ids);

  // True while no newer ticket of the URI has been stored or closed.
  bool is_latest(const std::string& uri, std::uint64_t ticket) const;

  // Every entry, in URI order.
  std::vector<std::pair<std::string, CachedDocument>> entries() const;

  // Runs `send` only while `ticket` is the URI's latest, one sender at a time, so that an
  // older build's diagnostics never reach the editor after a newer build's.
  template <class Send>
  void send_if_latest(const std::string& uri, std::uint64_t ticket, Send&& send) {
    std::lock_guard serial(send_mutex_);
    if (is_latest(uri, ticket)) send();
  }

 private:
  // The entries this thread reads: the pinned ones, else the current ones.
  std::shared_ptr<const Entries> readable() const;
  // The current entries to change and put in their place (the lock held for writing):
  // themselves while nothing else holds them, else a copy, which the requests that pinned
  // them never see. Without pinned requests an edit so costs its own entry, not the map.
  std::shared_ptr<Entries> writable();
  // Makes `ticket` the URI's latest unless a newer one is; the caller holds the lock.
  void raise_latest(const std::string& uri, std::uint64_t ticket);

  mutable std::shared_mutex mutex_;
  std::shared_ptr<const Entries> entries_ = std::make_shared<const Entries>();
  std::map<std::string, std::uint64_t> latest_;  // last ticket taken, stored or closed, per URI
  std::map<std::string, EditorText> editor_;     // the open documents' newest texts
  std::map<std::string, IdSet> announced_;
  std::atomic<std::uint64_t> next_ticket_{0};
  std::mutex send_mutex_;
};

}  // namespace zymc::lsp
