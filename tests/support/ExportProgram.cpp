#include "tests/support/ExportProgram.h"

#include <sys/wait.h>

#include <cstdlib>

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

}  // namespace test_support
