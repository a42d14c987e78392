/*
 * Turns two sources of Markdown events into one comparable form: the text listing printed by the
 * reference program, and our own EventList. run_oracle runs the program and splits its output into
 * lines; DebugReader reads each line into a tree of Value, which tag_of writes as a short label.
 * flatten builds the same labels straight from our events, so a label changed in tag_of must be
 * changed there too. Both lists then pass through merge_texts, optionally block_events, and
 * describe, whose strings the tests compare.
 */
#include "markdown/oracle.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include "support/test_support.hpp"
#include "unicode/unicode.hpp"

namespace zymc::md::testing {

namespace {

// A value of the Rust debug notation the listing uses: a name with arguments
// (`Some(1)`, `Heading(H1, None, [])`), a string, a number or a list.
struct Value {
  // Numbers land here too, as their digits: `Some(1)` gives the name "Some" with one argument
  // named "1".
  std::string name;  // identifier, or empty
  std::string str;   // string literal, or the decoded bytes of an InlineStr
  bool is_string = false;
  // Arguments of a name, or the elements of a list, whose own name stays empty.
  std::vector<Value> args;
};

// Recursive descent over one line with a single cursor, i_. After a false return the cursor stays
// where reading stopped and the output may be half filled, so callers give up on the whole line.
class DebugReader {
 public:
  explicit DebugReader(std::string_view s) : s_(s) {}

  bool value(Value& out) {
    skip();
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '"') return string(out);
    if (c == '[') {
      ++i_;
      return list(out, ']');
    }
    std::size_t b = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' || s_[i_] == '-')) ++i_;
    // No character was taken, so this is not a value. Failing here also keeps list() from looping
    // forever on an unexpected character.
    if (b == i_) return false;
    out.name = std::string(s_.substr(b, i_ - b));
    skip();
    if (i_ < s_.size() && s_[i_] == '(') {
      ++i_;
      return list(out, ')');
    }
    if (i_ < s_.size() && s_[i_] == '{') {
      // InlineStr { inner: [bytes], len: n }
      ++i_;
      std::vector<int> bytes;
      std::size_t len = 0;
      for (;;) {
        skip();
        if (i_ < s_.size() && s_[i_] == '}') {
          ++i_;
          break;
        }
        std::size_t k = i_;
        while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) ++i_;
        std::string key(s_.substr(k, i_ - k));
        skip();
        // A struct cut short ends here as well: at the end of input the key is empty and no colon
        // follows, so the loop cannot spin.
        if (i_ >= s_.size() || s_[i_] != ':') return false;
        ++i_;
        Value v;
        if (!value(v)) return false;
        if (key == "inner") {
          for (const Value& b : v.args) bytes.push_back(std::stoi(b.name));
        } else if (key == "len") {
          len = static_cast<std::size_t>(std::stoul(v.name));
        }
        skip();
        if (i_ < s_.size() && s_[i_] == ',') ++i_;
      }
      out.is_string = true;
      // The array can be longer than the text it holds, so len decides where it ends: inner [104,
      // 105, 0, 0] with len 2 gives "hi". The second bound keeps a len larger than the array from
      // reading past it.
      for (std::size_t k = 0; k < len && k < bytes.size(); ++k) out.str.push_back(static_cast<char>(bytes[k]));
    }
    return true;
  }

