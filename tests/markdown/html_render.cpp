/*
 * Walks an EventList once and appends matching HTML to a single string, which render_html returns.
 * Start and End events become opening and closing tags, and a few local variables carry what a
 * later event needs: whether a table head is open, which column comes next, and how deep inside
 * images the walk is. While that depth is above zero, a separate switch reduces content to alt
 * text. Text, destinations and titles pass through the escaping helpers, but raw HTML events are
 * copied as they are. The walk relies on Start and End events being nested.
 */
#include "markdown/html_render.hpp"

#include <cstdio>
#include <string_view>
#include <vector>

namespace zymc::md::testing {

namespace {

// The double quote is escaped too, so the result also fits inside a quoted attribute such as
// title. Bytes of multi-byte characters fall to the default and are copied unchanged.
void escape_html(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
}

void escape_href(std::string& out, std::string_view s) {
  // The percent sign is kept, so an escape already in the destination, such as %20, is not encoded
  // twice. The ampersand and the apostrophe are left out because they become character references
  // below.
  static constexpr std::string_view kSafe = "-_.+!*(),%#@?=;:/$~";
  for (char c : s) {
    // A plain char may be signed; the unsigned value makes byte 0xC3 print as %C3 instead of a
    // sign-extended number.
    auto u = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kSafe.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '\'') {
      out += "&#x27;";
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", u);
      out += buf;
    }
  }
}

// Starts a new line unless the output is empty or already ends with one, so calling it twice in a
// row adds nothing.
void cr(std::string& out) {
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
}

const char* align_attr(Alignment a) {
  switch (a) {
    case Alignment::Left: return " style=\"text-align: left\"";
    case Alignment::Center: return " style=\"text-align: center\"";
    case Alignment::Right: return " style=\"text-align: right\"";
    default: return "";
  }
}

}  // namespace

