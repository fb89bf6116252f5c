// The pooled export of a large study: one examination of the standard
// battery made once by examiner with the simulated subject, copied under
// changed IDs to N examinations (10,000 by default), then exported by
// velkor-data to CSV, to SQLite and onto a PostgreSQL server of the
// benchmark's own (syncing to disk as a study's server does), each export
// held to one processor. Prints the wall time, the processor time
// (velkor-data runs on one thread, so this is its time on one core) and the
// peak memory of each run, and the same for a tenth of the examinations, to
// show that memory does not grow with their number. The floor of the server
// is psql's \copy of the same rows into an empty copy of the tables, timed
// in the same run; the load average is printed at the start and the end.
//
//   build/bench/export_bench [--count N] [--cpu K] [--program FILE] [--keep]
//     --cpu K         hold each export to processor K (on a quiet machine)
//     --program FILE  the velkor-data to time (another build's, to compare)
//     --keep          leave the generated folder
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/study/postgres_server.hpp"

namespace fs = std::filesystem;

namespace {

struct Run {
  int status = -1;
  double seconds = 0, cpu_seconds = 0;
  long peak_kib = 0;
};

// Runs a program in `folder`, on processor `cpu` alone when it is 0 or more.
Run Start(const fs::path& folder, const std::vector<std::string>& argv, const std::vector<std::string>& env,
          int cpu = -1) {
  std::fflush(stdout);  // or the child's copy of the buffer is written again
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (cpu >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(0, sizeof one, &one);
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peak_kib = usage.ru_maxrss;
  run.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return run;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t LineCount(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The keys of the standard battery: the form (ID B0000, visit 1), then two
// blanks to start each task, one to close each practice and task, one
// between blocks, the pause to change hands, and Esc at the end.
std::string Keys() {
  std::string keys =
      "wait 30000\ntext B0000\nkey Enter\ntext B0000\nkey Enter\nkey Ctrl-End\ntext 1\nkey Enter\n"
      "text 45\nkey Enter\ntext m\nkey Enter\ntext 5\nkey Enter\ntext 12\nkey Enter\ntext n\nkey Enter\n"
      "text r\nkey Enter\ntext y\nkey Enter\ntext clerk\nkey Enter\ntext -\nkey Enter\ntext -\nkey Enter\n"
      "text -\nkey Esc\nread key Space\n";
  auto task = [&](int blocks) {
    keys += "read key Space\nread key Space\n";
    for (int b = 1; b < blocks; ++b) keys += "read key Space\n";
    keys += "read key Space\n";
  };
  task(1);
  task(1);
  keys += "read key Esc\nread key Tab\n";
  for (int blocks : {1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}) task(blocks);
  return keys + "read key Esc\n";
}

// `count` copies of the examination B0000-1 in a data folder of their own.
void MakeStudy(const fs::path& battery, const fs::path& data, int count) {
  fs::create_directories(data);
  const std::string results = Read(battery / "DATA/B0000-1.DAT");
  const std::string journal = Read(battery / "DATA/B0000-1.trials.csv");
  const std::string session = Read(battery / "DATA/B0000-1.session.json");
  for (int i = 0; i < count; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "B%04d", i);
    const std::string base = std::string(id) + "-1";
    Write(data / (base + ".DAT"), Replace(results, "B0000 1", std::string(id) + " 1"));
    Write(data / (base + ".trials.csv"), Replace(journal, ",B0000,", std::string(",") + id + ","));
    Write(data / (base + ".session.json"), Replace(session, "B0000", id));
  }
}

void PrintLoad(const char* when) {
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

void Print(int n, const char* name, const Run& run, const std::string& note = "") {
  std::printf("%12d  %-10s  %8.2f  %13.2f  %17.1f%s%s\n", n, name, run.seconds, run.cpu_seconds,
              run.peak_kib / 1024.0, run.status == 0 ? "" : "  (failed)", note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int count = 10000, cpu = -1;
  bool keep = false;
  std::string program = std::string(VELKOR_BIN_DIR) + "/velkor-data";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--count" && i + 1 < argc) {
      count = std::atoi(argv[++i]);
    } else if (arg == "--cpu" && i + 1 < argc) {
      cpu = std::atoi(argv[++i]);
    } else if (arg == "--program" && i + 1 < argc) {
      program = fs::absolute(argv[++i]).string();
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: export_bench [--count N] [--cpu K] [--program FILE] [--keep]\n");
      return 2;
    }
  }
  const std::string bin = VELKOR_BIN_DIR;
  char pattern[] = "/tmp/velkor-export-bench-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const fs::path battery = root / "battery";
  fs::copy(fs::path(VELKOR_SOURCE_DIR) / "battery", battery, fs::copy_options::recursive);
  Write(root / "keys.txt", Keys());

  const Run made = Start(battery, {bin + "/examiner", "/control.rt"},
                         {"VELKOR_DISPLAY=headless", "VELKOR_KEYS=" + (root / "keys.txt").string(),
                          "VELKOR_SUBJECT=rt=420,sd=80,hit=1,fa=0,seed=2", "VELKOR_EXEC=none", "windir="});
  if (made.status != 0 || !fs::exists(battery / "DATA/B0000-1.DAT")) {
    std::fprintf(stderr, "examiner did not make the examination (status %d)\n", made.status);
    return 1;
  }

  velkor::testing::TestServer server(/*durable=*/true);
  if (!server.Absent() && !server.Ready()) std::fprintf(stderr, "the PostgreSQL server did not start\n");
  const bool postgres = !server.Absent() && server.Ready();
  const std::string psql = "psql -XAtq -v ON_ERROR_STOP=1 -d ";
  auto database = [&](const std::string& name) {
    std::string conninfo = server.Conninfo();
    return conninfo.replace(conninfo.find("dbname=postgres"), 15, "dbname=" + name);
  };

  PrintLoad("at the start");
  std::printf("examinations  target      wall (s)  processor (s)  peak memory (MiB)\n");
  for (int n : {count / 10, count}) {
    const fs::path data = root / ("data-" + std::to_string(n));
    MakeStudy(battery, data, n);
    const fs::path out = root / ("out-" + std::to_string(n));
    fs::create_directories(out);
    const Run csv = Start(battery, {program, "export", "--data", data.string(), "--out", out.string()}, {}, cpu);
    Print(n, "CSV", csv);
    const Run sqlite =
        Start(battery, {program, "export", "--data", data.string(), "--sqlite", (out / "study.db").string()}, {}, cpu);
    Print(n, "SQLite", sqlite);
    std::printf("%12s  trials.csv: %zu rows\n", "", LineCount(out / "trials.csv") - 1);
    if (!postgres) continue;

    // The export, then the same rows by psql into an empty copy of its
    // tables: the tables' text taken from the server (untimed), then each
    // table \copy'd in (timed, psql and the server together).
    const std::string exported = database("export" + std::to_string(n));
    const std::string floor = database("floor" + std::to_string(n));
    std::system((psql + "'" + server.Conninfo() + "' -c 'CREATE DATABASE export" + std::to_string(n) +
                 "' -c 'CREATE DATABASE floor" + std::to_string(n) + "'")
                    .c_str());
    const Run pg = Start(battery, {program, "export", "--data", data.string(), "--postgres", exported}, {}, cpu);
    const std::string dump = server.Binaries() + "/pg_dump --schema-only -d '" + exported + "' | " + psql + "'" + floor + "' >/dev/null";
    std::system(dump.c_str());
    std::vector<std::string> copy_in = {"/bin/sh", "-c", psql + "'" + floor + "'"};
    for (const char* table : {"examinations", "scores", "trials", "changes"}) {
      const fs::path rows = root / (std::string(table) + ".tsv");
      std::system((psql + "'" + exported + "' -c \"\\copy " + table + " TO '" + rows.string() + "'\"").c_str());
      copy_in.back() += std::string(" -c \"\\copy ") + table + " FROM '" + rows.string() + "'\"";
    }
    const Run copied = Start(battery, copy_in, {});
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "  (%.2f x the floor)", pg.seconds / copied.seconds);
    Print(n, "PostgreSQL", pg, ratio);
    Print(n, "psql \\copy", copied, "  (the floor; processor and memory: psql's)");
  }
  PrintLoad("at the end");
  if (keep) {
    std::printf("kept in %s\n", root.c_str());
  } else {
    fs::remove_all(root);
  }
  return 0;
}
