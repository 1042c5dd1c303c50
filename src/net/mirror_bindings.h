#pragma once
// The mirror runs and the network switch offered to Lisp in package MODEL (mirror.lisp).
namespace net {
void install_mirror_lisp_bindings();
}  // namespace net
