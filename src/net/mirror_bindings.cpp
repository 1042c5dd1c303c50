// The mirror's host functions for Lisp (package MODEL, see mirror.lisp).
#include "net/mirror_bindings.h"

#include "embedded/boundary.h"
#include "embedded/value.h"
#include "net/course_sync.h"
#include "net/network.h"
#include "shell/startup.h"

namespace net {

using embedded::Value;

// The written files as namestrings, or :ABORTED; an HTTP error status crosses as the Lisp
// condition MODEL:HTTP-ERROR-CONDITION, a serious condition that is not an error.
Value run_mirror(const std::function<std::vector<std::filesystem::path>()>& run) {
  try {
    std::vector<Value> names;
    // Conversion starts only after run() has returned, so an aborted run never yields a partial
    // list.
    for (const auto& f : run()) names.push_back(embedded::make_string(f.string()));
    return embedded::make_list(names);
  } catch (const net::SyncAborted&) {
    // An abort is an ordinary return value, so Lisp callers must tell this keyword from a list of
    // files. Exceptions other than the two caught here, such as HttpError, pass through.
    return embedded::keyword("ABORTED");
  } catch (const utils::HttpErrorCondition& c) {
    throw embedded::LispCondition("MODEL", "HTTP-ERROR-CONDITION",
                                  {embedded::keyword("PATH"), embedded::make_string(c.path().namestring()),
                                   embedded::keyword("STATUS-CODE"), embedded::make_integer(c.status_code()),
                                   embedded::keyword("STATUS-TEXT"), embedded::make_string(c.status_text())},
                                  c.what());
  }
}

void install_mirror_lisp_bindings() {
  embedded::define_function("MODEL", "NETWORK-USED-P", [](const std::vector<Value>&) {
    return embedded::make_bool(net::network_used_p());
  });
  // Not a pure query: it answers false at once while offline, and a failed check switches the
  // network off.
  embedded::define_function("MODEL", "CHECK-APP-VERSION", [](const std::vector<Value>&) {
    return embedded::make_bool(net::check_app_version(shell::program_version()));
  });
  embedded::define_function("MODEL", "%SYNC-PATCHES", [](const std::vector<Value>&) {
    // The call is wrapped in a lambda so that its exceptions arise inside run_mirror's try block.
    return run_mirror([] { return net::sync_patches(); });
  });
  embedded::define_function("MODEL", "%SYNC-ROOT", [](const std::vector<Value>&) {
    return run_mirror([] { return net::sync_root(); });
  });
  embedded::define_function("MODEL", "%SYNC-TEACHER-FILES", [](const std::vector<Value>& args) {
    // Arguments are converted before run_mirror starts, so a missing one (at() throws) is not
    // translated there.
    std::string name = args.at(0).to_utf8();
    long long year = args.at(1).to_integer();
    // Capturing by reference works because run_mirror calls the function before it returns and
    // does not keep it.
    return run_mirror([&] { return net::sync_teacher_files(name, year); });
  });
}

}  // namespace net
