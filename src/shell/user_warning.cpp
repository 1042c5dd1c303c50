#include "shell/user_warning.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "embedded/boundary.h"

namespace utils {
namespace {

thread_local UserWarningHandler* innermost = nullptr;

std::mutex display_mutex;
WarningDisplay current_display;

void standard_error_display(const std::string& text) { std::fprintf(stderr, "Warning: %s\n", text.c_str()); }

}  // namespace

UserWarningHandler::UserWarningHandler(std::function<void(const std::string&)> handler)
    : handler_(std::move(handler)), depth_(embedded::boundary_depth()), outer_(innermost) {
  innermost = this;
}

UserWarningHandler::~UserWarningHandler() { innermost = outer_; }

bool UserWarningHandler::offer(const std::string& text, int boundary_depth) {
  for (UserWarningHandler* h = innermost; h; h = h->outer_) {
    if (h->depth_ < boundary_depth) return false;  // outer handlers are reached through outer Lisp frames
    if (h->depth_ == boundary_depth) {
      // While it runs, the handler and those inside it are not active (as for a Lisp handler).
      UserWarningHandler* saved = innermost;
      innermost = h->outer_;
      try {
        h->handler_(text);
      } catch (...) {
        innermost = saved;
        throw;
      }
      innermost = saved;
      return true;
    }
  }
  return false;
}

void user_warn(const std::string& text) {
  if (embedded::thread_is_lisp()) {
    embedded::CallResult r = embedded::call("UTILS", "%USER-WARN-TEXT", {embedded::make_string(text)});
    // Aborted: a Lisp handler outside this C++ code took the warning and tried to leave; the
    // exit stops at the boundary (it may not cross C++ frames) and the C++ caller goes on.
    if (r.ok() || r.status == embedded::CallResult::Status::Aborted) return;
    std::fprintf(stderr, "varnix: a warning could not be signalled: %s\n", r.message.c_str());
  }
  // Without Lisp every C++ handler on this thread is in one chain, innermost first.
  if (innermost) {
    UserWarningHandler::offer(text, innermost->depth_);
    return;
  }
  display_warning_no_muffle(text);
}

void display_warning_no_muffle(const std::string& text) {
  WarningDisplay display;
  {
    std::lock_guard<std::mutex> lock(display_mutex);
    display = current_display;
  }
  if (display) {
    display(text);
  } else {
    standard_error_display(text);
  }
}

WarningDisplay set_warning_display(WarningDisplay display) {
  std::lock_guard<std::mutex> lock(display_mutex);
  return std::exchange(current_display, std::move(display));
}

}  // namespace utils

namespace shell {

void install_user_warning_bindings() {
  using embedded::Value;
  embedded::define_function("UTILS", "%HOST-WARNING-HANDLER", [](const std::vector<Value>& a) {
    return embedded::make_bool(utils::UserWarningHandler::offer(a.at(0).to_utf8(), static_cast<int>(a.at(1).to_integer())));
  });
  embedded::define_function("UTILS", "%SHOW-WARNING-TEXT", [](const std::vector<Value>& a) {
    utils::display_warning_no_muffle(a.at(0).to_utf8());
    return embedded::nil();
  });
}

}  // namespace shell
