// NUL characters written as U+FFFD.
#include "text/nul_text.hpp"

namespace zymc::text {

// Copies the stretch before each NUL in one append, then adds the three bytes of U+FFFD; adjacent
// NULs give empty stretches between them.
void append_nul_replaced(std::string& out, std::string_view source) {
  for (std::size_t at = 0; at < source.size();) {
    const std::size_t nul = source.find('\0', at);
    out.append(source.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
    if (nul == std::string_view::npos) break;
    out += "\xEF\xBF\xBD";
    at = nul + 1;
  }
}

}  // namespace zymc::text
