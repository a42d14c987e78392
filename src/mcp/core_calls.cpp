/*
 * Runs the tree, describe and validate operations over an index context that the caller has
 * already opened, and passes each result through envelope_of. The context is taken by const
 * reference and nothing is kept between calls, so the three can be called in any order.
 */
#include "mcp/core_calls.hpp"

#include "mcp/results.hpp"
#include "ops/describe.hpp"
#include "ops/tree.hpp"
#include "ops/validate.hpp"

namespace zymc::mcp {

using ops::IndexContext;

// The limit is handed on still optional, so an absent one reaches ops::get_tree as absent and is
// not replaced here.
Json tree_page(const IndexContext& context, const std::optional<std::string>& ns, std::optional<std::uint32_t> limit,
               const std::optional<std::string>& cursor) {
  return envelope_of(ops::get_tree(context.workspace.objects, ns, limit, cursor));
}

// Only the loaded objects are needed for a card. `ref` goes on exactly as received, without
// trimming at this level.
Json describe_in_context(const IndexContext& context, const std::string& ref) {
  return envelope_of(ops::describe_object(context.workspace.objects, ref));
}

// An absent `file` must stay absent, because that is what selects the whole workspace. The view
// made from a present one borrows the caller's string, which therefore has to outlive the call.
// The optional type is spelled out because a string and nullopt have no common type for the
// conditional.
Json validate_in_context(const IndexContext& context, const std::optional<std::string>& file) {
  return envelope_of(ops::validate_workspace(context.root, context.workspace,
                                             file ? std::optional<std::string_view>(*file) : std::nullopt));
}

}  // namespace zymc::mcp
