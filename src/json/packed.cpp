#include "json/packed.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zymc::json {

namespace {

enum Tag : unsigned char {
  kNull = 0,
  kFalse,
  kTrue,
  kNonNegative,  // a signed integer >= 0, varint
  kNegative,     // a signed integer < 0, varint of its complement
  kUnsigned,     // varint
  kFloat,        // the eight bytes of the double
  kString,       // varint length, bytes
  kArray,        // varint count, items
  kObject,       // varint count, (key, value) per entry
  kWord,         // varint number of a text in the words list
};
// A key is a varint: its length times two followed by its bytes, or its number in the
// words list times two plus one.

}  // namespace

PackedWords::PackedWords(std::initializer_list<std::string_view> words) {
  words_.reserve(words.size());
  for (std::string_view w : words) words_.emplace_back(w);
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const std::size_t size = words_[i].size();
    if (by_size_.size() <= size) by_size_.resize(size + 1);
    std::vector<std::uint32_t>& same = by_size_[size];
    // A word listed twice keeps its first number.
    const bool listed = std::any_of(same.begin(), same.end(), [&](std::uint32_t n) { return words_[n] == words_[i]; });
    if (!listed) same.push_back(static_cast<std::uint32_t>(i));
  }
}

namespace {

void put_varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

void put_text(std::string& out, std::string_view s) {
  put_varint(out, s.size());
  out.append(s);
}

void put_key(std::string& out, std::string_view key, const PackedWords* words) {
  if (words != nullptr) {
    if (const std::optional<std::uint32_t> n = words->number(key)) {
      put_varint(out, (std::uint64_t{*n} << 1) | 1);
      return;
    }
  }
  put_varint(out, std::uint64_t{key.size()} << 1);
  out.append(key);
}

// Writes the tag (and the whole value when it is no container); returns the number of
// items or entries of a container, which the caller writes next.
std::size_t put_head(std::string& out, const Json& v, const PackedWords* words) {
  switch (v.type()) {
    case Json::value_t::boolean:
      out.push_back(static_cast<char>(v.get<bool>() ? kTrue : kFalse));
      return 0;
    case Json::value_t::number_integer: {
      const std::int64_t n = v.get<std::int64_t>();
      out.push_back(static_cast<char>(n >= 0 ? kNonNegative : kNegative));
      put_varint(out, n >= 0 ? static_cast<std::uint64_t>(n) : ~static_cast<std::uint64_t>(n));
      return 0;
    }
    case Json::value_t::number_unsigned:
      out.push_back(static_cast<char>(kUnsigned));
      put_varint(out, v.get<std::uint64_t>());
      return 0;
    case Json::value_t::number_float: {
      out.push_back(static_cast<char>(kFloat));
      const double d = v.get<double>();
      char bytes[sizeof d];
      std::memcpy(bytes, &d, sizeof d);
      out.append(bytes, sizeof d);
      return 0;
    }
    case Json::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      if (words != nullptr) {
        if (const std::optional<std::uint32_t> n = words->number(s)) {
          out.push_back(static_cast<char>(kWord));
          put_varint(out, *n);
          return 0;
        }
      }
      out.push_back(static_cast<char>(kString));
      put_text(out, s);
      return 0;
    }
    case Json::value_t::array: {
      const std::size_t n = v.get_ref<const Json::array_t&>().size();
      out.push_back(static_cast<char>(kArray));
      put_varint(out, n);
      return n;
    }
    case Json::value_t::object: {
      const std::size_t n = v.get_ref<const Json::object_t&>().size();
      out.push_back(static_cast<char>(kObject));
      put_varint(out, n);
      return n;
    }
    default:
      out.push_back(static_cast<char>(kNull));
      return 0;
  }
}

