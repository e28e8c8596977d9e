#include "tests/support/ExportProgram.h"

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/TestSupport.h"

namespace test_support {
std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Outcome RunExport(const std::filesystem::path& cwd, const std::filesystem::path& captures,
                  const std::vector<std::string>& args, const std::string& limits) {
  std::string command = "cd " + ShellQuoted(cwd.string()) + " && (" + limits + " exec " +
                        ShellQuoted(QUADMESH_EXPORT_BINARY);
  for (const auto& arg : args) command += " " + ShellQuoted(arg);
  command += ") > " + ShellQuoted((captures / "stdout").string()) + " 2> " +
             ShellQuoted((captures / "stderr").string());
  const int raw = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = ReadFile(captures / "stdout");
  outcome.err = ReadFile(captures / "stderr");
  return outcome;
}

std::string SummaryLine(const std::filesystem::path& vtk, const std::string& shown) {
  std::istringstream text(ReadFile(vtk));
  long long points = -1, cells = -1;
  for (std::string word; text >> word;) {
    if (word == "POINTS") text >> points;
    if (word == "CELLS") text >> cells;
  }
  return "quadmesh-export: " + std::to_string(cells) + " cells, " + std::to_string(points) +
         " points, " + std::to_string(std::filesystem::file_size(vtk)) + " bytes written to " +
         shown + "\n";
}

}  // namespace test_support