 private:
  void skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n')) ++i_;
  }

  // Called with the opening bracket already consumed. Commas are skipped when present but not
  // demanded, so a trailing comma is accepted; running out of input makes value() fail, which ends
  // the loop.
  bool list(Value& out, char close) {
    for (;;) {
      skip();
      if (i_ < s_.size() && s_[i_] == close) {
        ++i_;
        return true;
      }
      Value v;
      if (!value(v)) return false;
      out.args.push_back(std::move(v));
      skip();
      if (i_ < s_.size() && s_[i_] == ',') ++i_;
    }
  }

  // Starts with the cursor on the opening quote and leaves it after the closing one. A string
  // without a closing quote fails.
  bool string(Value& out) {
    ++i_;
    out.is_string = true;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out.str.push_back(c);
        continue;
      }
      if (i_ >= s_.size()) return false;
      char e = s_[i_++];
      switch (e) {
        case 'n': out.str.push_back('\n'); break;
        case 't': out.str.push_back('\t'); break;
        case 'r': out.str.push_back('\r'); break;
        case '0': out.str.push_back('\0'); break;
        case 'u': {
          // \u{XXXX}
          std::size_t close = s_.find('}', i_);
          if (i_ >= s_.size() || s_[i_] != '{' || close == std::string_view::npos) return false;
          auto cp = static_cast<char32_t>(std::stoul(std::string(s_.substr(i_ + 1, close - i_ - 1)), nullptr, 16));
          unicode::append_utf8(out.str, cp);
          i_ = close + 1;
          break;
        }
        // Any other escaped character stands for itself, which covers the quote and the backslash.
        default: out.str.push_back(e); break;
      }
    }
    if (i_ >= s_.size()) return false;
    ++i_;
    return true;
  }

  // A view only, so the line must outlive the reader; the values read from it hold their own
  // copies.
  std::string_view s_;
  std::size_t i_ = 0;
};

// The text held by Borrowed("..."), Boxed("...") or Inlined(InlineStr {...}).
std::string str_of(const Value& v) {
  if (v.is_string) return v.str;
  if (!v.args.empty()) return str_of(v.args[0]);
  return {};
}

// Missing arguments make at() throw rather than return a wrong label. Optional parts are added
// only when present: a link of kind Inline to /a with title t becomes `Link Inline </a> 't'`, and
// without a title the quoted part is left out.
std::string tag_of(const Value& t) {
  const std::string& n = t.name;
  if (n == "Heading") {
    // The level is written as "H2"; dropping the first letter leaves "2", which is how flatten
    // writes it from a number.
    std::string d = "Heading " + t.args.at(0).name.substr(1);
    if (t.args.size() > 1 && t.args[1].name == "Some") d += " #" + str_of(t.args[1].args.at(0));
    return d;
  }
  if (n == "List") {
    if (t.args.at(0).name == "Some") return "List " + t.args[0].args.at(0).name;
    return "List";
  }
  if (n == "CodeBlock") {
    const Value& k = t.args.at(0);
    if (k.name == "Indented") return "CodeBlock indented";
    return "CodeBlock fenced '" + str_of(k.args.at(0)) + "'";
  }
  if (n == "Link" || n == "Image") {
    std::string d = n + " " + t.args.at(0).name + " <" + str_of(t.args.at(1)) + ">";
    if (t.args.size() > 2 && !str_of(t.args[2]).empty()) d += " '" + str_of(t.args[2]) + "'";
    return d;
  }
  if (n == "Table") {
    std::string d = "Table";
    for (const Value& a : t.args.at(0).args) d += " " + a.name;
    return d;
  }
  return n;
}

// These spellings must equal the reference's own tag names, because tag_of passes most of those
// through unchanged.
const char* tag_name(Tag t) {
  switch (t) {
    case Tag::Paragraph: return "Paragraph";
    case Tag::Heading: return "Heading";
    case Tag::BlockQuote: return "BlockQuote";
    case Tag::CodeBlock: return "CodeBlock";
    case Tag::HtmlBlock: return "HtmlBlock";
    case Tag::List: return "List";
    case Tag::Item: return "Item";
    case Tag::FootnoteDefinition: return "FootnoteDefinition";
    case Tag::Table: return "Table";
    case Tag::TableHead: return "TableHead";
    case Tag::TableRow: return "TableRow";
    case Tag::TableCell: return "TableCell";
    case Tag::Emphasis: return "Emphasis";
    case Tag::Strong: return "Strong";
    case Tag::Strikethrough: return "Strikethrough";
    case Tag::Link: return "Link";
    case Tag::Image: return "Image";
    case Tag::MetadataBlock: return "MetadataBlock";
  }
  return "?";
}

const char* link_kind_name(LinkKind k) {
  switch (k) {
    case LinkKind::Inline: return "Inline";
    case LinkKind::Reference: return "Reference";
    case LinkKind::Collapsed: return "Collapsed";
    case LinkKind::Shortcut: return "Shortcut";
    case LinkKind::Autolink: return "Autolink";
    case LinkKind::Email: return "Email";
  }
  return "?";
}

