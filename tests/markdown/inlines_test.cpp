// The inline parser on its own: events and byte ranges of one leaf block's lines, link
// reference definitions, and label normalisation.
#include "markdown/inlines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zymc::md {
namespace {

// Splits `source` into the lines of one paragraph: each line loses `prefix` (a container
// marker such as "> ") and its leading blanks, and ends before "\n" or "\r\n".
std::vector<Segment> lines_of(std::string_view source, std::string_view prefix = "") {
  std::vector<Segment> out;
  std::size_t pos = 0;
  // The loop ends as soon as pos reaches the end of the source, so a final line feed adds no empty
  // last line and an empty source gives no lines at all.
  while (pos < source.size()) {
    std::size_t nl = source.find('\n', pos);
    if (nl == std::string_view::npos) nl = source.size();
    std::size_t end = nl;
    // The carriage return is not part of the segment, yet the break event's range still covers it:
    // the crlf case below expects 1..3 for the first break.
    if (end > pos && source[end - 1] == '\r') --end;
    std::size_t start = pos;
    // A line without the prefix keeps its text, and the empty default prefix matches and removes
    // nothing. For two quoted lines "> a" and "> b" with the prefix "> ", the segments are 2..3
    // and 6..7. Blanks at the end of a line stay in the segment, because two of them make a hard
    // break.
    if (source.substr(start, prefix.size()) == prefix) start += prefix.size();
    while (start < end && (source[start] == ' ' || source[start] == '\t')) ++start;
    out.push_back({start, end});
    pos = nl + 1;
  }
  return out;
}

// Names just the inline tags. A block tag shows as "?", which no expected text contains, so it
// makes the comparison fail.
const char* tag_word(Tag t) {
  switch (t) {
    case Tag::Emphasis:
      return "Em";
    case Tag::Strong:
      return "Strong";
    case Tag::Strikethrough:
      return "Strike";
    case Tag::Link:
      return "Link";
    case Tag::Image:
      return "Image";
    default:
      return "?";
  }
}

// The switch has no default, so a compiler that checks enum switches can report a kind added
// later. The return after it covers values outside the enum.
const char* link_word(LinkKind k) {
  switch (k) {
    case LinkKind::Inline:
      return "inline";
    case LinkKind::Reference:
      return "reference";
    case LinkKind::Collapsed:
      return "collapsed";
    case LinkKind::Shortcut:
      return "shortcut";
    case LinkKind::Autolink:
      return "autolink";
    case LinkKind::Email:
      return "email";
  }
  return "?";
}

// One line per event: "start..end kind", then the text in brackets where there is one.
std::string describe(const EventList& list) {
  std::string out;
  for (const Event& e : list.events) {
    // Offsets count bytes in the whole source, container prefixes and multi-byte characters
    // included.
    out += std::to_string(e.start) + ".." + std::to_string(e.end) + " ";
    switch (e.kind) {
      case EventKind::Text:
        out += "Text[" + std::string(e.text) + "]";
        break;
      case EventKind::Code:
        out += "Code[" + std::string(e.text) + "]";
        break;
      case EventKind::InlineHtml:
        out += "Html[" + std::string(e.text) + "]";
        break;
      case EventKind::SoftBreak:
        out += "Soft";
        break;
      case EventKind::HardBreak:
        out += "Hard";
        break;
      case EventKind::Start:
      case EventKind::End:
        out += e.kind == EventKind::Start ? "+" : "-";
        out += tag_word(e.tag);
        // Destination and title are printed at the start alone; the end line has just the range
        // and the tag. An empty title prints nothing, so it looks the same as a missing one.
        if (e.kind == EventKind::Start && (e.tag == Tag::Link || e.tag == Tag::Image)) {
          out += std::string(" ") + link_word(e.link_kind) + " <" + std::string(e.text) + ">";
          if (!list.title(e).empty()) out += " '" + std::string(list.title(e)) + "'";
        }
        break;
      default:
        out += "?";
        break;
    }
    out += "\n";
  }
  return out;
}

// Runs the inline parser on its own, without the block parser, and returns the events as text.
// describe copies the texts into an owned string while the list and the source are still alive, so
// the result can be compared after the list is gone.
std::string parse(std::string_view source, std::string_view prefix = "",
                  const LinkDefinitions& defs = {}) {
  EventList list;
  parse_inlines(source, lines_of(source, prefix), defs, list);
  return describe(list);
}

// The expected text must match the output of describe exactly, including the line feed after the
// last event.
struct InlineCase {
  std::string name;
  std::string source;
  std::string expected;
};

// EXPECT_EQ lets the remaining cases run after a failure, and the trace shows which case failed
// and its source.
void run_cases(const std::vector<InlineCase>& cases, const LinkDefinitions& defs = {}) {
  for (const InlineCase& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.source);
    EXPECT_EQ(parse(c.source, "", defs), c.expected);
  }
}

