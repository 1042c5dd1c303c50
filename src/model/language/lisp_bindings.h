#pragma once
// The taught-language layer's C++ functions offered to Lisp (package MODEL, internal "%" names).
namespace language {
void install_lisp_bindings();
}
