#pragma once
// Starting the program's model: the embedded Lisp system booted with the program's compiled Lisp
// modules, and the course session of the start-up, for the front ends (window, terminal, demo).
#include <optional>
#include <string>

namespace model {

struct ProgramBoot {
  bool ok = false;
  std::string error;  // why booting failed, for the user
};

// Boots the Lisp system on the calling thread (before Qt starts threads of its own).
ProgramBoot boot_program(int argc, char** argv);

// How a start-up step that runs in the model ended.
struct StepResult {
  enum class Status { Completed, Failed, Aborted };
  Status status = Status::Completed;
  std::string message;  // when Failed
};

// Runs MODEL::<function> behind a progress dialog with the message, errors logged on the worker.
StepResult run_with_progress(const std::string& message, const std::string& function);

// Empties the cache of course property lists; throws std::runtime_error when that fails.
void reset_course_plists();

// MAKE-NEW-COURSE at start-up: the current course of the preferences, made and loaded; the file
// to show first.
StepResult make_startup_course(std::optional<std::string>& first_file);

}  // namespace model