// Neighbouring pieces of text merge into one event when their ranges touch: the 13 bytes of the
// named reference case give a single Text, although the decoded text is shorter. A skipped
// backslash breaks the chain, so the escape case has two events, 0..2 and 3..5. Reference number 0
// becomes the replacement character, and a reference that lacks its semicolon or has too many
// digits stays as written.
TEST(InlineParser, TextsEscapesAndCharacterReferences) {
  run_cases({
      {"plain text is one view", "foo bar", "0..7 Text[foo bar]\n"},
      // An escaped character's range leaves out the backslash; it merges with the text
      // that follows it.
      {"escape", "a \\*b", "0..2 Text[a ]\n3..5 Text[*b]\n"},
      {"backslash before a letter stays", "\\a\\", "0..3 Text[\\a\\]\n"},
      {"named reference", "&amp; &copy;x", "0..13 Text[& ©x]\n"},
      {"numeric references", "&#35;&#X22;&#0;", "0..15 Text[#\"\xEF\xBF\xBD]\n"},
      {"not references", "&nbsp &x; &#87654321; &#;", "0..25 Text[&nbsp &x; &#87654321; &#;]\n"},
      {"two named references need no separator", "&ngE;&lt;", "0..9 Text[\xE2\x89\xA7\xCC\xB8<]\n"},
  });
}

// A reference's length in the source and the text it stands for, which the writer uses
// to find where a character of a text read from the source was written.
TEST(CharacterReferences, LengthAndText) {
  // A length of 0 means that no reference starts at pos, and then nothing may be added to the
  // text.
  struct Case {
    const char* source;
    std::size_t pos;
    std::size_t length;
    const char* text;
  };
  // The failing cases cover an unknown name, a missing semicolon, a position on an ordinary
  // character although a reference follows later, and a position at the very end of the string.
  const Case cases[] = {
      {"a &gt; b", 2, 4, ">"},
      {"&#8;[[]]", 0, 4, "\b"},
      {"&#x41;", 0, 6, "A"},
      {"&#0;", 0, 4, "\xEF\xBF\xBD"},
      {"&ngE;", 0, 5, "\xE2\x89\xA7\xCC\xB8"},
      {"&nope; &gt", 0, 0, ""},
      {"&gt", 0, 0, ""},
      {"a &gt;", 0, 0, ""},
      {"&gt;", 4, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " at " + std::to_string(c.pos));
    // The string starts non-empty to show that the decoded text is appended, not assigned, and
    // that a failed read leaves the string alone.
    std::string text = "x";
    EXPECT_EQ(character_reference_length(c.source, c.pos, &text), c.length);
    EXPECT_EQ(text, "x" + std::string(c.text));
    // The output pointer may be left out, and the length has to be the same without it.
    EXPECT_EQ(character_reference_length(c.source, c.pos), c.length);
  }
}

// A break's range takes in what produced it: two blanks and the line feed give 3..6, and a
// backslash with the line feed gives 3..5. Blanks that start the next line belong to no event, so
// the last case jumps from 2 to 5. At the end of the block there is no break to make: trailing
// blanks are dropped there, while a trailing backslash stays as text.
TEST(InlineParser, LineBreaks) {
  run_cases({
      {"soft break covers the line ending", "foo\nbar",
       "0..3 Text[foo]\n3..4 Soft\n4..7 Text[bar]\n"},
      {"one trailing blank stays in the text", "foo \nbar",
       "0..4 Text[foo ]\n4..5 Soft\n5..8 Text[bar]\n"},
      {"two spaces make a hard break", "foo  \nbar", "0..3 Text[foo]\n3..6 Hard\n6..9 Text[bar]\n"},
      {"backslash hard break", "foo\\\nbar", "0..3 Text[foo]\n3..5 Hard\n5..8 Text[bar]\n"},
      {"crlf line ending", "a\r\nb  \r\nc",
       "0..1 Text[a]\n1..3 Soft\n3..4 Text[b]\n4..8 Hard\n8..9 Text[c]\n"},
      {"blanks at the end of the block", "foo  ", "0..3 Text[foo]\n"},
      {"backslash at the end of the block", "foo\\", "0..4 Text[foo\\]\n"},
      {"blanks at the start of the next line are skipped", "a\n   b",
       "0..1 Text[a]\n1..2 Soft\n5..6 Text[b]\n"},
  });
}

