// The maps of a stored object that only an answer about one of its fields reads (the types,
// syntax words and positions of its fields), kept packed beside the object in a few bytes
// instead of as maps, and put back on a copy of the object when such an answer needs them.
#pragma once

#include <string>
#include <string_view>

#include "json/json.hpp"

namespace zymc::lsp {

// Takes the maps out of `object` and gives them packed; empty when it has none.
std::string take_field_details(Json& object);

// Puts the maps that `details` holds back into `object`, after its other keys.
void put_field_details(Json& object, std::string_view details);

}  // namespace zymc::lsp
