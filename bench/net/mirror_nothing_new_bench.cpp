// A mirror run with nothing new against a local Apache httpd, for trees of 1,000 / 3,000 / 10,000
// files (100 files a directory), beside curl fetching the same directory listings one connection
// each (HTTP/1.0, as the client asks) in the same run: what the run costs beyond its requests.
// Prints medians of five runs; never fails on a timing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/sync.h"
#include "support/apache_fixture.h"
#include "support/temp_env.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFilesPerDirectory = 100;
constexpr int kRuns = 5;

template <typename F>
double median_seconds(F&& f) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto t = Clock::now();
    f();
    times.push_back(std::chrono::duration<double>(Clock::now() - t).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  std::printf("mirror_nothing_new_bench: run with nothing new vs curl fetching the same listings, medians of %d\n",
              kRuns);
  for (int files : {1000, 3000, 10000}) {
    testing_support::TempEnv env;
    const fs::path docroot = env.root() / "docroot";
    const int dirs = files / kFilesPerDirectory;
    for (int d = 0; d < dirs; ++d) {
      const fs::path dir = docroot / "varnix" / "courses" / ("d" + std::to_string(d));
      fs::create_directories(dir);
      for (int f = 0; f < kFilesPerDirectory; ++f) std::ofstream(dir / ("f" + std::to_string(f) + ".lisp")) << "(+ 1 2)\n";
    }
    testing_support::ApacheServer apache(docroot);
    shell::set_server_address("127.0.0.1", apache.port());
    net::SyncOptions o;
    o.targ_root = shell::Path::local(env.root() / "sync", true);
    net::sync(shell::Path::relative("courses/"), o);  // the first run copies everything
    std::size_t written = 0;
    const double mirror = median_seconds([&] { written = net::sync(shell::Path::relative("courses/"), o).size(); });
    // The same listings, each on a connection of its own.
    const fs::path config = env.root() / "curl.config";
    {
      std::ofstream out(config);
      const std::string base = "http://" + apache.host_and_port() + "/varnix/courses/";
      out << "url = \"" << base << "\"\noutput = \"/dev/null\"\n";
      for (int d = 0; d < dirs; ++d) out << "url = \"" << base << "d" << d << "/\"\noutput = \"/dev/null\"\n";
    }
    const std::string curl = "curl -s --http1.0 --no-keepalive -K '" + config.string() + "'";
    int rc = 0;
    const double reference = median_seconds([&] { rc = std::system(curl.c_str()); });
    std::printf("  %5d files, %3d listings: mirror %.3f s (%zu written), curl %.3f s%s: %.2fx\n", files, dirs + 1,
                mirror, written, reference, rc == 0 ? "" : " (failed)", mirror / reference);
  }
  return 0;
}