// The range covers the backticks while the text leaves them out. In the line ending case, the two
// blanks after b are kept and the line feed adds a third, which gives "a b   c". A backslash does
// not protect a backtick inside a span, so the span in that case ends at byte 4 and the rest is
// text. In the last case the second star is already inside the code span and cannot close the
// first.
TEST(InlineParser, CodeSpans) {
  run_cases({
      {"simple", "`foo`", "0..5 Code[foo]\n"},
      {"one space stripped from both ends", "`` `a` ``", "0..9 Code[`a`]\n"},
      {"only spaces are kept", "`  `", "0..4 Code[  ]\n"},
      {"line ending becomes a space", "`a\nb  \nc`", "0..9 Code[a b   c]\n"},
      {"backslashes are literal", "`a\\`b`", "0..4 Code[a\\]\n4..6 Text[b`]\n"},
      {"unmatched run is text", "```a``", "0..6 Text[```a``]\n"},
      {"closer must have the same length", "``a`b``", "0..7 Code[a`b]\n"},
      {"code beats emphasis", "*a`*`", "0..2 Text[*a]\n2..5 Code[*]\n"},
  });
}

// Start and End both carry the range of the whole construct, delimiters included. In "**a *b***"
// the closing run of three is used from the inside out: its first star closes the emphasis at
// 4..7, and the other two close the strong at 0..9. In "*foo**bar*" the middle run could both open
// and close, and 1 + 2 is a multiple of three, so it does not pair with the first star; the outer
// stars pair and the middle run stays text.
TEST(InlineParser, EmphasisAndStrikethrough) {
  run_cases({
      {"emphasis", "*a*", "0..3 +Em\n1..2 Text[a]\n0..3 -Em\n"},
      {"strong inside emphasis", "***a***",
       "0..7 +Em\n1..6 +Strong\n3..4 Text[a]\n1..6 -Strong\n0..7 -Em\n"},
      {"strong then emphasis", "**a *b***",
       "0..9 +Strong\n2..4 Text[a ]\n4..7 +Em\n5..6 Text[b]\n4..7 -Em\n0..9 -Strong\n"},
      {"no underscore emphasis inside words", "a_b_c __d__",
       "0..6 Text[a_b_c ]\n6..11 +Strong\n8..9 Text[d]\n6..11 -Strong\n"},
      {"rule of three", "*foo**bar*", "0..10 +Em\n1..9 Text[foo**bar]\n0..10 -Em\n"},
      {"unmatched openers stay text", "**a *b", "0..6 Text[**a *b]\n"},
      {"left-flanking needs no space after", "* a *", "0..5 Text[* a *]\n"},
      {"punctuation and flanking", "a*\"foo\"*", "0..8 Text[a*\"foo\"*]\n"},
      {"strikethrough", "~~a~~", "0..5 +Strike\n2..3 Text[a]\n0..5 -Strike\n"},
      {"single and triple tildes are text", "~a~ ~~~b~~~", "0..11 Text[~a~ ~~~b~~~]\n"},
      {"tildes not inside words", "x~~a~~y", "0..7 Text[x~~a~~y]\n"},
      {"emphasis across a line", "*a\nb*",
       "0..5 +Em\n1..2 Text[a]\n2..3 Soft\n3..4 Text[b]\n0..5 -Em\n"},
      // Runs that cannot open or close join the text around them, delimiters and link
      // brackets keep their own pieces.
      {"runs inside words around emphasis", "_a_b_c_ d_e",
       "0..7 +Em\n1..6 Text[a_b_c]\n0..7 -Em\n7..11 Text[ d_e]\n"},
      {"runs inside words around emphasis and a link", "x_y *a_b* [c_d](u) e_f_",
       "0..4 Text[x_y ]\n4..9 +Em\n5..8 Text[a_b]\n4..9 -Em\n9..10 Text[ ]\n10..18 +Link inline <u>\n"
       "11..14 Text[c_d]\n10..18 -Link\n18..23 Text[ e_f_]\n"},
  });
}

