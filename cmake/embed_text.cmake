# Writes OUTPUT: a C++ source that defines `std::string_view NAMESPACE::FUNCTION()`, which
# returns the bytes of INPUT exactly as they are in the file.
#
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DHEADER=dir/file.hpp -DNAMESPACE=ns -DFUNCTION=name -P embed_text.cmake
get_filename_component(input_name "${INPUT}" NAME)
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixteen bytes a line, each written as a character literal.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REPEAT "'[^']*'," 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}"
"// Generated from ${input_name} by embed_text.cmake; edit that file instead.
#include \"${HEADER}\"

namespace ${NAMESPACE} {
namespace {

constexpr char kBytes[${size} + 1] = {
    ${bytes}'\\0'};

}  // namespace

std::string_view ${FUNCTION}() { return std::string_view(kBytes, ${size}); }

}  // namespace ${NAMESPACE}
")
