/*
 * Hands C++ work to the Lisp progress runner and gives that runner its way to wait. A closure is
 * parked in a map and only its integer id travels to Lisp, which comes back through %RUN-HOST-WORK
 * to run it. Separately, %RUN-BEGIN registers a waiter and answers the token that the other run
 * functions look it up by, until %RUN-END removes it. Waking sets a flag under the waiter's mutex;
 * the waiting thread sleeps on a condition variable or, on the GUI thread, in a nested event loop.
 */
#include "net/progress_runner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "embedded/boundary.h"
#include "embedded/runtime.h"

namespace progress {

RunAborted::RunAborted() : embedded::LispCondition("PROGRESS", "%RUN-ABORTED", {}, "The operation was aborted.") {}

namespace {
// Guards both the map and the counter; ids only count up, so an id whose work was erased finds
// nothing.
std::mutex work_mutex;
std::map<long long, std::function<void()>> works;
long long next_work = 1;
}  // namespace

void call_with_progress(const ProgressOptions& options, std::function<void()> work) {
  long long id;
  {
    std::lock_guard<std::mutex> lock(work_mutex);
    id = next_work++;
    works[id] = std::move(work);
  }
  // The delay crosses as whole milliseconds, the fraction cut off: 1.0 becomes 1000, 0.0005
  // becomes 0.
  std::vector<embedded::Value> plist = {
      embedded::keyword("DIALOG-DELAY"), embedded::make_integer(static_cast<long long>(options.dialog_delay * 1000)),
      embedded::keyword("MESSAGE"), embedded::make_string(options.message),
      embedded::keyword("KILLABLEP"), embedded::make_bool(options.killablep)};
  embedded::CallResult r = embedded::call("PROGRESS", "%CALL-HOST-WORK-WITH-PROGRESS",
                                          {embedded::make_list(plist), embedded::make_bool(options.log_errors),
                                           embedded::make_integer(id)});
  {
    // Erased before either throw below, so an aborted or failed run leaves no closure behind.
    std::lock_guard<std::mutex> lock(work_mutex);
    works.erase(id);
  }
  if (r.status == embedded::CallResult::Status::Aborted) throw RunAbortedByUser();
  if (!r.ok()) throw embedded::LispError(r);
}

void check_termination() {
  if (!embedded::thread_is_lisp()) return;
  embedded::CallResult r = embedded::call("PROGRESS", "%TERMINATION-REQUESTED-P");
  // A query that itself fails counts as no abort, and the work goes on.
  if (r.ok() && !r.value().is_nil()) throw RunAborted();
}

void message(const std::string& text) {
  if (!embedded::thread_is_lisp()) return;
  // The text goes in as the argument of "~a", not as the control string, so a "~" in it is shown
  // and not read as a directive.
  embedded::call("PROGRESS", "MESSAGE", {embedded::make_string("~a"), embedded::make_string(text)});
}

namespace {

// The waiting side of one top-level run.
struct RunWaiter {
  std::mutex mutex;
  std::condition_variable woken;
  bool pending = false;                 // the worker sent something since the last wait
  // Atomic because it is set and taken without the mutex; the wake that follows a request sets
  // `pending` under the mutex, so a thread about to sleep cannot miss it.
  std::atomic<bool> abort_requested{false};
  bool gui = false;                     // the caller is the GUI thread of a running application
  QEventLoop* loop = nullptr;           // GUI thread only
  std::unique_ptr<ProgressView> view;  // GUI thread only
};

std::mutex registry_mutex;
std::map<long long, std::shared_ptr<RunWaiter>> registry;
ProgressViewFactory view_factory;  // set once at start-up, before any run
long long next_token = 1;

// Null for an unknown token. The shared pointer keeps the waiter alive if the run ends meanwhile,
// and the lock is released on return, so a caller may take registry_mutex afterwards.
std::shared_ptr<RunWaiter> find(long long token) {
  std::lock_guard<std::mutex> lock(registry_mutex);
  auto it = registry.find(token);
  return it == registry.end() ? nullptr : it->second;
}

bool on_gui_thread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void wake(const std::shared_ptr<RunWaiter>& w) {
  {
    std::lock_guard<std::mutex> lock(w->mutex);
    w->pending = true;
  }
  w->woken.notify_all();
  if (w->gui && QCoreApplication::instance()) {
    // The loop is touched on the GUI thread only, hence the queued call. It holds the waiter
    // weakly and does nothing if the run is over or no loop is running by then.
    std::weak_ptr<RunWaiter> weak = w;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [weak] {
      if (auto s = weak.lock()) {
        if (s->loop) s->loop->quit();
      }
    }, Qt::QueuedConnection);
  }
}

// Waits until the worker sends something, an abort is requested, or the timeout (ms; < 0: none).
bool wait(const std::shared_ptr<RunWaiter>& w, long long timeout_ms) {
  // Call with the mutex held. It uses up `pending` but leaves the abort flag, which keeps ending
  // waits until %ABORT-REQUESTED-P takes it.
  auto take = [&] {
    bool woke = w->pending || w->abort_requested;
    w->pending = false;
    return woke;
  };
  if (w->gui && on_gui_thread()) {
    QEventLoop loop;
    w->loop = &loop;
    {
      // A wake sets `pending` before it posts its quit: either it is seen here, or the quit is
      // posted later and delivered inside exec.
      std::lock_guard<std::mutex> lock(w->mutex);
      if (w->pending || w->abort_requested) {
        w->loop = nullptr;
        return take();
      }
    }
    QTimer timer;
    if (timeout_ms >= 0) {
      timer.setSingleShot(true);
      QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
      // Capped at 2^30 ms (about 12 days) so that the value fits an int.
      timer.start(static_cast<int>(std::min<long long>(timeout_ms, 1 << 30)));
    }
    // Before the dialog is shown the windows repaint but take no input, as if the caller blocked.
    loop.exec(w->view ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    // Cleared before the local loop is destroyed, so a quit delivered later finds null and not a
    // dangling pointer.
    w->loop = nullptr;
    std::lock_guard<std::mutex> lock(w->mutex);
    return take();
  }
  std::unique_lock<std::mutex> lock(w->mutex);
  // Tested before sleeping and after each wake-up, so an earlier wake is not lost and a spurious
  // one does not end the wait.
  auto ready = [&] { return w->pending || w->abort_requested.load(); };
  if (timeout_ms < 0) {
    w->woken.wait(lock, ready);
  } else {
    w->woken.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
  }
  return take();
}

}  // namespace

void set_progress_view_factory(ProgressViewFactory factory) { view_factory = std::move(factory); }

// The waiters are copied first, so registry_mutex is not held while they are woken. True means the
// runs were asked to abort, not that they have ended.
bool abort_all_runs() {
  std::vector<std::shared_ptr<RunWaiter>> runs;
  {
    std::lock_guard<std::mutex> lock(registry_mutex);
    for (auto& [token, w] : registry) runs.push_back(w);
  }
  for (auto& w : runs) {
    w->abort_requested = true;
    wake(w);
  }
  return !runs.empty();
}

}  // namespace progress