// Once a link has formed, earlier link openers are switched off, so in "[a [b](/1)](/2)" the inner
// link wins and the outer brackets are text. Image openers are not switched off, which is why an
// image may contain a link. Code spans bind tighter than brackets: in the code span case the
// closing bracket lies inside the span at 2..9, so no link can form.
TEST(InlineParser, InlineLinksAndImages) {
  run_cases({
      {"link with title", "[a](/u \"t\")",
       "0..11 +Link inline </u> 't'\n1..2 Text[a]\n0..11 -Link\n"},
      {"empty destination", "[a]()", "0..5 +Link inline <>\n1..2 Text[a]\n0..5 -Link\n"},
      {"pointy destination with spaces", "[a](<b c>)",
       "0..10 +Link inline <b c>\n1..2 Text[a]\n0..10 -Link\n"},
      {"escapes and references decoded", "[a](/b\\*&amp; 'x&quot;')",
       "0..24 +Link inline </b*&> 'x\"'\n1..2 Text[a]\n0..24 -Link\n"},
      {"balanced parentheses", "[a](b(c)d)",
       "0..10 +Link inline <b(c)d>\n1..2 Text[a]\n0..10 -Link\n"},
      {"unbalanced parentheses", "[a](b(c)", "0..8 Text[[a](b(c)]\n"},
      {"title across lines", "[a](/u\n'x\ny')",
       "0..13 +Link inline </u> 'x\ny'\n1..2 Text[a]\n0..13 -Link\n"},
      {"title needs white space before it", "[a](/u'x')",
       "0..10 +Link inline </u'x'>\n1..2 Text[a]\n0..10 -Link\n"},
      {"no links inside links", "[a [b](/1)](/2)",
       "0..3 Text[[a ]\n3..10 +Link inline </1>\n4..5 Text[b]\n3..10 -Link\n10..15 Text[](/2)]\n"},
      {"link inside an image", "![a [b](/1)](/2)",
       "0..16 +Image inline </2>\n2..4 Text[a ]\n4..11 +Link inline </1>\n5..6 Text[b]\n4..11 "
       "-Link\n0..16 -Image\n"},
      {"a link inside an image still disables the outer link", "[a ![b [c](d)](e)](f)",
       "0..3 Text[[a ]\n3..17 +Image inline <e>\n5..7 Text[b ]\n7..13 +Link inline <d>\n8..9 "
       "Text[c]\n7..13 -Link\n3..17 -Image\n17..21 Text[](f)]\n"},
      {"emphasis does not cross a link's bracket", "*[a*](/u)",
       "0..1 Text[*]\n1..9 +Link inline </u>\n2..4 Text[a*]\n1..9 -Link\n"},
      {"link text keeps emphasis", "[*a*](/u)",
       "0..9 +Link inline </u>\n1..4 +Em\n2..3 Text[a]\n1..4 -Em\n0..9 -Link\n"},
      {"code span wins over the link", "[a`](/u)`", "0..2 Text[[a]\n2..9 Code[](/u)]\n"},
      {"brackets after the last ] stay text", "[a](/u) [b ![c *d*",
       "0..7 +Link inline </u>\n1..2 Text[a]\n0..7 -Link\n7..15 Text[ [b ![c ]\n15..18 +Em\n16..17 "
       "Text[d]\n15..18 -Em\n"},
  });
}

// A run that cannot close, with no run after it that could, is text from the start; a run
// whose first character is escaped may still close with the rest.
TEST(InlineParser, RunsWithoutALaterCloser) {
  // In the first case each star follows a blank or the start and stands before a letter, so it can
  // open but not close, and the whole line is one Text event instead of several pieces. In the
  // escaped star case, the star at byte 4 is literal and the one at byte 5 closes the emphasis
  // 0..6. Ruling out the entire run because its first character is escaped would lose that pair;
  // the underscore and tilde cases check the same rule.
  run_cases({
      {"no run can close", "*a *b *c", "0..8 Text[*a *b *c]\n"},
      {"openers after the last closer", "*a *b* *c",
       "0..3 Text[*a ]\n3..6 +Em\n4..5 Text[b]\n3..6 -Em\n6..9 Text[ *c]\n"},
      {"the rest of an escaped run closes", "*a \\**",
       "0..6 +Em\n1..3 Text[a ]\n4..5 Text[*]\n0..6 -Em\n"},
      {"the rest of an escaped underscore run closes", "_a\n_b \\_c_",
       "0..2 Text[_a]\n2..3 Soft\n3..10 +Em\n4..6 Text[b ]\n7..9 Text[_c]\n3..10 -Em\n"},
      {"the rest of an escaped tilde run closes", "~~a \\~~~",
       "0..8 +Strike\n2..4 Text[a ]\n5..6 Text[~]\n0..8 -Strike\n"},
      {"a run in a code span closes nothing", "**a `*` b",
       "0..4 Text[**a ]\n4..7 Code[*]\n7..9 Text[ b]\n"},
  });
}

