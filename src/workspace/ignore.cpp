/*
 * Turns ignore-file text into rules and decides for a path whether they hide it, using a
 * backtracking glob matcher. A query goes from `is_ignored`, which tries the ancestor directories
 * first, to `match_ignore_rules`, which finds the deciding rule, and on to the matcher. There
 * `match_from` walks pattern and text side by side while `try_rest` tests the positions where a
 * star may end; the two call each other, and their abort results cut the search short. No state
 * outlives a call: positions and recursion depth travel as arguments.
 */
#include "workspace/ignore.hpp"

#include <iterator>

#include "workspace/paths.hpp"
#include "workspace/file_read.hpp"

namespace zymc::workspace {

namespace {

// Nested "*" handling recurses once per run of stars; a pattern with more runs than this
// is treated as matching nothing rather than risking a deep stack.
constexpr int kMaxStarDepth = 64;

bool is_glob_special(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// Tests fixed ASCII ranges, so the locale plays no part and bytes from 0x80 up belong to no class.
// `known` tells an unknown name apart from a byte that is merely not a member.
bool in_class(std::string_view name, unsigned char x, bool& known) {
  known = true;
  auto digit = x >= '0' && x <= '9';
  auto upper = x >= 'A' && x <= 'Z';
  auto lower = x >= 'a' && x <= 'z';
  if (name == "alnum") return digit || upper || lower;
  if (name == "alpha") return upper || lower;
  if (name == "blank") return x == 0x09 || x == 0x20;
  if (name == "cntrl") return x <= 0x1F || x == 0x7F;
  if (name == "digit") return digit;
  if (name == "graph") return x >= 0x21 && x <= 0x7E;
  if (name == "lower") return lower;
  if (name == "print") return x >= 0x20 && x <= 0x7E;
  if (name == "punct") return x >= 0x21 && x <= 0x7E && !(digit || upper || lower);
  if (name == "space") return x == 0x09 || x == 0x0A || x == 0x0D || x == 0x20;
  if (name == "upper") return upper;
  if (name == "xdigit") return digit || (x >= 'A' && x <= 'F') || (x >= 'a' && x <= 'f');
  known = false;
  return false;
}

// A bracket expression starting at pat[p] == '['. On Match, `after` is the position behind
// its closing "]".
GlobResult match_bracket(std::string_view pat, std::size_t p, unsigned char x, bool path_mode,
                         std::size_t& after) {
  // Reads 0 past the end, so the lookaheads below need no bounds checks and 0 means the expression
  // was never closed.
  auto at = [&](std::size_t i) -> unsigned char { return i < pat.size() ? static_cast<unsigned char>(pat[i]) : 0; };
  ++p;
  bool negated = false;
  if (at(p) == '!' || at(p) == '^') {
    negated = true;
    ++p;
  }
  bool matched = false;
  int prev = -1;  // none
  unsigned char c = at(p);
  // The first member is taken before any test for "]", so "[]a]" matches "]" or "a".
  while (true) {
    if (c == 0) return GlobResult::AbortAll;
    int now = c;
    if (c == '\\') {
      c = at(++p);
      if (c == 0) return GlobResult::AbortAll;
      if (x == c) matched = true;
      now = c;
    } else if (c == '-' && prev >= 0 && at(p + 1) != 0 && at(p + 1) != ']') {
      // A range: in "[a-f]" the "a" was kept in `prev` and `hi` becomes "f". A "-" that comes
      // first or just before "]" does not get here and is an ordinary member.
      unsigned char hi = at(++p);
      if (hi == '\\') {
        hi = at(++p);
        if (hi == 0) return GlobResult::AbortAll;
      }
      if (x <= hi && x >= prev) matched = true;
      // A finished range cannot start another: in "[a-c-e]" the second "-" is an ordinary member.
      now = -1;
    } else if (c == '[' && at(p + 1) == ':') {
      // For "[[:alpha:]]", `s` is 3 and `q` stops at 9, the first "]", so the name is the 5 bytes
      // from 3. Leaving `p` on that "]" lets the step below move on to the one that closes the
      // whole expression.
      std::size_t s = p + 2;
      std::size_t q = s;
      while (at(q) != 0 && at(q) != ']') ++q;
      if (at(q) == 0) return GlobResult::AbortAll;
      if (q == s || at(q - 1) != ':') {
        // No closing ":]": the "[" is an ordinary member and reading goes on at the ":".
        if (x == '[') matched = true;
        now = '[';
      } else {
        bool known = false;
        bool member = in_class(pat.substr(s, q - 1 - s), x, known);
        if (!known) return GlobResult::AbortAll;
        if (member) matched = true;
        p = q;
        now = -1;
      }
    } else if (x == c) {
      matched = true;
    }
    prev = now;
    c = at(++p);
    if (c == ']') break;
  }
  // In path mode "/" is refused even by a negated set, so "[!a]" cannot step over a directory
  // separator.
  if (matched == negated || (path_mode && x == '/')) return GlobResult::NoMatch;
  after = p + 1;
  return GlobResult::Match;
}

// `NoMatch` lets a star try its next position. `AbortToStarStar` means that only a star that may
// cross "/" can still succeed, and `AbortAll` that moving a star further along cannot help.
GlobResult match_from(std::string_view pat, std::size_t p, std::string_view text, std::size_t t,
                      bool path_mode, int depth);

// Tries the rest of the pattern (from p) at text positions t, t+1, ...
GlobResult try_rest(std::string_view pat, std::size_t p, std::string_view text, std::size_t t,
                    bool path_mode, bool crossing, int depth) {
  // The rest starts with something other than a star, so it needs at least one more byte of text.
  if (t >= text.size()) return GlobResult::AbortAll;
  if (p < pat.size() && is_glob_special(pat[p])) {
    for (std::size_t s = t; s < text.size(); ++s) {
      GlobResult r = match_from(pat, p, text, s, path_mode, depth + 1);
      if (crossing) {
        if (r != GlobResult::NoMatch && r != GlobResult::AbortToStarStar) return r;
      } else {
        if (r != GlobResult::NoMatch) return r;
        // A star that may not cross "/" can end just before one, so the position of the slash is
        // still tried before giving up.
        if (text[s] == '/') return GlobResult::AbortToStarStar;
      }
    }
    return GlobResult::AbortAll;
  }
  // A rest that starts with an ordinary byte can only match where that byte occurs, so the loop
  // jumps between its occurrences instead of recursing at every position.
  const char c = p < pat.size() ? pat[p] : '\0';
  std::size_t s = t;
  while (true) {
    while (s < text.size() && text[s] != c && (crossing || text[s] != '/')) ++s;
    if (s >= text.size()) return crossing ? GlobResult::AbortAll : GlobResult::AbortToStarStar;
    if (text[s] != c) return GlobResult::AbortToStarStar;
    GlobResult r = match_from(pat, p, text, s, path_mode, depth + 1);
    if (r == GlobResult::NoMatch) {
      if (!crossing && c == '/') return GlobResult::AbortToStarStar;
    } else if (!(crossing && r == GlobResult::AbortToStarStar)) {
      return r;
    }
    ++s;
    if (s >= text.size()) return GlobResult::AbortAll;
  }
}

GlobResult match_from(std::string_view pat, std::size_t p, std::string_view text, std::size_t t,
                      bool path_mode, int depth) {
  if (depth > kMaxStarDepth) return GlobResult::AbortAll;
  while (p < pat.size()) {
    const char pc = pat[p];
    // The text has run out while the pattern still needs a byte. A later star position leaves even
    // less text, hence the abort: "a*bc" on "ab" stops here.
    if (t >= text.size() && pc != '*') return GlobResult::AbortAll;
    switch (pc) {
      case '\\': {
        char expected = p + 1 < pat.size() ? pat[p + 1] : '\0';
        if (text[t] != expected || p + 1 >= pat.size()) return GlobResult::NoMatch;
        p += 2;
        ++t;
        break;
      }
      case '?':
        if (path_mode && text[t] == '/') return GlobResult::NoMatch;
        ++p;
        ++t;
        break;
      case '[': {
        std::size_t after = 0;
        GlobResult r = match_bracket(pat, p, static_cast<unsigned char>(text[t]), path_mode, after);
        if (r != GlobResult::Match) return r;
        p = after;
        ++t;
        break;
      }
      case '*': {
        std::size_t q = p;
        while (q < pat.size() && pat[q] == '*') ++q;
        auto rest_has_slash = [&] { return text.find('/', t) != std::string_view::npos; };
        auto next_directory = [&]() -> bool {
          std::size_t slash = text.find('/', t);
          if (slash == std::string_view::npos) return false;
          p = q + 1;
          t = slash + 1;
          return true;
        };
        if (q - p == 1) {
          if (q == pat.size()) {
            if (path_mode && rest_has_slash()) return GlobResult::NoMatch;
            return GlobResult::Match;
          }
          if (path_mode && pat[q] == '/') {
            if (!next_directory()) return GlobResult::NoMatch;
            break;
          }
          return try_rest(pat, q, text, t, path_mode, !path_mode, depth);
        }
        // Two or more stars span directories only when they fill a whole segment; attached to
        // other text, as in "a**b", they stop at "/" like a single star.
        const bool segment_start = p == 0 || pat[p - 1] == '/';
        if (segment_start) {
          if (q == pat.size()) return GlobResult::Match;
          if (pat[q] == '/') {
            if (match_from(pat, q + 1, text, t, path_mode, depth + 1) == GlobResult::Match) {
              return GlobResult::Match;
            }
            return try_rest(pat, q, text, t, path_mode, true, depth);
          }
          if (pat[q] == '\\' && q + 1 < pat.size() && pat[q + 1] == '/') {
            return try_rest(pat, q, text, t, path_mode, true, depth);
          }
        }
        if (q == pat.size()) return rest_has_slash() ? GlobResult::NoMatch : GlobResult::Match;
        if (pat[q] == '/') {
          if (!next_directory()) return GlobResult::NoMatch;
          break;
        }
        return try_rest(pat, q, text, t, path_mode, false, depth);
      }
      default:
        if (text[t] != pc) return GlobResult::NoMatch;
        ++p;
        ++t;
        break;
    }
  }
  return t == text.size() ? GlobResult::Match : GlobResult::NoMatch;
}

}  // namespace

GlobResult glob_match(std::string_view pattern, std::string_view text, bool path_mode) {
  return match_from(pattern, 0, text, 0, path_mode, 0);
}

std::vector<IgnoreRule> parse_ignore_rules(std::string_view text) {
  // A leading UTF-8 byte order mark would otherwise become part of the first pattern.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<IgnoreRule> rules;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // One past the end stops the loop after the last line, whether or not it ends in a newline.
    start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    // Cut the final run of unescaped blanks; a backslash keeps the byte after it.
    std::size_t cut = std::string_view::npos;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\\') {
        cut = std::string_view::npos;
        i += 2;
      } else if (line[i] == ' ') {
        if (cut == std::string_view::npos) cut = i;
        ++i;
      } else {
        cut = std::string_view::npos;
        ++i;
      }
    }
    if (cut != std::string_view::npos) line = line.substr(0, cut);

