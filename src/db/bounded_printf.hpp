// printf() and format() for the index connection: the engine's own formatting, refused
// before it starts when a "%c" repeat would pass the length bound, and answering "string
// or blob too big" instead of null for a text past the bound.
//
// The engine repeats a "%c" character (precision N: N copies) one append at a time and
// goes on counting after its text has reached the bound, without looking at the
// connection's interrupt: "%.*c" with 2,147,483,647 runs some 20 s of CPU that no time
// limit can stop. Every other width and precision of its formats fails at once at the
// bound, or costs no more than the bound.
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "db/result.hpp"

namespace zymc::db {

// Installs both functions on `conn` (they override the engine's for that connection
// only). The engine's formatting runs on a private in-memory connection owned by the
// functions and closed with `conn`.
Status install_bounded_printf(sqlite3* conn);

// The copies that the "%c" conversions of `format` would write, counting each
// precision as the engine reads it (a "*" taking the next of `argc` arguments, after the
// format, as an integer), summed; the sum stops growing once it passes `bound`.
std::int64_t char_repeats(const char* format, int argc, sqlite3_value** argv, std::int64_t bound);

}  // namespace zymc::db
