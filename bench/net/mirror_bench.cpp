// Mirror speed against a local Apache httpd: a course-sized tree (cold run, then a run with
// nothing to do) and one large file, beside a reference in the same run (curl for the large file,
// a local copy of the tree). Prints figures; never fails on a timing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/http.h"
#include "net/sync.h"
#include "support/apache_fixture.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int main(int argc, char** argv) {
  // Without arguments the tree has 20 x 50 = 1000 files; the first argument sets the directories,
  // the second the files in each.
  int dirs = argc > 1 ? std::atoi(argv[1]) : 20, files = argc > 2 ? std::atoi(argv[2]) : 50;
  testing_support::TempEnv env;
  fs::path docroot = env.root() / "docroot";
  std::string block(4096, 'x');
  for (int d = 0; d < dirs; ++d)
    for (int f = 0; f < files; ++f) {
      fs::path p = docroot / "varnix" / "courses" / ("d" + std::to_string(d)) / ("f" + std::to_string(f) + ".lisp");
      fs::create_directories(p.parent_path());
      std::ofstream(p) << block;
    }
  // The large file lies beside courses, not below it, so the two timed runs over courses/ do not
  // include it.
  fs::create_directories(docroot / "varnix" / "big");
  {
    // The inner scope closes the stream, so all 64 MiB are written out before the server can be
    // asked for the file.
    std::ofstream big(docroot / "varnix" / "big" / "lecture.pdf", std::ios::binary);
    std::string mb(1 << 20, 'p');
    for (int i = 0; i < 64; ++i) big << mb;
  }
  // Declared after env and therefore destroyed before it, so the server object goes first and the
  // temporary tree after it.
  testing_support::ApacheServer apache(docroot);
  shell::set_server_address("127.0.0.1", apache.port());

  net::SyncOptions o;
  o.targ_root = shell::Path::local(env.root() / "sync", true);
  auto t = Clock::now();
  // The target starts without these files, so this run has to fetch the tree. The second call
  // repeats it with the same options and target, and finds the result of the first in place.
  auto written = net::sync(shell::Path::relative("courses/"), o);
  double cold = seconds_since(t);
  t = Clock::now();
  auto none = net::sync(shell::Path::relative("courses/"), o);
  double warm = seconds_since(t);
  t = Clock::now();
  // The local copy reads the served tree itself, giving the cost of the same files without HTTP.
  fs::copy(docroot / "varnix" / "courses", env.root() / "copy", fs::copy_options::recursive);
  double copy = seconds_since(t);

  shell::Path big = shell::remote_sync_path(shell::Path::relative("big/lecture.pdf"));
  t = Clock::now();
  auto bytes = utils::url_read_vector(big);
  double client = seconds_since(t);
  // The output is thrown away, while the client's read above returns the bytes to the program. The
  // curl time also includes starting a shell and the process.
  std::string curl = "curl -s -o /dev/null http://" + apache.host_and_port() + "/varnix/big/lecture.pdf";
  t = Clock::now();
  int rc = std::system(curl.c_str());
  double reference = seconds_since(t);

  std::printf("tree of %d directories x %d files of 4 KiB: %zu files copied in %.3f s (%.0f files/s); "
              "run with nothing new: %zu files in %.3f s; local copy of the tree: %.3f s\n",
              dirs, files, written.size(), cold, written.size() / cold, none.size(), warm, copy);
  // Bytes divided by seconds and by 2^20 give MiB/s: 67108864 bytes in 0.5 s print as 128. A
  // nonzero status from curl only marks its figure as failed.
  std::printf("64 MiB file: client %.3f s (%.0f MiB/s); curl %s %.3f s\n", client, bytes.size() / client / (1 << 20),
              rc == 0 ? "" : "(failed)", reference);
  return 0;
}
