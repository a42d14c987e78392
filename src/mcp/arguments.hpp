// The argument records of the MCP tools as a call meets them: each record's members (key,
// field, description), the input schema published for it, and the decoding of a call's
// `arguments` object straight into the record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace zymc::mcp {

enum class MemberType : std::uint8_t { Text, OptionalText, OptionalU32 };

// The description of the "path" member that every record opens with.
inline constexpr std::string_view kPathDescription =
    "Any file or directory inside the target ZYMC workspace (locates the workspace root).";

// One member of a record in its schema form.
struct MemberSchema {
  std::string_view key;
  MemberType type;
  std::string_view description;
};

// The JSON Schema (2020-12) of a record: "$schema", "title", "type", "properties" with one
// member schema per member in order, "required" with the text members.
Json record_schema(std::string_view title, const std::vector<MemberSchema>& members);
// The fixed schema of the tool that takes no arguments: {"type": "object", "properties": {}}.
Json empty_input_schema();

// The description of a JSON value inside "invalid type: {}, expected {}".
std::string describe_json_value(const Json& value);

// The decoding of one member value: the error message of a value of the wrong type or
// range, or nothing when it was stored. A null optional member stores nothing.
std::optional<std::string> decode_text(const Json& value, std::string& out);
std::optional<std::string> decode_text(const Json& value, std::optional<std::string>& out);
std::optional<std::string> decode_u32(const Json& value, std::optional<std::uint32_t>& out);

// A record type P and its members, each bound to a field of P. The first member is always
// "path" (P::path).
template <class P>
class ArgumentRecord {
 public:
  using Field = std::variant<std::string P::*, std::optional<std::string> P::*, std::optional<std::uint32_t> P::*>;
  struct Member {
    std::string_view key;
    Field field;
    std::string_view description;
  };

  ArgumentRecord(std::string_view title, std::vector<Member> members) : title_(title) {
    members_.push_back({"path", &P::path, kPathDescription});
    for (Member& m : members) members_.push_back(m);
  }

  Json schema() const {
    std::vector<MemberSchema> members;
    for (const Member& m : members_) members.push_back({m.key, static_cast<MemberType>(m.field.index()), m.description});
    return record_schema(title_, members);
  }

  // Decodes `arguments` (null or absent: an empty object) into the record. Entries are
  // taken in order; a key that names no member is skipped unseen; the first value of the
  // wrong type ends the decoding; then the first text member that was not supplied is
  // reported missing. Failure: the decoder's message, such as "missing field `path`".
  std::variant<P, std::string> decode(const Json* arguments) const {
    P record{};
    std::vector<bool> seen(members_.size(), false);
    static const Json kEmpty = Json::object();
    const Json& args = arguments != nullptr && arguments->is_object() ? *arguments : kEmpty;
    for (auto it = args.begin(); it != args.end(); ++it) {
      for (std::size_t i = 0; i < members_.size(); ++i) {
        if (members_[i].key != it.key()) continue;
        const Json& value = it.value();
        std::optional<std::string> failed =
            std::visit([&](auto field) { return decode_member(value, record.*field); }, members_[i].field);
        if (failed) return std::move(*failed);
        seen[i] = !value.is_null();
        break;
      }
    }
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].field.index() == 0 && !seen[i]) return "missing field `" + std::string(members_[i].key) + "`";
    }
    return record;
  }

 private:
  static std::optional<std::string> decode_member(const Json& value, std::string& out) { return decode_text(value, out); }
  static std::optional<std::string> decode_member(const Json& value, std::optional<std::string>& out) {
    return decode_text(value, out);
  }
  static std::optional<std::string> decode_member(const Json& value, std::optional<std::uint32_t>& out) {
    return decode_u32(value, out);
  }

  std::string_view title_;
  std::vector<Member> members_;
};

}  // namespace zymc::mcp
