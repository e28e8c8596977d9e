#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// What a run of quadmesh-export did.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// `word` quoted for the shell.
std::string ShellQuoted(const std::string& word);

// Runs quadmesh-export in `cwd`; what it prints is caught in `captures` (kept out
// of `cwd`, so a test can list every file the program left there). `limits` are
// shell commands run first, in the program's own subshell.
Outcome RunExport(const std::filesystem::path& cwd, const std::filesystem::path& captures,
                  const std::vector<std::string>& args, const std::string& limits = "");

// The line a successful export prints on stderr for the legacy file `vtk`
// (named `shown` in the line): its cells, points and size, read from the file.
std::string SummaryLine(const std::filesystem::path& vtk, const std::string& shown);

}  // namespace test_support