std::string render_html(const EventList& list) {
  std::string out;
  const auto& ev = list.events;
  int image_depth = 0;  // inside an image only plain text is written (the alt text)
  // Titles wait here because the alt text comes between the image's start and its title attribute.
  // Nested images never push, so it holds at most one entry.
  std::vector<std::string> image_titles;
  bool in_head = false;
  std::size_t column = 0;
  std::uint32_t align_index = 0;
  for (std::size_t i = 0; i < ev.size(); ++i) {
    const Event& e = ev[i];
    if (image_depth > 0) {
      switch (e.kind) {
        case EventKind::Text:
        case EventKind::Code: escape_html(out, e.text); break;
        case EventKind::SoftBreak:
        case EventKind::HardBreak: out.push_back('\n'); break;
        case EventKind::Start:
          // A nested image has to be counted, or its End would close the outer image's alt
          // attribute.
          if (e.tag == Tag::Image) ++image_depth;
          break;
        case EventKind::End:
          if (e.tag == Tag::Image && --image_depth == 0) {
            out += "\"";
            if (!image_titles.back().empty()) {
              out += " title=\"";
              escape_html(out, image_titles.back());
              out += "\"";
            }
            out += " />";
            image_titles.pop_back();
          }
          break;
        default: break;
      }
      continue;
    }
    switch (e.kind) {
      case EventKind::Text: escape_html(out, e.text); break;
      case EventKind::Code:
        out += "<code>";
        escape_html(out, e.text);
        out += "</code>";
        break;
      case EventKind::Html:
      case EventKind::InlineHtml: out += e.text; break;
      case EventKind::SoftBreak: out += "\n"; break;
      case EventKind::HardBreak: out += "<br />\n"; break;
      case EventKind::Rule:
        cr(out);
        out += "<hr />\n";
        break;
      case EventKind::TaskListMarker:
        out += e.checked ? "<input checked=\"\" disabled=\"\" type=\"checkbox\"/>\n"
                         : "<input disabled=\"\" type=\"checkbox\"/>\n";
        break;
      case EventKind::FootnoteReference: break;
      case EventKind::Start:
        switch (e.tag) {
          case Tag::Paragraph: cr(out); out += "<p>"; break;
          case Tag::Heading:
            cr(out);
            out += "<h" + std::to_string(e.heading_level) + ">";
            break;
          case Tag::BlockQuote: cr(out); out += "<blockquote>\n"; break;
          case Tag::CodeBlock: {
            cr(out);
            std::string_view info = e.text;
            // The first word of the info string is the language: "yaml x" gives language-yaml.
            std::size_t sp = info.find_first_of(" \t");
            std::string_view lang = sp == std::string_view::npos ? info : info.substr(0, sp);
            if (e.fenced && !lang.empty()) {
              out += "<pre><code class=\"language-";
              escape_html(out, lang);
              out += "\">";
            } else {
              out += "<pre><code>";
            }
            break;
          }
          case Tag::HtmlBlock: cr(out); break;
          case Tag::List:
            cr(out);
            if (e.ordered) {
              out += e.list_start() == 1 ? "<ol>\n" : "<ol start=\"" + std::to_string(e.list_start()) + "\">\n";
            } else {
              out += "<ul>\n";
            }
            break;
          // No line break follows the tag: plain text stays on its line, while a nested paragraph
          // or list starts a new one through cr.
          case Tag::Item: cr(out); out += "<li>"; break;
          case Tag::Table:
            cr(out);
            out += "<table>\n";
            align_index = list.table(e).align_index;
            break;
          case Tag::TableHead: out += "<thead><tr>"; in_head = true; column = 0; break;
          case Tag::TableRow: out += "<tr>"; column = 0; break;
          case Tag::TableCell: {
            // align_index is where this table's columns begin in the shared list; with 4 there,
            // the third cell has column 2 and reads entry 6.
            Alignment a = list.alignments.at(align_index + column);
            out += in_head ? "<th" : "<td";
            out += align_attr(a);
            out += ">";
            break;
          }
          case Tag::Emphasis: out += "<em>"; break;
          case Tag::Strong: out += "<strong>"; break;
          case Tag::Strikethrough: out += "<del>"; break;
          case Tag::Link:
            out += "<a href=\"";
            if (e.link_kind == LinkKind::Email) out += "mailto:";
            escape_href(out, e.text);
            out += "\"";
            if (!list.title(e).empty()) {
              out += " title=\"";
              escape_html(out, list.title(e));
              out += "\"";
            }
            out += ">";
            break;
          case Tag::Image:
            out += "<img src=\"";
            escape_href(out, e.text);
            out += "\" alt=\"";
            image_titles.emplace_back(list.title(e));
            ++image_depth;
            break;
          default: break;
        }
        break;
      case EventKind::End:
        switch (e.tag) {
          case Tag::Paragraph: out += "</p>\n"; break;
          case Tag::Heading: out += "</h" + std::to_string(e.heading_level) + ">\n"; break;
          case Tag::BlockQuote: cr(out); out += "</blockquote>\n"; break;
          case Tag::CodeBlock: out += "</code></pre>\n"; break;
          case Tag::HtmlBlock: cr(out); break;
          case Tag::List: cr(out); out += e.ordered ? "</ol>\n" : "</ul>\n"; break;
          case Tag::Item: out += "</li>\n"; break;
          case Tag::Table: out += "</tbody></table>\n"; break;
          // Opens the body at once, and the table's End closes it, so a table without body rows
          // still gets a balanced, empty tbody.
          case Tag::TableHead: out += "</tr></thead><tbody>\n"; in_head = false; break;
          case Tag::TableRow: out += "</tr>\n"; break;
          case Tag::TableCell:
            out += in_head ? "</th>" : "</td>";
            ++column;
            break;
          case Tag::Emphasis: out += "</em>"; break;
          case Tag::Strong: out += "</strong>"; break;
          case Tag::Strikethrough: out += "</del>"; break;
          case Tag::Link: out += "</a>"; break;
          // An image's End never gets here, because the depth is still above zero then and the
          // switch for alt text handles it.
          default: break;
        }
        break;
    }
  }
  return out;
}

}  // namespace zymc::md::testing