// Emphasis outside brackets is resolved as the delimiters arrive, the runs inside an open
// bracket only once it closes: the outcome must be the same as resolving the whole block
// at its end.
TEST(InlineParser, EmphasisAroundBracketsThatCloseOrFail) {
  // The first two cases differ in whether the bracket becomes a link. In "*a [*b] c*" it does not,
  // so the star at 4 stays available and, as the nearest opener, pairs with the last star. In "*a
  // [b *c](u) d*" the link forms at 3..12 and its unmatched star at 6 is dropped as a delimiter;
  // the last star then reaches back to the one at 0. Keeping the inner star would make emphasis
  // that starts inside the link and ends outside it.
  run_cases({
      {"a closer inside a bracket that fails pairs with an opener inside it", "*a [*b] c*",
       "0..4 Text[*a []\n4..10 +Em\n5..9 Text[b] c]\n4..10 -Em\n"},
      {"an opener before a link pairs with a closer after it", "*a [b *c](u) d*",
       "0..15 +Em\n1..3 Text[a ]\n3..12 +Link inline <u>\n4..8 Text[b *c]\n3..12 -Link\n"
       "12..14 Text[ d]\n0..15 -Em\n"},
      {"runs inside a link leave with it", "**a [b* c](u) d**",
       "0..17 +Strong\n2..4 Text[a ]\n4..13 +Link inline <u>\n5..9 Text[b* c]\n"
       "4..13 -Link\n13..15 Text[ d]\n0..17 -Strong\n"},
      {"a failed bracket inside a link", "*a [b [*c] d*](u) e*",
       "0..20 +Em\n1..3 Text[a ]\n3..17 +Link inline <u>\n4..7 Text[b []\n7..13 +Em\n"
       "8..12 Text[c] d]\n7..13 -Em\n3..17 -Link\n17..19 Text[ e]\n0..20 -Em\n"},
      {"an image inside a failed bracket", "_a [![*b*](u) c_ d] e_",
       "0..16 +Em\n1..4 Text[a []\n4..13 +Image inline <u>\n6..9 +Em\n7..8 Text[b]\n"
       "6..9 -Em\n4..13 -Image\n13..15 Text[ c]\n0..16 -Em\n16..22 Text[ d] e_]\n"},
      {"pairs resolved before a bracket keep their outcome", "*a* **b [*c* d** e",
       "0..3 +Em\n1..2 Text[a]\n0..3 -Em\n3..4 Text[ ]\n4..16 +Strong\n6..9 Text[b []\n"
       "9..12 +Em\n10..11 Text[c]\n9..12 -Em\n12..14 Text[ d]\n4..16 -Strong\n"
       "16..18 Text[ e]\n"},
      {"a closer that can open waits for a later closer", "*a**b [c](u) d*",
       "0..15 +Em\n1..6 Text[a**b ]\n6..12 +Link inline <u>\n7..8 Text[c]\n6..12 -Link\n"
       "12..14 Text[ d]\n0..15 -Em\n"},
  });
}

