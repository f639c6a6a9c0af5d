// make-sample-cd: writes a sample SDK CD for the builder, the directory
// \WORKSHOP\VORKA with the five root files and every directory of the
// diskette plan, holding a few files each; optionally also as an ISO 9660
// image. The contents are deterministic, so tests can compare them.
//
//   make-sample-cd DIR [--iso FILE] [--fill PERCENT]
//   make-sample-cd --help
//
// --fill sizes the files so that each diskette is about PERCENT full
// (default: small files, a few KB each). A few files are placed where the
// plan must not copy from: beside the root files and in the directories that
// only occur inside the plan's chains.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "builder/disk_plan.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Usable bytes of a 1.44 MB diskette, less room for the directories.
constexpr uint64_t diskette_bytes = 2847ull * 512;

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// "velkora\\etc" as a host path below the source directory.
fs::path host_path(const char* plan_path) {
  std::string text = upper(plan_path);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

void write_file(const fs::path& path, uint64_t bytes) {
  // Text-like, reproducible contents seeded by the name.
  uint32_t state = 2166136261u;
  for (char c : path.filename().string()) state = (state ^ static_cast<uint8_t>(c)) * 16777619u;
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (uint64_t i = 0; i < bytes; ++i) {
    state = state * 1103515245u + 12345u;
    char c = static_cast<char>('a' + (state >> 16) % 26);
    if ((state >> 8) % 23 == 0) c = ' ';
    if (i % 64 == 63) c = '\n';
    out.put(c);
  }
}

struct DiskFiles {
  std::vector<fs::path> root_files;
  std::vector<fs::path> directories;
};

std::vector<DiskFiles> plan_files() {
  std::vector<DiskFiles> disks;
  for (const DiskEntry& entry : DiskPlan) {
    DiskFiles disk;
    for (int16_t i = 0; i < entry.root_command_count; ++i) {
      // "copy %c:files01.dat /v >NUL": the name after the colon.
      std::string command = entry.root_commands[i];
      const size_t start = command.find(':') + 1;
      disk.root_files.push_back(upper(command.substr(start, command.find(' ', start) - start)));
    }
    for (int16_t i = 0; i < entry.directory_count; ++i)
      disk.directories.push_back(host_path(entry.directories[i]));
    disks.push_back(disk);
  }
  return disks;
}

// Runs a program quietly; what it said is shown only when it fails.
bool run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::FILE* messages = std::tmpfile();
  if (messages == nullptr) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(messages), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(messages), STDERR_FILENO);
  pid_t pid;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  const bool ok =
      started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) {
    std::rewind(messages);
    for (int c; (c = std::fgetc(messages)) != EOF;) std::fputc(c, stderr);
  }
  std::fclose(messages);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const usage =
      "usage: make-sample-cd DIR [--iso FILE] [--fill PERCENT]\n"
      "Writes a sample SDK CD for vorka-builder into the new or empty folder DIR.\n"
      "  --iso FILE      also as the ISO 9660 image FILE (made by xorriso)\n"
      "  --fill PERCENT  files that fill each diskette to about PERCENT (0 to 100)\n";
  std::string output, iso;
  int fill_percent = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(usage, stdout);
      return 0;
    } else if (argument == "--iso" && i + 1 < argc)
      iso = argv[++i];
    else if (argument == "--fill" && i + 1 < argc)
      fill_percent = std::atoi(argv[++i]);
    else if (!argument.empty() && argument[0] != '-' && output.empty())
      output = argument;
    else {
      std::fputs(usage, stderr);
      return 2;
    }
  }
  if (output.empty() || fill_percent < 0 || fill_percent > 100) {
    std::fputs(usage, stderr);
    return 2;
  }

  // Never over what a folder already holds: DIR may be anything the user has.
  std::error_code error;
  if (fs::exists(output, error) && !fs::is_empty(output, error)) {
    std::fprintf(stderr, "make-sample-cd: %s is not empty; give a new folder\n", output.c_str());
    return 1;
  }
  const fs::path source = fs::path(output) / "WORKSHOP" / "VORKA";
  fs::create_directories(source);

  std::set<fs::path> plan_directories;
  for (const DiskFiles& disk : plan_files())
    for (const fs::path& directory : disk.directories) plan_directories.insert(directory);

  for (const DiskFiles& disk : plan_files()) {
    const size_t files = disk.root_files.size() + 3 * disk.directories.size();
    const uint64_t per_file =
        fill_percent == 0 ? 0 : diskette_bytes * static_cast<uint64_t>(fill_percent) / 100 / files;
    size_t n = 0;
    auto size_of = [&](uint64_t small) {
      return per_file == 0 ? small + 97 * (n++ % 7) : per_file;
    };
    for (const fs::path& name : disk.root_files) write_file(source / name, size_of(3000));
    for (const fs::path& directory : disk.directories) {
      fs::create_directories(source / directory);
      const std::string leaf = directory.filename().string();
      write_file(source / directory / (leaf.substr(0, 8) + ".TXT"), size_of(1200));
      write_file(source / directory / "README", size_of(400));
      write_file(source / directory / "DATA.BIN", size_of(2500));
    }
  }
  // Files the plan must leave alone: beside the root files, and in the
  // directories that only make up the plan's chains.
  write_file(source / "EXTRA.TXT", 500);
  for (const fs::path& directory : plan_directories)
    for (fs::path parent = directory.parent_path(); !parent.empty(); parent = parent.parent_path())
      if (!plan_directories.count(parent)) write_file(source / parent / "CHAIN.TXT", 300);

  if (!iso.empty() &&
      !run({"xorriso", "-as", "mkisofs", "-quiet", "-V", "VORKA_SDK", "-o", iso, output})) {
    std::fprintf(stderr, "make-sample-cd: xorriso could not write %s\n", iso.c_str());
    return 1;
  }
  return 0;
}
