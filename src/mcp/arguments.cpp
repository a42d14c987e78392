/*
 * Turns JSON values into typed argument fields and publishes the matching JSON Schemas. On the way
 * out, record_schema asks member_schema for one property per member and marks the text members as
 * required. On the way in, the decoders check a value's JSON type and range, store it through
 * `out`, and return nothing on success or a message on failure. Type errors go through
 * invalid_type, which has describe_json_value quote the offending value. No state is kept between
 * calls, so schema and decoding agree only because both follow the same three member types.
 */
#include "mcp/arguments.hpp"

#include <cstdio>

namespace zymc::mcp {
namespace {

// Keys are written in the order in which they should be published, with the description first. The
// switch has no default: a new MemberType without a case here would yield a schema with a
// description and no "type".
Json member_schema(const MemberSchema& m) {
  Json s = Json::object();
  s["description"] = m.description;
  switch (m.type) {
    case MemberType::Text:
      s["type"] = "string";
      break;
    case MemberType::OptionalText:
      s["type"] = "string";
      // An optional member may be left out or be sent as an explicit null, and the decoders treat
      // both as no value. The schema has to say so, or a client that checks its input would hold
      // back a null that the decoder accepts.
      s["nullable"] = true;
      break;
    case MemberType::OptionalU32:
      s["type"] = "integer";
      s["format"] = "uint32";
      // Only the lower bound is spelled out. The upper one, 4294967295, is implied by the format
      // and enforced in decode_u32.
      s["minimum"] = 0;
      s["nullable"] = true;
      break;
  }
  return s;
}

// A text as a string literal: in double quotes, with quotes, backslashes and control
// characters escaped.
std::string string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and so less than
    // 0x20. As unsigned values they reach the default case and are copied: the two UTF-8 bytes C3
    // A9 stay as they are.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // A zero byte can turn up in the middle of the text, since the view carries its own length
      // and the loop does not stop there.
      case '\0': out += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(u));
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out += '"';
  return out;
}

// For the number 5 where a text is expected, the message reads: invalid type: integer `5`,
// expected a string.
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

}  // namespace

// Member keys must be distinct. A repeated key would replace the earlier property, while a
// repeated text member would still be listed twice under "required".
Json record_schema(std::string_view title, const std::vector<MemberSchema>& members) {
  Json schema = Json::object();
  schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  schema["title"] = title;
  schema["type"] = "object";
  Json properties = Json::object();
  Json required = Json::array();
  for (const auto& m : members) {
    properties[std::string(m.key)] = member_schema(m);
    // Optional members are left out of "required", which matches ArgumentRecord::decode: it
    // reports a missing field only for text members.
    if (m.type == MemberType::Text) required.push_back(m.key);
  }
  // Both containers are filled first and moved in last, so "properties" precedes "required". An
  // empty `members` still gives both keys, as an empty object and an empty array.
  schema["properties"] = std::move(properties);
  schema["required"] = std::move(required);
  return schema;
}

// "properties" is written even though it is empty, so a reader can look it up in this schema just
// as in one from record_schema.
Json empty_input_schema() {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = Json::object();
  return schema;
}

// Scalars are quoted with their value, arrays and objects by their type alone, so a large
// container in the wrong place does not swell the message.
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    // Unsigned integers have their own case because they may exceed the signed range:
    // 18446744073709551615 read as int64 would be printed as -1.
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + json::format_double(value.get<double>()) + "`";
    case Json::value_t::string:
      // The text is escaped, so a value with line breaks or quotes still gives a one-line message:
      // a"b is shown as string "a\"b".
      return "string " + string_literal(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // Covers the kinds that JSON text cannot express, such as the library's binary values.
    default:
      return "value";
  }
}

// On failure `out` keeps what it held before. Null is refused here like any other value that is
// not a string, since this overload serves the required members.
std::optional<std::string> decode_text(const Json& value, std::string& out) {
  if (!value.is_string()) return invalid_type(value, "a string");
  out = value.get<std::string>();
  return std::nullopt;
}

// Null counts as success and clears the field, so a value stored earlier does not survive a later
// null for the same member.
std::optional<std::string> decode_text(const Json& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return std::nullopt;
  }
  // emplace() creates an empty string for the other overload to fill. When that one fails, `out`
  // is left holding the empty string instead of no value, so a caller must drop the record on an
  // error, as ArgumentRecord::decode does.
  return decode_text(value, out.emplace());
}

// The order of the branches matters: the library's is_number_integer() is also true for unsigned
// values, so these must be taken out first. Otherwise 9223372036854775808 would be read as int64
// and reported as a negative number. A refused value leaves `out` unchanged.
std::optional<std::string> decode_u32(const Json& value, std::optional<std::uint32_t>& out) {
  if (value.is_null()) {
    out.reset();
  } else if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    // The range is checked on the 64-bit value before narrowing: 4294967295 is stored, while
    // 4294967296 is refused and would otherwise wrap to 0.
    if (n > 0xFFFFFFFFull) return "invalid value: integer `" + std::to_string(n) + "`, expected u32";
    out = static_cast<std::uint32_t>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < 0 || n > 0xFFFFFFFFll) return "invalid value: integer `" + std::to_string(n) + "`, expected u32";
    out = static_cast<std::uint32_t>(n);
  } else {
    // Numbers are not converted from other forms: 3.0 is a floating point value and "3" a string,
    // and both are refused as the wrong type.
    return invalid_type(value, "u32");
  }
  return std::nullopt;
}

}  // namespace zymc::mcp
