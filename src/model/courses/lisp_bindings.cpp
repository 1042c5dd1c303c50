// The course layer's file work offered to Lisp: the course classes and their generic operations stay
// in Lisp, where course libraries specialise them; the file-system side is done here.
#include "model/courses/lisp_bindings.h"

#include <system_error>

#include "model/courses/course_files_io.h"
#include "embedded/boundary.h"
#include "model/courses/library_signatures.h"
#include "model/courses/startup_steps.h"
#include "model/courses/teacher_bindings.h"
#include "net/course_sync.h"
#include "net/mirror_bindings.h"
#include "net/sync.h"
#include "shell/paths.h"
#include "shell/preferences_accessors.h"

namespace courses {
namespace {

using embedded::Value;

// A COURSE-FILE-IO-ERROR whose report names the file and the cause in words ("Cannot write
// /…/student.lisp: No space left on device.").
[[noreturn]] void throw_file_error(const std::string& verb, const std::string& path, const std::system_error& e) {
  const std::string cause = write_protected(path) && e.code() == std::errc::permission_denied
                                ? std::string("the file is write-protected")
                                : e.code().message();
  const std::string reason = verb + " " + path + ": " + cause + ".";
  throw embedded::LispCondition(
      "MODEL", "COURSE-FILE-IO-ERROR",
      {embedded::keyword("PATHNAME"), embedded::make_string(path), embedded::keyword("REASON"),
       embedded::make_string(reason)},
      reason);
}

std::string arg_text(const std::vector<Value>& args, std::size_t i) { return args.at(i).to_utf8(); }

Value path_list(const std::vector<std::filesystem::path>& paths) {
  std::vector<Value> items;
  for (const auto& p : paths) items.push_back(embedded::make_string(p.string()));
  return embedded::make_list(items);
}

// The keyword arguments after the fixed ones: (:KEY value ...).
Value keyword_argument(const std::vector<Value>& args, std::size_t first, const char* name) {
  for (std::size_t i = first; i + 1 < args.size(); i += 2)
    if (args[i].is_symbol() && args[i].to_utf8() == name) return args[i + 1];
  return embedded::nil();
}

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
      throw_file_error("Cannot read", path, e);
    }
    if (!start.first_line) return embedded::nil();
    return embedded::make_list({embedded::make_string(*start.first_line),
                                start.rest ? embedded::make_string(*start.rest) : embedded::nil(),
                                embedded::make_bool(start.line_break_after_first), embedded::make_bool(!start.utf8)});
  });
  embedded::define_function("MODEL", "%WRITE-SOURCE-FILE", [](const std::vector<Value>& args) {
    const std::string path = arg_text(args, 0);
    try {
      write_source_file(path, arg_text(args, 1));
    } catch (const std::system_error& e) {
      throw_file_error("Cannot write", path, e);
    }
    return embedded::t();
  });
  // SYNC of a relative directory of the server root into the local mirror (depth, spare deletion).
  embedded::define_function("MODEL", "%MIRROR-DIRECTORY", [](const std::vector<Value>& args) {
    net::SyncOptions options;
    if (args.size() > 1 && args[1].is_integer()) options.depth = static_cast<int>(args[1].to_integer());
    options.delete_spare_p = args.size() > 2 && !args[2].is_nil();
    // An abort answers :ABORTED, so that the run ends as aborted rather than as a failed mirror.
    const shell::Path relative = shell::Path::relative(arg_text(args, 0));
    return net::run_mirror([&] { return net::sync(relative, options); });
  });
  // The mirror runs of a course load: a directory of the course tree with its file types, spare
  // deletion, if-exists policy and signed code type; answers the files written.
  embedded::define_function("MODEL", "%MIRROR-COURSE-DIRECTORY", [](const std::vector<Value>& args) {
    net::SyncOptions options;
    const Value types = keyword_argument(args, 1, "TYPES");
    if (!types.is_nil()) {
      std::vector<std::string> list;
      for (const Value& t : embedded::list_elements(types)) list.push_back(t.to_utf8());
      options.types = list;
    }
    options.delete_spare_p = !keyword_argument(args, 1, "DELETE-SPARE-P").is_nil();
    const Value if_exists = keyword_argument(args, 1, "IF-EXISTS");
    if (!if_exists.is_nil() && if_exists.to_utf8() == "DELETE-OR-NEW-NAME")
      options.if_file_exists = net::IfExistsPolicy::delete_or_new_name;
    // Compiled libraries replace the mirrored ones only as pairs that verify with the library keys.
    const Value signed_code = keyword_argument(args, 1, "SIGNED-CODE");
    if (!signed_code.is_nil())
      options.signed_pairs = net::SignedPairs{signed_code.to_utf8(), "course library", courses::library_pair_problem};
    const shell::Path relative = shell::Path::relative(arg_text(args, 0));
    return net::run_mirror([&] { return net::sync(relative, options); });
  });
  embedded::define_function("MODEL", "%DOWNLOAD-STUDENT-FILES", [](const std::vector<Value>& args) {
    net::StudentFilesCourse course;
    course.name = arg_text(args, 0);
    course.year = args.at(1).to_integer();
    if (args.size() > 2 && args[2].is_integer()) course.current_lecture = args[2].to_integer();
    auto places = net::default_student_files_places(course, []() -> std::optional<shell::Path> {
      const shell::LispData chosen = prefs::local_usr_dir();
      if (chosen.is_string()) return shell::Path::local(chosen.text(), true);
      return std::nullopt;
    });
    return net::run_mirror([&] {
      return net::download_student_files(course, places, courses::targ_sync_root_does_not_exist_handler);
    });
  });
  // NIL when the compiled library may be loaded, else why not.
  embedded::define_function("MODEL", "%LIBRARY-SIGNATURE-PROBLEM", [](const std::vector<Value>& args) {
    auto problem = courses::library_signature_problem(arg_text(args, 0));
    return problem ? embedded::make_string(*problem) : embedded::nil();
  });
  embedded::define_function("MODEL", "%VALID-PATH-COMPONENT-P", [](const std::vector<Value>& args) {
    return embedded::make_bool(args.at(0).is_string() && valid_path_component(args[0].to_utf8()));
  });
  embedded::define_function("MODEL", "%LOG-BAD-INPUT", [](const std::vector<Value>& args) {
    log_bad_input(arg_text(args, 0));
    return embedded::nil();
  });
  install_teacher_bindings();
}

}  // namespace courses