    // The order matters: the markers come off before the pattern is measured, so "!build/" becomes
    // "build" with all three flags set. The trailing "/" must be gone before the slash test, or
    // the rule would match at the top level only.
    IgnoreRule rule;
    if (line.starts_with('!')) {
      rule.negated = true;
      line.remove_prefix(1);
    }
    if (line.ends_with('/')) {
      rule.dir_only = true;
      line.remove_suffix(1);
    }
    // A line of just "!" or "/" has nothing left to match and makes no rule.
    if (line.empty()) continue;
    rule.pattern = std::string(line);
    std::size_t special = rule.pattern.find_first_of("*?[\\");
    rule.literal_prefix_len = special == std::string::npos ? rule.pattern.size() : special;
    rule.basename_only = rule.pattern.find('/') == std::string::npos;
    rules.push_back(std::move(rule));
  }
  return rules;
}

IgnoreRules load_ignore_rules(const std::filesystem::path& root) {
  // Passing the canonical root means that a link leading out of the directory supplies no rules.
  std::optional<std::string> text = read_utf8_file(root / ".zymcignore", canonical_or_same(root));
  if (!text) return std::nullopt;
  return parse_ignore_rules(*text);
}

bool match_ignore_rules(const std::vector<IgnoreRule>& rules, std::string_view rel, bool is_dir) {
  std::size_t slash = rel.rfind('/');
  std::string_view base = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  // Walking backwards makes the first hit the last matching rule in the file, so a later "!" line
  // overrides an earlier one.
  for (auto it = rules.rbegin(); it != rules.rend(); ++it) {
    const IgnoreRule& rule = *it;
    if (rule.dir_only && !is_dir) continue;
    bool matches = false;
    if (rule.basename_only) {
      matches = glob_match(rule.pattern, base, false) == GlobResult::Match;
    } else {
      std::string_view pattern = rule.pattern;
      std::size_t prefix = rule.literal_prefix_len;
      // A leading "/" has done its work by keeping the rule out of the basename branch. `rel`
      // never starts with one, so it is dropped, and the prefix, which counted it, shrinks by one.
      if (pattern.starts_with('/')) {
        pattern.remove_prefix(1);
        prefix -= 1;
      }
      if (prefix == 0) {
        matches = glob_match(pattern, rel, true) == GlobResult::Match;
      } else if (rel.size() >= prefix && rel.substr(0, prefix) == pattern.substr(0, prefix)) {
        if (prefix == pattern.size()) {
          matches = rel.size() == prefix;
        } else {
          matches = glob_match(pattern.substr(prefix), rel.substr(prefix), true) == GlobResult::Match;
        }
      }
    }
    if (matches) return !rule.negated;
  }
  return false;
}

bool is_ignored(const std::filesystem::path& path, const std::filesystem::path& root,
                const IgnoreRules& rules, bool is_dir) {
  if (!rules) return false;
  std::optional<std::string> rel = relative_slash_text(path, root);
  if (!rel || rel->empty() || rules->empty()) return false;
  // For "a/b/c.md" this tests "a" and then "a/b" as directories. An ignored ancestor settles the
  // answer, so a "!" rule for the file itself cannot bring it back.
  for (std::size_t i = rel->find('/'); i != std::string::npos; i = rel->find('/', i + 1)) {
    if (match_ignore_rules(*rules, std::string_view(*rel).substr(0, i), true)) return true;
  }
  return match_ignore_rules(*rules, *rel, is_dir);
}

}  // namespace zymc::workspace
