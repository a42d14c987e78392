/*
 * Makes a uniquely named scratch directory, writes files below it and deletes the whole tree at
 * destruction; a failed creation is reported as a test failure and leaves path_ empty, so that
 * nothing is removed.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <system_error>

namespace zymc::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "zymc-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a scratch folder from " << templ;
    return;
  }
  path_ = fs::canonical(templ);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& relative, std::string_view bytes) const {
  const fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
  if (!out) ADD_FAILURE() << "cannot write " << p;
  return p;
}

}  // namespace zymc::testing