TEST(InlineParser, ReferenceLinks) {
  // The keys are already in normalised form, lower case with single blanks, so that labels such as
  // [Foo] or one split over two lines can find them.
  const LinkDefinitions defs = {
      {"foo", {"/f", "T"}},
      {"ss", {"/ss", ""}},
      {"a b", {"/ab", ""}},
  };
  // Two failures behave differently. A full reference with an unknown label stays text, even
  // though [foo] alone would match a definition. A failed inline form does fall back: "[foo](not a
  // link)" becomes a shortcut link at 0..5, and the parentheses follow as text. For "[[foo]]" the
  // inner pair is a link, while the outer pair cannot use its content as a label because that
  // contains brackets.
  run_cases(
      {
          {"full", "[x][Foo]", "0..8 +Link reference </f> 'T'\n1..2 Text[x]\n0..8 -Link\n"},
          // The collapsed form's range ends with the text's bracket.
          {"collapsed", "[foo][]", "0..5 +Link collapsed </f> 'T'\n1..4 Text[foo]\n0..5 -Link\n"},
          {"shortcut", "[FOO] x",
           "0..5 +Link shortcut </f> 'T'\n1..4 Text[FOO]\n0..5 -Link\n5..7 Text[ x]\n"},
          {"image", "![foo]", "0..6 +Image shortcut </f> 'T'\n2..5 Text[foo]\n0..6 -Image\n"},
          {"case fold", "[\xE1\xBA\x9E]",
           "0..5 +Link shortcut </ss>\n1..4 Text[\xE1\xBA\x9E]\n0..5 -Link\n"},
          {"label whitespace collapses across lines", "[a\n  b]",
           "0..7 +Link shortcut </ab>\n1..2 Text[a]\n2..3 Soft\n5..6 Text[b]\n0..7 -Link\n"},
          {"unknown full label is no link", "[foo][bar]", "0..10 Text[[foo][bar]]\n"},
          {"inline form tried first", "[foo](/i)",
           "0..9 +Link inline </i>\n1..4 Text[foo]\n0..9 -Link\n"},
          {"failed inline form falls back to shortcut", "[foo](not a link)",
           "0..5 +Link shortcut </f> 'T'\n1..4 Text[foo]\n0..5 -Link\n5..17 Text[(not a link)]\n"},
          {"text with brackets is no label", "[[foo]]",
           "0..1 Text[[]\n1..6 +Link shortcut </f> 'T'\n2..5 Text[foo]\n1..6 -Link\n6..7 "
           "Text[]]\n"},
          {"undefined shortcut stays text", "[bar]", "0..5 Text[[bar]]\n"},
      },
      defs);
}

// An autolink's text leaves out the angle brackets and keeps backslashes as written, since escapes
// do not apply there. The rejected forms fail for different reasons: a blank in the address, a
// scheme of a single letter, and a domain label that ends with a hyphen. Raw HTML is given back
// unchanged, line feeds included, and a construct that never closes becomes ordinary text up to
// the end of the block.
TEST(InlineParser, AutolinksAndRawHtml) {
  run_cases({
      {"uri", "<http://a.b/c?d=\\*>",
       "0..19 +Link autolink <http://a.b/c?d=\\*>\n1..18 Text[http://a.b/c?d=\\*]\n0..19 -Link\n"},
      {"email", "<a.b@c-d.e>",
       "0..11 +Link email <a.b@c-d.e>\n1..10 Text[a.b@c-d.e]\n0..11 -Link\n"},
      {"not an autolink", "<http://a b> <m:> <a@b-.c>", "0..26 Text[<http://a b> <m:> <a@b-.c>]\n"},
      {"open tag", "a <b c=\"d\" e='f' g=h i/> j",
       "0..2 Text[a ]\n2..24 Html[<b c=\"d\" e='f' g=h i/>]\n24..26 Text[ j]\n"},
      {"closing tag", "</a >", "0..5 Html[</a >]\n"},
      {"comments", "<!-- x -->,<!-->,<!--->",
       "0..10 Html[<!-- x -->]\n10..11 Text[,]\n11..16 Html[<!-->]\n16..17 Text[,]\n17..23 "
       "Html[<!--->]\n"},
      {"processing instruction, declaration, cdata", "<?p?><!X y><![CDATA[<]]>",
       "0..5 Html[<?p?>]\n5..11 Html[<!X y>]\n11..24 Html[<![CDATA[<]]>]\n"},
      {"unclosed constructs are text", "<!-- a <? b <![CDATA[ <a href=\"x",
       "0..32 Text[<!-- a <? b <![CDATA[ <a href=\"x]\n"},
      {"attribute without white space", "<a b=\"c\"d>", "0..10 Text[<a b=\"c\"d>]\n"},
      {"html across lines", "<a\nb='c'>", "0..9 Html[<a\nb='c'>]\n"},
  });
}

