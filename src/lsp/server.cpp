#include "lsp/server.hpp"

#include <cstdio>

namespace zymc::lsp {

void log_line(const std::string& line) {
  std::string text = line;
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace zymc::lsp
