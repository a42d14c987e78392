// How a written value text reads back. The writer uses these checks to decide when a
// text value has to be quoted so that parsing the output gives the same string again.
#pragma once

#include <string_view>

#include "json/json.hpp"

namespace zymc::rebuild {

// The value that an inline field value text (the part after "key:") or a table cell
// reads back as.
Json read_scalar(std::string_view text);

// The value of one item of a bracketed inline array.
Json read_array_item(std::string_view item);

// True when `text`, read as an inline field value, comes out as a string although it
// looks like a number in a form the value grammar refuses ("1e5", "0x1F", "+5", a
// magnitude out of range); the parser reports such values, so they are written quoted.
bool looks_like_unsupported_number(std::string_view text);

// True when `text`, written as one item of a bracketed inline array, is scanned as
// exactly one item: no comma outside quotes and brackets, and it leaves no bracket or
// quote open for the items after it.
bool scans_as_one_item(std::string_view text);

// True when `text`, written as the last item of a bracketed inline array, is scanned as
// exactly one item: as scans_as_one_item, except that a quote may stay open (only the
// closing bracket, which ends the value anyway, follows it).
bool scans_as_last_item(std::string_view text);

}  // namespace zymc::rebuild
