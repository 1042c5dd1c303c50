// The course layer's file work offered to Lisp: the course classes and their generic operations stay
// in Lisp, where course libraries specialise them; the file-system side is done here.
#include "courses/lisp_bindings.h"

#include <system_error>

#include "courses/course_files_io.h"
#include "language/embedded/boundary.h"

namespace courses {
namespace {

using embedded::Value;

[[noreturn]] void throw_file_error(const std::string& path, const std::string& what) {
  throw embedded::LispCondition("COMMON-LISP", "FILE-ERROR",
                                {embedded::keyword("PATHNAME"), embedded::make_string(path)}, what);
}

std::string arg_text(const std::vector<Value>& args, std::size_t i) { return args.at(i).to_utf8(); }

}  // namespace

void install_lisp_bindings() {
  embedded::define_function("MODEL", "%DIRECTORY-FILES", [](const std::vector<Value>& args) {
    std::vector<Value> items;
    for (const auto& p : directory_files(arg_text(args, 0), arg_text(args, 1)))
      items.push_back(embedded::make_string(p.string()));
    return embedded::make_list(items);
  });
  embedded::define_function("MODEL", "%DIRECTORY-SUBDIRECTORIES", [](const std::vector<Value>& args) {
    std::vector<Value> items;
    for (const auto& name : directory_subdirectories(arg_text(args, 0)))
      items.push_back(embedded::make_string(name));
    return embedded::make_list(items);
  });
  embedded::define_function("MODEL", "%READ-TEXT-FILE", [](const std::vector<Value>& args) {
    const std::string path = arg_text(args, 0);
    const bool first_line_only = args.size() > 1 && !args[1].is_nil();
    TextFileStart start;
    try {
      start = read_text_file(path, first_line_only);
    } catch (const std::system_error& e) {
      throw_file_error(path, e.what());
    }
    if (!start.first_line) return embedded::nil();
    return embedded::make_list({embedded::make_string(*start.first_line),
                                start.rest ? embedded::make_string(*start.rest) : embedded::nil(),
                                embedded::make_bool(start.line_break_after_first)});
  });
  embedded::define_function("MODEL", "%WRITE-FILE-ATOMICALLY", [](const std::vector<Value>& args) {
    const std::string path = arg_text(args, 0);
    try {
      write_file_atomically(path, arg_text(args, 1));
    } catch (const std::system_error& e) {
      throw_file_error(path, e.what());
    }
    return embedded::t();
  });
  embedded::define_function("MODEL", "%VALID-PATH-COMPONENT-P", [](const std::vector<Value>& args) {
    return embedded::make_bool(args.at(0).is_string() && valid_path_component(args[0].to_utf8()));
  });
  embedded::define_function("MODEL", "%LOG-BAD-INPUT", [](const std::vector<Value>& args) {
    log_bad_input(arg_text(args, 0));
    return embedded::nil();
  });
}

}  // namespace courses
