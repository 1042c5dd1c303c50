#pragma once
// A backend for the editor tests: the real embedded Lisp evaluation (CL-USER) and the course
// layer's reading and saving of course files, with what the course evaluation will supply made
// observable: the definition locations of evaluations, per-file read-only and evaluability
// reasons, and the syntax of a few symbols.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/course_files.h"
#include "model/definitions.h"
#include "model/evaluation.h"
#include "model/embedded_listener_backend.h"
#include "shell/user_warning.h"

namespace ide_testing {

struct RecordingBackend : model::EmbeddedListenerBackend {
  RecordingBackend() : model::EmbeddedListenerBackend("CL-USER", "CL-USER") {}

  struct Evaluation {
    std::string text;
    model::DefinitionLocation location;
  };
  std::vector<Evaluation> evaluations;
  // Every evaluated expression from a file becomes a "definition" named def<N> at its interval.
  std::map<std::string, std::vector<model::DefinitionSite>> sites;
  std::map<std::string, std::optional<model::Interval>> stored;
  std::map<std::string, model::ReadOnlyReason> read_only;           // by file name
  std::map<std::string, model::CannotCompileReason> cannot_compile;  // by file name
  std::map<std::string, std::string> syntax;
  int changes = 0;
  int loads_required = 0;

  static std::string name_of(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

  model::EvalOutcome evaluate_expression(const std::string& text, const std::string& language,
                                       const model::DefinitionLocation& location, const model::OutputSink& sink) override {
    evaluations.push_back({text, location});
    if (location.interval && location.source != ":LISTENER")
      sites[location.source].push_back({"def" + std::to_string(evaluations.size()), *location.interval});
    return evaluate(text, language, sink);
  }
  std::vector<model::DefinitionSite> definition_sites(const std::string& path) override { return sites[path]; }
  void store_definition_interval(const std::string& element, const std::optional<model::Interval>& interval) override {
    stored[element] = interval;
  }
  model::ReadOnlyReason file_read_only_p(const std::string& path, const model::FileMetadata& md) override {
    auto it = read_only.find(name_of(path));
    return it != read_only.end() ? it->second : model::EmbeddedListenerBackend::file_read_only_p(path, md);
  }
  model::CannotCompileReason file_cannot_compile_p(const std::string& path, const model::FileMetadata&) override {
    auto it = cannot_compile.find(name_of(path));
    return it != cannot_compile.end() ? it->second : model::CannotCompileReason::None;
  }
  std::optional<std::string> symbol_syntax(const std::string& name) override {
    auto it = syntax.find(name);
    if (it == syntax.end()) return std::nullopt;
    return it->second;
  }
  void source_changed(const std::string&) override { ++changes; }
  model::EvalOutcome load_required_files(const std::optional<std::string>& from, const model::OutputSink& sink) override {
    ++loads_required;
    return model::EmbeddedListenerBackend::load_required_files(from, sink);
  }
};

// Collects the user warnings signalled while it lives.
struct Warnings {
  std::vector<std::string> texts;
  utils::UserWarningHandler handler{[this](const std::string& t) { texts.push_back(t); }};
};

// Typing as a person does; letters beyond ASCII arrive as their text.
inline void type(QWidget& w, const QString& text) {
  for (QChar ch : text) {
    if (ch.unicode() < 128) {
      QTest::keyClick(&w, ch.toLatin1());
    } else {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(&w, &press);
    }
  }
}

inline QString write_file(const QString& path, const QByteArray& contents) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
  f.write(contents);
  return path;
}

inline QByteArray read_file(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    if (done()) return true;
    QTest::qWait(10);
  }
  return done();
}

}  // namespace ide_testing