const char* align_name(Alignment a) {
  switch (a) {
    case Alignment::None: return "None";
    case Alignment::Left: return "Left";
    case Alignment::Center: return "Center";
    case Alignment::Right: return "Right";
  }
  return "?";
}

}  // namespace

bool parse_oracle_line(std::string_view line, FlatEvent& out) {
  std::size_t dots = line.find("..");
  std::size_t colon = line.find(": ");
  // In `2..8: Rule` the dots are at 1 and the colon at 4, so the end is the single character at 3.
  // Requiring the dots first rejects a line whose only ".." lies inside its text.
  if (dots == std::string_view::npos || colon == std::string_view::npos || dots > colon) return false;
  out = FlatEvent{};
  out.start = std::stoul(std::string(line.substr(0, dots)));
  out.end = std::stoul(std::string(line.substr(dots + 2, colon - dots - 2)));
  DebugReader r(line.substr(colon + 2));
  Value v;
  if (!r.value(v)) return false;
  if (v.name == "Start" || v.name == "End") {
    out.what = v.name + "(" + tag_of(v.args.at(0)) + ")";
  } else if (v.name == "Text" || v.name == "Code" || v.name == "Html") {
    out.what = v.name;
    out.text = str_of(v.args.at(0));
  } else if (v.name == "TaskListMarker") {
    out.what = "TaskListMarker " + v.args.at(0).name;
  } else {
    // Events without compared details keep just their name; arguments, if there are any, are
    // dropped.
    out.what = v.name;
  }
  return true;
}

std::vector<FlatEvent> parse_oracle_listing(std::string_view listing) {
  std::vector<FlatEvent> out;
  // Texts may hold line feeds only in escaped form, so the listing splits at "\n".
  std::size_t pos = 0;
  while (pos < listing.size()) {
    std::size_t nl = listing.find('\n', pos);
    if (nl == std::string_view::npos) nl = listing.size();
    FlatEvent e;
    if (parse_oracle_line(listing.substr(pos, nl - pos), e)) out.push_back(std::move(e));
    // Without a final line feed nl is the listing's size, so pos passes it and the loop ends.
    pos = nl + 1;
  }
  return out;
}

