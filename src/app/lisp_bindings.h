#pragma once
// Offers every layer's C++ functions to Lisp; called once, right after the Lisp system boots.
namespace app {
void install_all_lisp_bindings();
}
