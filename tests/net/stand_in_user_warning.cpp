// A stand-in for the shell's user-warning channel, linked into the network tests only while the
// shell's own implementation is not in the tree (tests/net/CMakeLists.txt checks).
#include <cstdio>
#include <functional>
#include <vector>

#include "shell/user_warning.h"

namespace model {

namespace {
thread_local std::vector<std::function<void(const std::string&)>*> handlers;
}

void user_warn(const std::string& text) {
  if (!handlers.empty())
    (*handlers.back())(text);
  else
    std::fprintf(stderr, "user warning: %s\n", text.c_str());
}
UserWarningHandler::UserWarningHandler(std::function<void(const std::string&)> h) {
  handlers.push_back(new std::function<void(const std::string&)>(std::move(h)));
}
UserWarningHandler::~UserWarningHandler() {
  delete handlers.back();
  handlers.pop_back();
}

}  // namespace model
