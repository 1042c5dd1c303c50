/*
 * Registers C++ operations as Lisp functions and converts their arguments and results. Paths
 * arrive as strings or pathnames, become Path values and go back as namestrings; preference values
 * and preference paths cross as printed Lisp text that is parsed here. Small helpers register
 * families of path functions that share a signature, and the rest are defined one by one.
 * Installing the preferences also calls into Lisp, so the MODEL functions DEFPREF-OLD-PATH-PAIRS
 * and DEFINE-TABLE-PREFERENCES must be defined before install_lisp_bindings runs.
 */
#include "shell/lisp_bindings.h"

#include <string>
#include <vector>

#include "embedded/boundary.h"
#include "shell/lisp_data.h"
#include "shell/paths.h"
#include "shell/patches.h"
#include "shell/preferences.h"
#include "shell/preferences_accessors.h"
#include "shell/startup.h"

namespace shell {

// Answers a reference to the one shared function object, so callers install a beep by assigning to
// it. It starts out empty, and calling an empty std::function throws, so test it first as %BEEP
// does.
std::function<void()>& beeper() {
  static std::function<void()> beep;
  return beep;
}

namespace {

using embedded::Value;
using shell::Path;

// A namestring or a pathname argument as text.
std::string text_arg(const Value& v) {
  // A string is taken as it is; another value goes through Lisp's NAMESTRING, and a Lisp error
  // there is thrown on to the caller.
  if (v.is_string()) return v.to_utf8();
  return embedded::call_or_throw("COMMON-LISP", "NAMESTRING", {v}).to_utf8();
}

// A missing argument gives the empty Path, which is how the optional path of the builders and
// course functions gets its default. With two arguments given, index 2 is past the end and yields
// Path().
Path path_arg(const std::vector<Value>& args, std::size_t i) {
  if (i >= args.size()) return Path();
  return shell::path_from_namestring(text_arg(args[i]));
}

Value name_of(const Path& p) { return embedded::make_string(p.namestring()); }

// A path operation with an optional relative path merged onto its base.
void define_path_builder(const char* name, Path (*builder)(const Path&)) {
  // The pair is the least and greatest number of arguments. The lambda keeps a copy of the
  // function pointer, so it stays usable after this helper returns.
  embedded::define_function("MODEL", name, {0, 1}, [builder](const std::vector<Value>& args) {
    return name_of(builder(path_arg(args, 0)));
  });
}

void define_path_predicate(const char* name, bool (*predicate)(const Path&)) {
  embedded::define_function("MODEL", name, {1, 1}, [predicate](const std::vector<Value>& args) {
    return embedded::make_bool(predicate(path_arg(args, 0)));
  });
}

void define_path_text(const char* name, std::string (*op)(const Path&)) {
  embedded::define_function("MODEL", name, {1, 1}, [op](const std::vector<Value>& args) {
    return embedded::make_string(op(path_arg(args, 0)));
  });
}

// Parses a printed list such as ("Course" "Server") into its strings, in order. Data that is not a
// list, or has an element that is not a string, is refused with the whole printed text in the
// message, so a bad path does not reach the store.
shell::PreferencePath path_list(const std::string& printed) {
  shell::LispData d = shell::read_lisp_data(printed);
  if (!d.is_list()) throw shell::PreferenceError("A preference path must be a list of strings: " + printed + ". ");
  shell::PreferencePath path;
  for (const shell::LispData& item : d.items()) {
    if (!item.is_string())
      throw shell::PreferenceError("A preference path must be a list of strings: " + printed + ". ");
    path.push_back(item.text());
  }
  return path;
}

void install_paths() {
  // The lambdas capture nothing, so they convert to the plain function pointer that
  // define_path_builder takes.
  define_path_builder("APP-DATA-PATH", [](const Path& p) { return shell::app_data_path(p); });
  define_path_builder("LOCAL-SYNC-PATH", [](const Path& p) { return shell::local_sync_path(p); });
  define_path_builder("REMOTE-SYNC-PATH", [](const Path& p) { return shell::remote_sync_path(p); });
  define_path_builder("COURSES-SUBPATH", [](const Path& p) { return shell::courses_subpath(p); });
  define_path_builder("LOCAL-STUDENT-PATH", [](const Path& p) { return shell::local_student_path(p); });
  define_path_builder("DIR-BUTLAST", [](const Path& p) { return shell::dir_butlast(p); });
  define_path_predicate("REMOTE-PATH-P", shell::remote_path_p);
  define_path_predicate("LOCAL-PATH-P", shell::local_path_p);
  define_path_predicate("IN-APP-DATA-PATH-P", shell::in_app_data_path_p);
  define_path_predicate("SOURCE-FILE-READ-ONLY-P", shell::source_file_read_only_p);
  define_path_predicate("DIRP", shell::dirp);
  define_path_text("DIRECTORY-NAME", shell::directory_name);
  define_path_text("DIR-LAST", shell::dir_last);
  define_path_text("FILE-OR-DIR-NAMESTRING", shell::file_or_dir_namestring);
  embedded::define_function("MODEL", "DOCUMENT-PATH-NAME", {0, 0}, [](const std::vector<Value>& args) {
    return name_of(shell::document_path_name());
  });
  embedded::define_function("MODEL", "INSIDE-DIR-P", {2, 2}, [](const std::vector<Value>& args) {
    return embedded::make_bool(shell::inside_dir_p(path_arg(args, 0), path_arg(args, 1)));
  });
  embedded::define_function("MODEL", "RESET-LOCAL-STUDENT-PATH", [](const std::vector<Value>& args) {
    shell::reset_local_student_path();
    return embedded::nil();
  });
  embedded::define_function("MODEL", "USER-DIR-DIR",
                            [](const std::vector<Value>&) { return embedded::make_string(shell::user_dir_dir()); });
  embedded::define_function("MODEL", "%REMOTE-ROOT", [](const std::vector<Value>&) { return name_of(shell::remote_root()); });
  embedded::define_function("MODEL", "%DEBUG-REMOTE-ROOT",
                            [](const std::vector<Value>&) { return name_of(shell::debug_remote_root()); });
  // The second argument is a Lisp truth value: anything but NIL counts as true. The answer is a
  // property list with the keys :MOVED, :COPIED and :MESSAGE, which Lisp can read by key.
  embedded::define_function("MODEL", "MOVE-USER-DIRECTORY", {2, 2}, [](const std::vector<Value>& args) {
    shell::UserDirectoryMove m = shell::move_user_directory(text_arg(args[0]), !args[1].is_nil());
    return embedded::make_list({embedded::keyword("MOVED"), embedded::make_bool(m.moved), embedded::keyword("COPIED"),
                                embedded::make_bool(m.copied), embedded::keyword("MESSAGE"),
                                embedded::make_string(m.message)});
  });
}

// (%COURSE-... year name &optional path) and (%COURSE-STUDENT-... name &optional path).
void define_course_places() {
  using YearPlace = Path (*)(int, const std::string&, const Path&);
  using NamePlace = Path (*)(const std::string&, const Path&);
  // These take a year before the course name and those in the second table take the name alone,
  // hence two pointer types and two loops with different argument counts.
  const std::pair<const char*, YearPlace> by_year[] = {
      {"%COURSE-SUBPATH", shell::course_subpath},
      {"%COURSE-LOCAL-PATH", shell::course_local_path},
      {"%COURSE-REMOTE-PATH", shell::course_remote_path},
      {"%COURSE-STUDENT-REMOTE-PATH", shell::course_student_remote_path}};
  // The capture is written place = place because C++17 does not let a lambda capture a structured
  // binding by its plain name. It also copies the pointer, which must outlive the loop.
  for (auto [name, place] : by_year)
    embedded::define_function("MODEL", name, {2, 3}, [place = place](const std::vector<Value>& args) {
      // The year is args[0] and the name args[1]; without a third argument the empty Path is
      // passed.
      return name_of(place(static_cast<int>(args[0].to_integer()), args[1].to_utf8(), path_arg(args, 2)));
    });
  const std::pair<const char*, NamePlace> by_name[] = {{"%COURSE-STUDENT-SUBPATH", shell::course_student_subpath},
                                                       {"%COURSE-STUDENT-LOCAL-PATH", shell::course_student_local_path}};
  for (auto [name, place] : by_name)
    embedded::define_function("MODEL", name, {1, 2}, [place = place](const std::vector<Value>& args) {
      return name_of(place(args[0].to_utf8(), path_arg(args, 1)));
    });
}

void install_preferences() {
  using embedded::ArgType;
  const ArgType text = ArgType::String;
  embedded::define_functions("MODEL", {
      {"%PREFERENCE-READ-TEXT", {3, 3, {text, text, text}}, [](const std::vector<Value>& args) {
         // The first argument is the printed preference path, and the value found goes back as
         // printed text. A stored NIL therefore comes back as the string "NIL", while a preference
         // without a value gives NIL itself, and Lisp can tell the two apart.
         auto v = shell::preference_read(path_list(args[0].to_utf8()), args[1].to_utf8(), args[2].to_utf8());
         return v ? embedded::make_string(v->print()) : embedded::nil();
       }},
      {"%PREFERENCE-WRITE-TEXT", {4, 4, {text, text, text, text}}, [](const std::vector<Value>& args) {
         // Declared outside the try block so that only a failure to read the value is reported as
         // a value that cannot be kept.
         shell::LispData value;
         try {
           // The text is read before the store is touched, so data the reader refuses, such as a
           // float or a dotted list, leaves the preference as it was.
           value = shell::read_lisp_data(args[3].to_utf8());
         } catch (const shell::LispReadError& e) {
           throw shell::PreferenceError("The value " + args[3].to_utf8() + " cannot be kept as a preference: " +
                                        e.what() + ". ");
         }
         shell::preference_write(value, path_list(args[0].to_utf8()), args[1].to_utf8(), args[2].to_utf8());
         return embedded::nil();
       }},
      {"%PREFERENCE-DEFAULT-TEXT", {1, 1, {text}}, [](const std::vector<Value>& args) {
         // Looks in the table of declared preferences and not in the store: the answer is the
         // printed default, whatever value has been saved. A name the table does not have is an
         // error, not NIL.
         const prefs::Preference* p = prefs::find(args[0].to_utf8());
         if (!p) throw shell::PreferenceError("No preference \"" + args[0].to_utf8() + "\". ");
         return embedded::make_string(p->default_value().print());
       }},
  });
  embedded::define_function("MODEL", "%INIT-PREFERENCES", [](const std::vector<Value>&) {
    shell::init_preferences();
    return embedded::nil();
  });
  embedded::define_function("MODEL", "%MIGRATE-DEFPREF-OLD-PATHS", [](const std::vector<Value>&) {
    shell::migrate_defpref_old_paths();
    return embedded::nil();
  });
  embedded::define_function("UTILS", "CURRENT-ACADEMIC-YEAR", [](const std::vector<Value>&) {
    return embedded::make_integer(shell::current_academic_year());
  });

  // Pairs declared by Lisp DEFPREFs before now join the C++ list; later ones go there directly.
  for (const Value& pair : embedded::list_elements(embedded::call_or_throw("MODEL", "DEFPREF-OLD-PATH-PAIRS"))) {
    // Each pair is a list of two strings handed on in the order Lisp keeps them; at() throws if
    // one is missing.
    const std::vector<Value> names = embedded::list_elements(pair);
    shell::add_defpref_old_path(names.at(0).to_utf8(), names.at(1).to_utf8());
  }
  embedded::define_function("MODEL", "%ADD-DEFPREF-OLD-PATH", {2, 2}, [](const std::vector<Value>& args) {
    shell::add_defpref_old_path(args[0].to_utf8(), args[1].to_utf8());
    return embedded::nil();
  });

  // One DEFPREF per line of the table, its default taken from the same table at each read.
  std::vector<Value> rows;
  // Each row is a two-element list of accessor name and preference path with name. The rows then
  // go to Lisp as one list argument, not as separate arguments.
  for (const prefs::Preference& p : prefs::all())
    rows.push_back(embedded::make_list({embedded::make_string(p.lisp_accessor), embedded::make_string(p.path_and_name)}));
  embedded::call_or_throw("MODEL", "DEFINE-TABLE-PREFERENCES", {embedded::make_list(rows)});
}

void install_startup() {
  embedded::define_function("MODEL", "%RUN-STARTUP-STEP", {1, 1}, [](const std::vector<Value>& args) {
    // An abandoned start-up is an expected outcome, so it comes back as :ABANDONED, while a
    // finished step gives NIL. Other exceptions are not caught here and leave the function.
    try {
      run_startup_step(args[0].to_utf8());
    } catch (const StartupAbandoned&) {
      return embedded::keyword("ABANDONED");
    }
    return embedded::nil();
  });
  embedded::define_function("MODEL", "%SHOW-UNHANDLED-ERROR", {1, 1}, [](const std::vector<Value>& args) {
    show_unhandled_error(!args[0].is_nil());
    return embedded::nil();
  });
  embedded::define_function("MODEL", "%USE-DEVELOPMENT-PATCHES", [](const std::vector<Value>&) {
    return embedded::make_bool(shell::use_development_patches());
  });
  embedded::define_function("MODEL", "%USE-DEVELOPMENT-LIBRARIES", [](const std::vector<Value>&) {
    return embedded::make_bool(shell::use_development_libraries());
  });
  embedded::define_function("MODEL", "%BEEP", [](const std::vector<Value>&) {
    // The beeper is looked up at each call, so a beep installed after the bindings takes effect;
    // while none is installed the call does nothing.
    if (const std::function<void()>& beep = beeper()) beep();
    return embedded::nil();
  });
}

}  // namespace

// install_preferences defines its %-functions before it calls DEFINE-TABLE-PREFERENCES, and copies
// the pairs Lisp already holds before it offers %ADD-DEFPREF-OLD-PATH. Keep that order when adding
// bindings.
void install_lisp_bindings() {
  install_paths();
  define_course_places();
  install_preferences();
  install_startup();
  install_patch_bindings();
}

}  // namespace shell
