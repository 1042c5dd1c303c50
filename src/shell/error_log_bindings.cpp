// The error log's operations as Lisp sees them (package UTILS): paths cross as namestrings.
#include <string>
#include <vector>

#include "embedded/boundary.h"
#include "shell/error_log.h"

namespace shell {
namespace {

using embedded::Value;

Value path_value(const std::filesystem::path& p) { return embedded::make_string(p.string()); }

// Keeps the order of the vector, so LOG-FILES reaches Lisp with the lowest number first.
Value path_list(const std::vector<std::filesystem::path>& paths) {
  std::vector<Value> items;
  for (const auto& p : paths) items.push_back(path_value(p));
  return embedded::make_list(items);
}

// Turns a write failure into the Lisp condition UTILS::LOG-WRITE-ERROR, with the message as its
// :TEXT argument. Being [[noreturn]], it lets the catch branch in %LOG-WRITE-ENTRY end without a
// value.
[[noreturn]] void throw_log_write_error(const std::string& text) {
  throw embedded::LispCondition("UTILS", "LOG-WRITE-ERROR",
                                {embedded::keyword("TEXT"), embedded::make_string(text)}, text);
}

}  // namespace

void install_error_log_bindings() {
  // Takes the five settings by position: directory, name prefix, type, maximum count, program name
  // and version. They replace the previous settings together; a missing argument makes at() throw
  // before log_init is reached, so the old settings stay.
  embedded::define_function("UTILS", "%LOG-INIT", [](const std::vector<Value>& a) {
    utils::LogSettings s;
    s.dir = std::filesystem::path(a.at(0).to_utf8());
    s.name_prefix = a.at(1).to_utf8();
    s.type = a.at(2).to_utf8();
    s.max_count = static_cast<int>(a.at(3).to_integer());
    s.program_name_and_version = a.at(4).to_utf8();
    utils::log_init(s);
    return embedded::nil();
  });
  embedded::define_function("UTILS", "%LOG-WRITE-ENTRY", [](const std::vector<Value>& a) {
    try {
      return path_value(utils::log_error_to_file(a.at(0).to_utf8(), a.at(1).to_utf8()));
    } catch (const utils::LogWriteError& e) {
      throw_log_write_error(e.what());
    }
  });
  embedded::define_function("UTILS", "LOG-FILE-PATHNAME", [](const std::vector<Value>& a) {
    // An integer names one file; no argument, or one that is not an integer, gives the wildcard
    // name for the whole set.
    if (!a.empty() && a[0].is_integer()) return path_value(utils::log_file_pathname(a[0].to_integer()));
    return embedded::make_string(utils::log_file_wildcard());
  });
  embedded::define_function("UTILS", "LOG-FILES", [](const std::vector<Value>&) { return path_list(utils::log_files()); });
  embedded::define_function("UTILS", "LOG-FILE-NUM", [](const std::vector<Value>& a) {
    return embedded::make_integer(utils::log_file_num(std::filesystem::path(a.at(0).to_utf8())));
  });
  embedded::define_function("UTILS", "NEXT-LOG-FILE-PATHNAME",
                            [](const std::vector<Value>&) { return path_value(utils::next_log_file_pathname()); });
  embedded::define_function("UTILS", "DELETE-OLDEST-LOG-FILES", [](const std::vector<Value>& a) {
    std::optional<int> max;
    // With no argument or NIL the optional stays empty, and delete_oldest_log_files then takes the
    // maximum count from the settings. An explicit 0 is different: it deletes all the log files.
    if (!a.empty() && !a[0].is_nil()) max = static_cast<int>(a[0].to_integer());
    utils::delete_oldest_log_files(max);
    return embedded::nil();
  });
  embedded::define_function("UTILS", "NEW-LOG-FILE-PATHNAME",
                            [](const std::vector<Value>&) { return path_value(utils::new_log_file_pathname()); });
  embedded::define_function("UTILS", "CURRENT-LOG-FILE", [](const std::vector<Value>&) {
    auto f = utils::current_log_file();
    // NIL tells Lisp that there is no log file yet.
    return f ? path_value(*f) : embedded::nil();
  });
  embedded::define_function("UTILS", "ALL-LOG-FILES-TEXT",
                            [](const std::vector<Value>&) { return embedded::make_string(utils::all_log_files_text()); });
}

}  // namespace shell