namespace net {

void install_lisp_bindings() {
  using embedded::Value;
  using progress::find;
  embedded::define_function("PROGRESS", "%RUN-BEGIN", [](const std::vector<Value>&) {
    auto w = std::make_shared<progress::RunWaiter>();
    // Decided once, by the thread that begins the run. Without a factory even the GUI thread
    // blocks on the condition variable.
    w->gui = progress::on_gui_thread() && progress::view_factory;
    std::lock_guard<std::mutex> lock(progress::registry_mutex);
    long long token = progress::next_token++;
    progress::registry[token] = w;
    return embedded::make_integer(token);
  });
  embedded::define_function("PROGRESS", "%RUN-END", [](const std::vector<Value>& a) {
    const long long token = a.at(0).to_integer();
    if (auto w = find(token)) {
      if (w->view) {
        w->view->finish();
        w->view.reset();
      }
      // Locked only now: find() takes this same non-recursive mutex, and the view is finished
      // without holding it.
      std::lock_guard<std::mutex> lock(progress::registry_mutex);
      progress::registry.erase(token);
    }
    return embedded::nil();
  });
  embedded::define_function("PROGRESS", "%WAKE", [](const std::vector<Value>& a) {
    if (auto w = find(a.at(0).to_integer())) progress::wake(w);
    return embedded::nil();
  });
  embedded::define_function("PROGRESS", "%WAIT", [](const std::vector<Value>& a) {
    auto w = find(a.at(0).to_integer());
    if (!w) return embedded::nil();
    // A missing or non-integer timeout becomes -1, no limit; a negative one becomes 0, so -5 does
    // not turn into an endless wait.
    long long timeout = a.size() > 1 && a[1].is_integer() ? std::max(0LL, a[1].to_integer()) : -1;
    return embedded::make_bool(progress::wait(w, timeout));
  });
  embedded::define_function("PROGRESS", "%ABORT-REQUESTED-P", [](const std::vector<Value>& a) {
    // Taken once: the waits of the abort that follows must not wake up for it again.
    auto w = find(a.at(0).to_integer());
    return embedded::make_bool(w && w->abort_requested.exchange(false));
  });
  embedded::define_function("PROGRESS", "%SHOW-DIALOG", [](const std::vector<Value>& a) {
    auto w = find(a.at(0).to_integer());
    if (!w || !w->gui || !progress::on_gui_thread()) return embedded::nil();
    // The waiter owns the view and the view's callback refers to the waiter; a shared pointer here
    // would make a cycle.
    std::weak_ptr<progress::RunWaiter> weak = w;
    w->view = progress::view_factory(a.at(1).to_utf8(), [weak] {
      if (auto s = weak.lock()) {
        s->abort_requested = true;
        progress::wake(s);
      }
    });
    return embedded::make_bool(w->view != nullptr);
  });
  embedded::define_function("PROGRESS", "%RUN-HOST-WORK", [](const std::vector<Value>& a) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(progress::work_mutex);
      auto it = progress::works.find(a.at(0).to_integer());
      if (it == progress::works.end()) return embedded::nil();
      // Copied so that it runs without the lock: the work may itself call call_with_progress,
      // which takes work_mutex.
      work = it->second;
    }
    work();
    return embedded::nil();
  });
  embedded::define_function("PROGRESS", "%IN-HOST-CODE-P", [](const std::vector<Value>&) {
    return embedded::make_bool(embedded::host_call_depth() > 1);  // beyond this function itself
  });
  embedded::define_function("PROGRESS", "%SET-DIALOG-MESSAGE", [](const std::vector<Value>& a) {
    auto w = find(a.at(0).to_integer());
    if (!w || !w->gui) return embedded::nil();
    std::weak_ptr<progress::RunWaiter> weak = w;
    std::string text = a.at(1).to_utf8();
    // Views are touched on the GUI thread only, so the text is queued there; if no view exists
    // when it arrives, it is dropped.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [weak, text] {
      if (auto s = weak.lock()) {
        if (s->view) s->view->set_message(text);
      }
    }, Qt::QueuedConnection);
    return embedded::nil();
  });
}

}  // namespace net
