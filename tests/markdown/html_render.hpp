// A small HTML renderer over the event stream, shaped like the reference CommonMark
// output so the conformance examples can be compared.
#pragma once

#include <string>

#include "markdown/event.hpp"

namespace zymc::md::testing {

std::string render_html(const EventList& events);

}  // namespace zymc::md::testing
