#pragma once
// The course layer's C++ functions offered to Lisp (package MODEL, internal "%" names).
namespace courses {
void install_lisp_bindings();
}