// Lines of a block quote: the prefix is not part of the content, and texts that cross
// lines are joined with a line feed only.
TEST(InlineParser, ContentLinesInsideContainers) {
  // The quote marker at 4..6 belongs to no event here, so the second text starts at 6.
  EXPECT_EQ(parse("> a\n> b", "> "), "2..3 Text[a]\n3..4 Soft\n6..7 Text[b]\n");
  // The range 2..9 runs over the marker of the second line, but the text does not contain it. A
  // consumer therefore cannot cut the text out of the source by its range.
  EXPECT_EQ(parse("> `a\n> b`", "> "), "2..9 Code[a b]\n");
  // Raw HTML keeps the line feed between the joined lines, where a code span turns it into a
  // blank.
  EXPECT_EQ(parse("> <a\n> b>", "> "), "2..9 Html[<a\nb>]\n");
  EXPECT_EQ(parse("> *a  \n> b*", "> "),
            "2..11 +Em\n3..4 Text[a]\n4..7 Hard\n9..10 Text[b]\n2..11 -Em\n");
}

// Four inputs, each built from 5000 repeated pieces, are parsed directly and checked by counts and
// joined text, because a full event listing would be huge.
TEST(InlineParser, DeepInputsKeepTheirShape) {
  // Nested emphasis and links are handled without recursion; every start has its end.
  const std::size_t depth = 5000;
  // The openers all come before the b and the closers all after it, so the pairs nest 5000 levels
  // deep.
  std::string nested;
  for (std::size_t i = 0; i < depth; ++i) nested += "*a ";
  nested += "b";
  for (std::size_t i = 0; i < depth; ++i) nested += " a*";
  // No definitions are passed in for this input, so the brackets make no link and the text must
  // come back unchanged.
  std::string brackets = std::string(depth, '[') + "a" + std::string(depth, ']');
  std::string images;
  for (std::size_t i = 0; i < depth; ++i) images += "![";
  images += "a";
  for (std::size_t i = 0; i < depth; ++i) images += "](u)";
  // Unclosed image openers below many links: each link still forms.
  std::string open_images;
  // The image openers never find a closing bracket of their own, because each link uses up the one
  // it brings. They stay below the links for the whole parse and come out as text.
  for (std::size_t i = 0; i < depth; ++i) open_images += "![";
  for (std::size_t i = 0; i < depth; ++i) open_images += "[a](b)";

  struct Case {
    std::string name;
    std::string source;
    Tag tag;
    // Counts the Start events of this case's tag alone; other tags do not add to it.
    std::size_t starts;
    std::string text;  // all texts joined
  };
  // The nested input with its stars removed: delimiters that were used must leave no trace in the
  // text.
  std::string nested_text;
  for (std::size_t i = 0; i < depth; ++i) nested_text += "a ";
  nested_text += "b";
  for (std::size_t i = 0; i < depth; ++i) nested_text += " a";
  std::string open_images_text;
  for (std::size_t i = 0; i < depth; ++i) open_images_text += "![";
  open_images_text += std::string(depth, 'a');

  const std::vector<Case> cases = {
      {"nested emphasis", nested, Tag::Emphasis, depth, nested_text},
      {"nested brackets", brackets, Tag::Link, 0, brackets},
      {"nested images", images, Tag::Image, depth, "a"},
      {"links above open images", open_images, Tag::Link, depth, open_images_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventList list;
    parse_inlines(c.source, lines_of(c.source), {}, list);
    std::size_t starts = 0;
    // Counts the open constructs of all tags together, unlike starts.
    std::size_t open = 0;
    std::string text;
    for (const Event& e : list.events) {
      if (e.kind == EventKind::Start && e.tag == c.tag) ++starts;
      if (e.kind == EventKind::Start) ++open;
      if (e.kind == EventKind::End) {
        // The counter is unsigned, so an End without a Start would wrap it round to a huge value.
        // ASSERT_GT stops the test before the decrement.
        ASSERT_GT(open, 0u);
        --open;
      }
      if (e.kind == EventKind::Text) text += e.text;
    }
    EXPECT_EQ(starts, c.starts);
    // Zero at the end, together with the check inside the loop, shows that no Start is left
    // without an End.
    EXPECT_EQ(open, 0u);
    // Compared as a flag: the texts are too long to print usefully.
    EXPECT_TRUE(text == c.text);
  }
}

// The label is expected as written in the source, not normalised, whereas destination and title
// are expected with escapes and references decoded.
struct DefinitionCase {
  std::string name;
  std::string source;
  std::size_t lines;  // 0: no definition
  std::string label;
  std::string destination;
  std::string title;
};

TEST(LinkReferenceDefinitions, ReadFromTheStartOfTheLines) {
  const std::vector<DefinitionCase> cases = {
      {"simple", "[foo]: /url \"title\"", 1, "foo", "/url", "title"},
      {"destination and title on later lines", "[foo]:\n/url\n'the\ntitle'\nrest", 4, "foo", "/url",
       "the\ntitle"},
      {"label across lines", "[a\nb]: /u", 2, "a\nb", "/u", ""},
      {"pointy empty destination", "[foo]: <>", 1, "foo", "", ""},
      {"escapes and references", "[foo]: /a\\*&amp; (t\\)&quot;)", 1, "foo", "/a*&", "t)\""},
      {"bad title on the next line ends at the destination", "[foo]: /url\n\"title\" ok", 1, "foo",
       "/url", ""},
      {"bad title on the same line spoils it", "[foo]: /url \"title\" ok", 0, "", "", ""},
      {"unclosed title on the next line", "[foo]: /url\n'abc\nxyz", 1, "foo", "/url", ""},
      {"destination followed by junk", "[foo]: <bar>(baz)", 0, "", "", ""},
      {"no colon", "[foo] /url", 0, "", "", ""},
      {"no destination", "[foo]:", 0, "", "", ""},
      {"blank label", "[ ]: /u", 0, "", "", ""},
      {"bracket in label", "[a[b]: /u", 0, "", "", ""},
      {"escaped bracket in label", "[a\\]b]: /u", 1, "a\\]b", "/u", ""},
      {"label too long", "[" + std::string(1000, 'x') + "]: /u", 0, "", "", ""},
      {"longest label", "[" + std::string(999, 'x') + "]: /u", 1, std::string(999, 'x'), "/u", ""},
      {"title after a line of its own", "[foo]: /url\n  \"t\"  \nnext", 2, "foo", "/url", "t"},
  };
  for (const DefinitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // This starting value matches no expected label, so a definition that is found without setting
    // the label fails the check.
    std::string label = "unchanged";
    LinkDefinition def;
    std::size_t n = parse_link_reference_definition(c.source, lines_of(c.source), 0, label, def);
    EXPECT_EQ(n, c.lines);
    // Without a definition the output values are left unchecked, so this test promises nothing
    // about them.
    if (n == 0) continue;
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(def.destination, c.destination);
    EXPECT_EQ(def.title, c.title);
  }
}

// One call reads one definition: the first returns 1 although another definition follows directly.
// The caller moves on by passing a later line index, and the same label and def objects are filled
// again.
TEST(LinkReferenceDefinitions, ConsecutiveDefinitionsAndLaterStarts) {
  const std::string source = "[a]: /1\n[b]: /2 't'\nnot a definition\n[c]: /3";
  const std::vector<Segment> lines = lines_of(source);
  std::string label;
  LinkDefinition def;
  EXPECT_EQ(parse_link_reference_definition(source, lines, 0, label, def), 1u);
  EXPECT_EQ(label, "a");
  EXPECT_EQ(parse_link_reference_definition(source, lines, 1, label, def), 1u);
  EXPECT_EQ(label, "b");
  EXPECT_EQ(def.title, "t");
  EXPECT_EQ(parse_link_reference_definition(source, lines, 2, label, def), 0u);
  EXPECT_EQ(parse_link_reference_definition(source, lines, 3, label, def), 1u);
  EXPECT_EQ(def.destination, "/3");
  // Index 4 equals the number of lines. Starting there is allowed and gives 0, so a caller may
  // loop until nothing is found.
  EXPECT_EQ(parse_link_reference_definition(source, lines, 4, label, def), 0u);
}

// Runs of white space shrink to one blank, and those at either end vanish: the second case becomes
// "a b". Case folding can change the length, as the three bytes of the capital sharp s become the
// two of "ss". The literal with the no-break space is split in two because b is a hex digit and
// would otherwise be read as part of the escape before it.
TEST(LinkLabels, NormalisedByCaseFoldAndWhitespace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Foo Bar", "foo bar"},
      {"  a \t\n  b  ", "a b"},
      {"\xE1\xBA\x9E", "ss"},                                    // capital sharp s folds to "ss"
      {"\xCE\x91\xCE\x93\xCE\xA9", "\xCE\xB1\xCE\xB3\xCF\x89"},  // Greek capitals
      {"a\xC2\xA0"
       "b",
       "a b"},  // no-break space is white space
      {"", ""},
  };
  // The input is added to the message because these cases have no names.
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_label(in), out) << in;
}

}  // namespace
}  // namespace zymc::md
