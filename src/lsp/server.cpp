#include "lsp/server.hpp"

#include <cstdio>

#include "unicode/unicode.hpp"

namespace zymc::lsp {

void log_line(const std::string& line) {
  std::string text = line;
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string log_quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 1;
    const char32_t cp = unicode::decode(text, i, len);
    if (len == 0) len = 1;
    if (cp == U'"' || cp == U'\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == U'\n') {
      out += "\\n";
    } else if (cp == U'\r') {
      out += "\\r";
    } else if (cp == U'\t') {
      out += "\\t";
    } else if (!unicode::is_printable(cp)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(cp));
      out += hex;
    } else {
      unicode::append_utf8(out, cp);
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace zymc::lsp
