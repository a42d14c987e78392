// A small shop workspace for the feature tests, with non-ASCII text: the workspace "shop"
// with a namespace "billing", files the editor opens and files that stay on disk.
#pragma once

#include <string>
#include <vector>

#include "lsp/discovery.hpp"
#include "lsp/fixture.hpp"
#include "lsp/session/text_sync.hpp"

namespace zymc::lsp::features {

// One row of a table of requests: a file relative to the scratch folder, a position and the
// answer in the test's own short form.
struct PositionCase {
  std::string file;
  std::uint32_t line;
  std::uint32_t character;
  std::string answer;
};

class HandlerTest : public LspTest {
 protected:
  // shop/people.zym.md (line numbers 0-based):
  //   0 # Users ✓ [[user: Person]]     3 - email: héllo
  //   5 ## Home [[address: Place]]      7 - city: Zürich
  static constexpr const char* kPeople =
      "# Users \xE2\x9C\x93 [[user: Person]]\n"
      "\n"
      "- name: J\xC3\xB6rg\n"
      "- email: h\xC3\xA9llo\n"
      "\n"
      "## Home [[address: Place]]\n"
      "\n"
      "- city: Z\xC3\xBCrich\n";
  // shop/billing/invoices.zym.md:
  //   0 # Invoice 😀 [[inv1: Invoice]]   2 - owner: 😀 [[#user]]   3 - mail: [[#user.email]]
  //   4 - home: [[#user.address]]         5 - again: [[#user]] [[#user]]
  static constexpr const char* kInvoices =
      "# Invoice \xF0\x9F\x98\x80 [[inv1: Invoice]]\n"
      "\n"
      "- owner: \xF0\x9F\x98\x80 [[#user]]\n"
      "- mail: [[#user.email]]\n"
      "- home: [[#user.address]]\n"
      "- again: [[#user]] [[#user]]\n";

  void SetUp() override {
    LspTest::SetUp();
    write("shop/readme.zym.md", "# Shop [[shop: __Workspace]]\n");
    write("shop/billing/readme.zym.md", "# Billing [[billing: __Namespace]]\n");
    write("shop/people.zym.md", kPeople);
    write("shop/billing/invoices.zym.md", kInvoices);
    index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  }

  // Opens a file in the editor with `text`.
  void open(const std::string& rel, const std::string& text) {
    did_open(*server_, document_params(uri(rel), &text));
  }

  // params of a request at a position of a file.
  Json at(const std::string& rel, std::uint32_t line, std::uint32_t character) const {
    Json params = document_params(uri(rel));
    params["position"] = Json::object();
    params["position"]["line"] = line;
    params["position"]["character"] = character;
    return params;
  }
};

}  // namespace zymc::lsp::features
