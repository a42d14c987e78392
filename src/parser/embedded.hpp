// Readers of embedded YAML and JSON blocks: the content of one fenced block becomes one
// JSON value, or the read fails and the caller keeps the fenced text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "json/json.hpp"

namespace zymc::parser {

// Bounds of the YAML reader: nodes copied in by alias expansion, and nesting of
// collections. A document past either fails.
inline constexpr std::size_t kMaxYamlAliasNodes = 100000;
inline constexpr int kMaxYamlDepth = 256;

// True for the float form of the YAML 1.2 core schema, which takes in plain decimal
// integers too: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_yaml_core_float(std::string_view s);

// One YAML document as JSON: mappings become objects in document order, sequences
// arrays; plain scalars resolved by the YAML 1.2 core schema (null, booleans, decimal,
// 0o octal and 0x hex integers, floats), quoted and block scalars stay strings. Empty on
// a syntax error (repeated keys included), several documents, a non-scalar key, a
// non-finite number, or a document past the bounds above. Writes nothing to stderr.
std::optional<Json> read_embedded_yaml(std::string_view text);

// Exactly one JSON value with optional blanks around it, object key order kept. Empty on
// anything else.
std::optional<Json> read_embedded_json(std::string_view text);

// read_embedded_yaml for the field type "yaml", read_embedded_json for "json"; empty for
// any other type word.
std::optional<Json> read_embedded(std::string_view field_type, std::string_view text);

}  // namespace zymc::parser