std::vector<FlatEvent> flatten(const EventList& list) {
  std::vector<FlatEvent> out;
  for (const Event& e : list.events) {
    FlatEvent f;
    f.start = e.start;
    f.end = e.end;
    switch (e.kind) {
      case EventKind::Start:
      case EventKind::End: {
        // This continues the outer loop, so nothing is pushed for the pair, while the Html events
        // between them are kept.
        if (e.tag == Tag::HtmlBlock) continue;
        std::string d = tag_name(e.tag);
        switch (e.tag) {
          case Tag::Heading:
            d += " " + std::to_string(e.heading_level);
            // title() serves two purposes: the id of a heading here, and the title of a link or
            // image below.
            if (!list.title(e).empty()) d += " #" + std::string(list.title(e));
            break;
          case Tag::List:
            if (e.ordered) d += " " + std::to_string(e.list_start());
            break;
          case Tag::CodeBlock:
            d += e.fenced ? " fenced '" + std::string(e.text) + "'" : std::string(" indented");
            break;
          case Tag::Link:
          case Tag::Image:
            d += std::string(" ") + link_kind_name(e.link_kind) + " <" + std::string(e.text) + ">";
            if (!list.title(e).empty()) d += " '" + std::string(list.title(e)) + "'";
            break;
          case Tag::Table:
            // All tables share one alignments vector; each has its columns at align_index onwards.
            for (std::uint32_t i = 0; i < list.table(e).column_count; ++i)
              d += std::string(" ") + align_name(list.alignments.at(list.table(e).align_index + i));
            break;
          default: break;
        }
        f.what = std::string(e.kind == EventKind::Start ? "Start(" : "End(") + d + ")";
        break;
      }
      case EventKind::Text: f.what = "Text"; f.text = e.text; break;
      case EventKind::Code: f.what = "Code"; f.text = e.text; break;
      case EventKind::Html:
      case EventKind::InlineHtml: f.what = "Html"; f.text = e.text; break;
      case EventKind::SoftBreak: f.what = "SoftBreak"; break;
      case EventKind::HardBreak: f.what = "HardBreak"; break;
      case EventKind::Rule: f.what = "Rule"; break;
      case EventKind::TaskListMarker: f.what = e.checked ? "TaskListMarker true" : "TaskListMarker false"; break;
      case EventKind::FootnoteReference: f.what = "FootnoteReference"; break;
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<FlatEvent> merge_texts(std::vector<FlatEvent> events) {
  std::vector<FlatEvent> out;
  for (FlatEvent& e : events) {
    if (e.what == "Text" && !out.empty() && out.back().what == "Text") {
      out.back().text += e.text;
      // An empty text adds nothing, so it must not stretch the range either. Texts 0..1 "a" and
      // 2..4 "*b" become 0..4 "a*b", covering the byte between them.
      if (!e.text.empty()) out.back().end = e.end;
      continue;
    }
    if (e.what == "Text" && e.text.empty()) continue;
    out.push_back(std::move(e));
  }
  return out;
}

std::string describe(const std::vector<FlatEvent>& events) {
  std::string out;
  for (const FlatEvent& e : events) {
    out += std::to_string(e.start) + ".." + std::to_string(e.end) + ": " + e.what;
    // Text-bearing kinds show their quotes even when empty, so an empty Code is printed as `Code
    // ""`.
    if (!e.text.empty() || e.what == "Text" || e.what == "Code" || e.what == "Html") {
      out += " \"";
      for (char c : e.text) {
        // Escaping line feeds keeps each event on one line of the result, so a difference points
        // at one event.
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else out.push_back(c);
      }
      out += "\"";
    }
    out += "\n";
  }
  return out;
}

bool run_oracle(const std::string& markdown, std::vector<FlatEvent>& out) {
  // Looked up once per process and remembered. On either failure below, out is left untouched.
  static const bool available = zymc::testing::have_program("pulldown-cmark");
  if (!available) return false;
  auto r = zymc::testing::run_program({"pulldown-cmark", "-e", "-T", "-S", "-L", "-H"}, markdown);
  if (r.status != 0) return false;
  out = parse_oracle_listing(r.out);
  return true;
}

std::string arrows_to_tabs(std::string_view s) {
  std::string out;
  static constexpr std::string_view kArrow = "\xE2\x86\x92";
  std::size_t pos = 0;
  for (;;) {
    std::size_t a = s.find(kArrow, pos);
    if (a == std::string_view::npos) break;
    out.append(s.substr(pos, a - pos));
    out.push_back('\t');
    pos = a + kArrow.size();
  }
  out.append(s.substr(pos));
  return out;
}

}  // namespace zymc::md::testing

namespace zymc::md::testing {

std::vector<FlatEvent> block_events(const std::vector<FlatEvent>& events) {
  static const std::vector<std::string> kLeaves = {"Paragraph", "Heading", "TableCell"};
  static const std::vector<std::string> kBlocks = {"Paragraph", "Heading", "BlockQuote", "CodeBlock",
                                                   "List", "Item", "Table", "TableHead", "TableRow",
                                                   "TableCell"};
  // Takes the bare tag out of a label: in "Start(Heading 2 #id)" the bracket is at 5 and the blank
  // at 13, giving "Heading".
  auto tag_word = [](const std::string& what) {
    std::size_t open = what.find('(');
    std::size_t stop = what.find_first_of(" )", open + 1);
    return what.substr(open + 1, stop - open - 1);
  };
  std::vector<FlatEvent> out;
  // Counts the open tags of kLeaves. Html seen while it is above zero is inline and dropped; at
  // zero it belongs to an HTML block and is kept.
  int inline_depth = 0;
  for (const FlatEvent& e : events) {
    bool start = e.what.rfind("Start(", 0) == 0;
    bool end = e.what.rfind("End(", 0) == 0;
    if (start || end) {
      std::string w = tag_word(e.what);
      if (std::find(kBlocks.begin(), kBlocks.end(), w) == kBlocks.end()) continue;
      if (std::find(kLeaves.begin(), kLeaves.end(), w) != kLeaves.end()) inline_depth += start ? 1 : -1;
      out.push_back(e);
    } else if (e.what == "Rule" || (e.what == "Html" && inline_depth == 0)) {
      out.push_back(e);
    }
  }
  return out;
}

}  // namespace zymc::md::testing
