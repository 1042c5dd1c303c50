#pragma once
// UTF-8 text <-> Lisp strings. ECL's base strings keep raw bytes, so text is decoded here into
// extended strings of real characters.
#include <string>
#include <string_view>

#include "embedded/ecl_include.h"

namespace embedded {

cl_object utf8_to_lisp(std::string_view utf8);
std::string lisp_to_utf8(cl_object string);  // a string or string designator (symbol, character)

}  // namespace embedded