class Reader {
 public:
  Reader(std::string_view in, const PackedWords* words) : in_(in), words_(words) {}
  unsigned char byte() { return static_cast<unsigned char>(in_[at_++]); }
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
      const unsigned char b = byte();
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return v;
    }
  }
  std::string text() { return bytes(static_cast<std::size_t>(varint())); }
  std::string key() { return std::string(key_view()); }
  std::string_view key_view() {
    const std::uint64_t v = varint();
    if ((v & 1) != 0) return words_->word(static_cast<std::uint32_t>(v >> 1));
    return view(static_cast<std::size_t>(v >> 1));
  }
  // Passes over the next value; returns it when it is a text (a view into the input or
  // the words).
  std::optional<std::string_view> skip() {
    struct Open {
      std::size_t left;  // items or entries still to pass over
      bool object;
    };
    std::vector<Open> open;  // grows only for nested containers
    std::optional<std::string_view> text;
    while (true) {
      switch (byte()) {
        case kNonNegative:
        case kNegative:
        case kUnsigned: varint(); break;
        case kFloat: at_ += sizeof(double); break;
        case kString: {
          const std::string_view s = view(static_cast<std::size_t>(varint()));
          if (open.empty()) text = s;  // the value itself, not an item inside it
          break;
        }
        case kWord: {
          const std::string_view s = words_->word(static_cast<std::uint32_t>(varint()));
          if (open.empty()) text = s;
          break;
        }
        case kArray: open.push_back({static_cast<std::size_t>(varint()), false}); break;
        case kObject: open.push_back({static_cast<std::size_t>(varint()), true}); break;
        default: break;
      }
      while (!open.empty() && open.back().left == 0) open.pop_back();
      if (open.empty()) return text;
      --open.back().left;
      if (open.back().object) key_view();
    }
  }
  // The value of `key` in the object that comes next, when it is a text.
  std::optional<std::string_view> entry_text(std::string_view key) {
    if (byte() != kObject) return std::nullopt;
    for (std::size_t n = static_cast<std::size_t>(varint()); n > 0; --n) {
      const bool wanted = key_view() == key;
      const std::optional<std::string_view> text = skip();
      if (wanted) return text;
    }
    return std::nullopt;
  }
  // Fills `v` from the next value; returns the number of items or entries that follow
  // when it is a container.
  std::size_t head(Json& v) {
    switch (byte()) {
      case kFalse: v = false; return 0;
      case kTrue: v = true; return 0;
      case kNonNegative: v = static_cast<std::int64_t>(varint()); return 0;
      case kNegative: v = static_cast<std::int64_t>(~varint()); return 0;
      case kUnsigned: v = varint(); return 0;
      case kFloat: {
        double d = 0;
        std::memcpy(&d, in_.data() + at_, sizeof d);
        at_ += sizeof d;
        v = d;
        return 0;
      }
      case kString: v = text(); return 0;
      case kWord: v = words_->word(static_cast<std::uint32_t>(varint())); return 0;
      case kArray: {
        const std::size_t n = static_cast<std::size_t>(varint());
        v = Json::array();
        v.get_ref<Json::array_t&>().reserve(n);
        return n;
      }
      case kObject: {
        const std::size_t n = static_cast<std::size_t>(varint());
        v = Json::object();
        v.get_ref<Json::object_t&>().reserve(n);
        return n;
      }
      default: v = nullptr; return 0;
    }
  }

 private:
  std::string bytes(std::size_t n) { return std::string(view(n)); }
  std::string_view view(std::size_t n) {
    const std::string_view s = in_.substr(at_, n);
    at_ += n;
    return s;
  }

  std::string_view in_;
  const PackedWords* words_;
  std::size_t at_ = 0;
};

}  // namespace

// Both directions walk the value with a stack of their own: values can nest deeper than
// the call stack allows.
void pack(const Json& value, std::string& out, const PackedWords* words) {
  struct Frame {
    const Json* container;
    std::size_t next;
    std::size_t size;
  };
  std::vector<Frame> stack;
  if (std::size_t n = put_head(out, value, words); n > 0) stack.push_back({&value, 0, n});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.size) {
      stack.pop_back();
      continue;
    }
    const std::size_t at = top.next++;
    const Json* item;
    if (top.container->is_object()) {
      const auto& entry = *(top.container->get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(at));
      put_key(out, entry.first, words);
      item = &entry.second;
    } else {
      item = &top.container->get_ref<const Json::array_t&>()[at];
    }
    if (std::size_t n = put_head(out, *item, words); n > 0) stack.push_back({item, 0, n});  // `top` not used after
  }
}

Json unpack(std::string_view packed, const PackedWords* words) {
  struct Frame {
    Json* container;
    std::size_t left;
  };
  Reader in(packed, words);
  Json root;
  std::vector<Frame> stack;
  if (std::size_t n = in.head(root); n > 0) stack.push_back({&root, n});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.left == 0) {
      stack.pop_back();
      continue;
    }
    --top.left;
    // Containers were reserved to their size: the new item never moves.
    Json* item;
    if (top.container->is_object()) {
      std::string key = in.key();
      item = &top.container->get_ref<Json::object_t&>().emplace_back(std::move(key), Json())->second;
    } else {
      item = &top.container->get_ref<Json::array_t&>().emplace_back();
    }
    if (std::size_t n = in.head(*item); n > 0) stack.push_back({item, n});  // `top` not used after
  }
  return root;
}

std::optional<std::string_view> packed_text(std::string_view packed, std::string_view key, const PackedWords* words) {
  if (packed.empty()) return std::nullopt;
  return Reader(packed, words).entry_text(key);
}

}  // namespace zymc::json
