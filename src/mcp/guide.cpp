#include "mcp/guide.hpp"

namespace zymc::mcp {
namespace {

constexpr std::string_view kGuide = R"ZYMGUIDE(# ZYMC: Guide for AI Agents [[zymc_guide]]

Practical guide to the ZYM.md format for AI agents

- version: 2.0.1
)ZYMGUIDE";

}  // namespace

std::string_view agent_guide() { return kGuide; }

}  // namespace zymc::mcp
