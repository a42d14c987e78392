#include "parser/key_columns.hpp"

#include <string>
#include <vector>

namespace zymc::parser {

namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// The words as a trie with failure links (Aho-Corasick): one pass over the text meets
// every occurrence of every word. Node 0 is the root; 0 also stands for "none".
struct FirstOccurrences::Trie {
  struct Node {
    std::uint32_t child = 0;    // first child
    std::uint32_t sibling = 0;  // next child of the same parent
    std::uint32_t fail = 0;     // longest proper suffix that is a trie node
    std::uint32_t out = 0;      // nearest word along the failure links not yet found
    std::uint32_t depth = 0;
    std::size_t first = std::string_view::npos;  // for a word: where it first occurs
    char c = 0;
    bool word = false;
  };
  std::vector<Node> nodes{Node{}};
  std::uint32_t root_next[128] = {};
  // Words that were not indexed, searched for when first asked.
  std::unordered_map<std::string, std::size_t> searched;

  std::uint32_t next(std::uint32_t u, char c) const {
    if (u == 0) return static_cast<unsigned char>(c) < 128 ? root_next[static_cast<unsigned char>(c)] : 0;
    for (std::uint32_t v = nodes[u].child; v != 0; v = nodes[v].sibling)
      if (nodes[v].c == c) return v;
    return 0;
  }

  void add(std::string_view word) {
    std::uint32_t u = 0;
    for (char c : word) {
      std::uint32_t v = next(u, c);
      if (v == 0) {
        v = static_cast<std::uint32_t>(nodes.size());
        Node n;
        n.c = c;
        n.depth = nodes[u].depth + 1;
        n.sibling = nodes[u].child;
        nodes.push_back(n);
        nodes[u].child = v;
        if (u == 0) root_next[static_cast<unsigned char>(c)] = v;
      }
      u = v;
    }
    nodes[u].word = true;
  }

  void link() {
    std::vector<std::uint32_t> queue;
    for (std::uint32_t v = nodes[0].child; v != 0; v = nodes[v].sibling) queue.push_back(v);
    for (std::size_t at = 0; at < queue.size(); ++at) {
      const std::uint32_t u = queue[at];
      for (std::uint32_t v = nodes[u].child; v != 0; v = nodes[v].sibling) {
        std::uint32_t f = nodes[u].fail;
        std::uint32_t g = next(f, nodes[v].c);
        while (g == 0 && f != 0) {
          f = nodes[f].fail;
          g = next(f, nodes[v].c);
        }
        nodes[v].fail = g;
        nodes[v].out = nodes[g].word ? g : nodes[g].out;
        queue.push_back(v);
      }
    }
  }

  // The first word not yet found among `v` and the words along its output links. Found
  // words are skipped for good: the links of the ones passed point past them afterwards.
  std::uint32_t unfound(std::uint32_t v) {
    std::uint32_t w = v;
    while (w != 0 && nodes[w].first != std::string_view::npos) w = nodes[w].out;
    while (v != w) {
      const std::uint32_t after = nodes[v].out;
      nodes[v].out = w;
      v = after;
    }
    return w;
  }

  void scan(std::string_view text) {
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (!is_word_char(c)) {
        u = 0;
        continue;
      }
      std::uint32_t v = next(u, c);
      while (v == 0 && u != 0) {
        u = nodes[u].fail;
        v = next(u, c);
      }
      u = v;
      for (std::uint32_t w = unfound(nodes[u].word ? u : nodes[u].out); w != 0; w = unfound(nodes[w].out))
        nodes[w].first = i + 1 - nodes[w].depth;
    }
  }
};

FirstOccurrences::FirstOccurrences(std::string_view text) : text_(text), trie_(std::make_unique<Trie>()) {
  for (std::size_t i = 0; i < text.size();) {
    if (!is_word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    std::size_t after = end;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
    if (after < text.size() && text[after] == ':') trie_->add(text.substr(i, end - i));
    i = end;
  }
  trie_->link();
  trie_->scan(text);
}

FirstOccurrences::~FirstOccurrences() = default;

std::size_t FirstOccurrences::find(std::string_view word) {
  std::uint32_t u = 0;
  for (char c : word) {
    u = trie_->next(u, c);
    if (u == 0) break;
  }
  if (u != 0 && trie_->nodes[u].word) return trie_->nodes[u].first;
  std::string key(word);
  auto it = trie_->searched.find(key);
  if (it == trie_->searched.end()) it = trie_->searched.emplace(std::move(key), text_.find(word)).first;
  return it->second;
}

std::uint32_t KeyColumns::column(std::uint32_t number, std::string_view line, std::string_view key) {
  std::size_t at;
  if (line.size() < kLongLine) {
    at = line.find(key);
  } else {
    std::unique_ptr<FirstOccurrences>& index = long_lines_[number];
    if (!index) index = std::make_unique<FirstOccurrences>(line);
    at = index->find(key);
  }
  return at == std::string_view::npos ? 0 : static_cast<std::uint32_t>(at);
}

}  // namespace zymc::parser
