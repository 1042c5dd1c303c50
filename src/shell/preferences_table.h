#pragma once
// The table of the program's preferences: one line each, giving the C++ accessor name, the
// path-and-name text, the default (a C++ expression evaluated at each read) and the old
// path-and-name migrated once (nullptr when none). Lines stand in the order of the key migration.
// The Lisp accessor of a line is its C++ name upper-cased with "-" between "+" signs.
//
//  X(accessor, path-and-name, default expression, old path-and-name)
#define VX_PREFERENCES(X)                                                                                       \
  X(ide_interface_lei_width, "CL-USER/IDE Interface/LEI Width", D("300"), "IDE Interface/LEI Width")            \
  X(ide_interface_file_tree_width, "CL-USER/IDE Interface/File Tree Width", D("250"),                           \
    "IDE Interface/File Tree Width")                                                                            \
  X(ide_interface_lei_visible_p, "CL-USER/IDE Interface/LEI Visible", D("T"), "IDE Interface/LEI Visible")      \
  X(ide_interface_file_tree_visible_p, "CL-USER/IDE Interface/File Tree Visible", D("T"),                       \
    "IDE Interface/File Tree Visible")                                                                          \
  X(ide_interface_toolbar_states, "CL-USER/IDE Interface/Toolbar States",                                       \
    D(ide_interface_default_toolbar_states), "IDE Interface/Toolbar States")                                    \
  X(sample_code_text, "CL-USER/Preferences Interface/Style Preferences Set/Sample Code",                        \
    LispData::string(default_sample_code_text), "Editor/Sample Code")                                           \
  X(language_elements_interface_tab, "CL-USER/Language Elements Interface/Tab", D("INFO-PANE"),                 \
    "Language Elements Interface/Tab")                                                                          \
  X(language_elements_browser_sorting, "CL-USER/Language Elements Interface/Browser/Sorting",                   \
    D("(\"Name\" NIL)"), "Language Elements Interface/Browser/Sorting")                                         \
  X(language_elements_browser_filter, "CL-USER/Language Elements Interface/Browser/Filter", D("(LISP LECTURE)"), \
    "Language Elements Interface/Browser/Filter")                                                               \
  X(listener_print_color, "CL-USER/Listener/Print Color", D(":BLUE"), "Listener/Print Color")                   \
  X(listener_warning_color, "CL-USER/Listener/Warning Color", D(":DARKORANGE2"), "Listener/Warning Color")      \
  X(listener_error_color, "CL-USER/Listener/Error Color", D(":RED"), "Listener/Error Color")                    \
  X(listener_maximum_lines, "CL-USER/Listener/Maximum Lines", D("10000"), nullptr)                              \
  X(editor_line_numbers_color, "CL-USER/Editor/Line Numbers Color", D(":GREY68"), "Editor/Line Numbers Color")  \
  X(editor_foreground_color_dark_theme, "CL-USER/Editor/Foreground Color Dark Theme", D(":WHITE"),              \
    "Editor/Foreground Color Dark Theme")                                                                       \
  X(editor_background_color_dark_theme, "CL-USER/Editor/Background Color Dark Theme", D(":GREY13"),             \
    "Editor/Background Color Dark Theme")                                                                       \
  X(editor_foreground_color_light_theme, "CL-USER/Editor/Foreground Color Light Theme", D(":BLACK"),            \
    "Editor/Foreground Color Light Theme")                                                                      \
  X(editor_background_color_light_theme, "CL-USER/Editor/Background Color Light Theme", D(":WHITE"),            \
    "Editor/Background Color Light Theme")                                                                      \
  X(appearance_theme, "CL-USER/Appearance/Theme", D(":LIGHT"), "Appearance/Theme")                              \
  X(editor_font_desc, "CL-USER/Editor/Font Description", D(default_editor_font_desc), "Editor/Font Description") \
  X(precompiler_optimize_p, "MODEL/Precompiler/Optimize", D("T"), "Precompiler/Optimize")                       \
  X(local_usr_dir, "MODEL/System/User Path", D("NIL"), "Path/User")                                             \
  X(current_lecture, "MODEL/Course/Current Lecture", D("1"), "Course/Current Lecture")                          \
  X(course_year, "MODEL/Course/Year", LispData::integer(current_academic_year()), "Course/Year")                \
  X(course_name, "MODEL/Course/Name", D("\"VX1\""), "Course/Name")                                              \
  X(course_freezed_p, "MODEL/Course/Freezed", D("NIL"), "Course/Freezed")                                       \
  X(course_server, "MODEL/Course/Server", D("NIL"), nullptr)                                                   \
  X(ide_interface_editor_listener_ratios, "CL-USER/IDE Interface/Editor Listener Ratios",                       \
    D(ide_editor_listener_default_ratios), nullptr)                                                             \
  X(defpref_old_paths_migrated_p, "MODEL/Preferences/Defpref Old Paths Migrated", D("NIL"), nullptr)
