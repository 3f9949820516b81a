#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <process.h>

#include <cstdlib>
#include <fstream>
#else
#include <sys/wait.h>
#endif

namespace {

struct CliRun {
  int status;
  std::string out;
};

#ifdef _WIN32
// cmd.exe runs the command: the input comes from a file, and text-mode line ends are read back as '\n'.
std::string InputFile(const std::string& input) {
  std::string text;
  for (size_t i = 0; i < input.size(); ++i) {
    if (input.compare(i, 2, "\\n") == 0) {
      text += '\n';
      ++i;
    } else {
      text += input[i];
    }
  }
  const char* dir = std::getenv("TEMP");
  const std::string path =
      std::string(dir != nullptr ? dir : ".") + "\\qvz-cli-input-" + std::to_string(_getpid()) + ".txt";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string WindowsPath(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}
#endif

// Runs plugin-host with `args`; `input` (no single quotes; \n for line ends) goes to its standard input.
CliRun RunHost(const std::string& args, const std::string& input = "") {
#ifdef _WIN32
  const std::string inputPath = InputFile(input);
  const std::string command =
      "\"\"" + WindowsPath(QVZ_PLUGIN_HOST) + "\" " + args + " <\"" + inputPath + "\" 2>&1\"";
  FILE* pipe = _popen(command.c_str(), "rb");
#else
  const std::string command =
      "printf '%b' '" + input + "' | " + std::string(QVZ_PLUGIN_HOST) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
#endif
  CliRun r{-1, {}};
  if (pipe == nullptr) return r;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
#ifdef _WIN32
  r.status = _pclose(pipe);
  std::remove(inputPath.c_str());
  std::erase(r.out, '\r');
#else
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
#endif
  return r;
}

TEST(PluginHostCli, BadInputGivesOneLineAndNonZeroExit) {
  struct Case {
    std::string args, input, text;
  };
  const std::string fixture = QVZ_FIXTURE_PLUGIN;
  const Case cases[] = {
      {"run /no/such/plugin.so", "", "no such file"},
      {"catalogue /etc/hostname", "", "not a loadable shared library"},
      {"run " + std::string(QVZ_FIXTURE_NO_EXPORT), "", "does not export REALPluginMain"},
      {"catalogue " + fixture + " --format pdf", "", "--format takes"},
      {"run " + fixture + " -", "x = new NoSuchClass", "unknown class NoSuchClass"},
      {"run " + fixture + " -", "x = FixtureBase.NoSuchMember", "unknown shared member"},
      {"run " + fixture + " -", "x = 1\\nx = new FixtureBase((", "script line 2"},
      {"run " + fixture + " -", "x = new FixtureBase(\"text\")", "no Constructor of FixtureBase"},
  };
  for (const auto& c : cases) {
    CliRun r = RunHost(c.args, c.input);
    EXPECT_NE(r.status, 0) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_EQ(r.out.find("Segmentation"), std::string::npos);
  }
}

TEST(PluginHostCli, RunPrintsTranscriptWithTracesAndExceptions) {
  CliRun r = RunHost(std::string("run ") + QVZ_FIXTURE_PLUGIN + " -",
                     "b = new FixtureBase(true)\\nc = new FixtureChild\\nc.Handle = 3\\nh = c.Handle\\n");
  EXPECT_EQ(r.status, 0) << r.out;
  const char* expected =
      "> b = new FixtureBase(true)\n"
      "QVZ Debug: BaseConstructor\n"
      "! exception NilObjectException: fixture fault (error number 7)\n"
      "QVZ Debug: BaseDestructor\n"
      "= b: FixtureBase nil\n"
      "> c = new FixtureChild\n"
      "QVZ Debug: BaseConstructor\n"
      "QVZ Debug: ChildConstructor\n"
      "= c: FixtureChild #3\n"  // #2 was the exception object
      "> c.Handle = 3\n"
      "> h = c.Handle\n"
      "= h: Integer 3\n"
      "> (end of script: variables released)\n"
      "QVZ Debug: ChildDestructor\n"
      "QVZ Debug: BaseDestructor\n"
      "references still alive: 0\n";
  EXPECT_EQ(r.out, expected);
}

TEST(PluginHostCli, CatalogueListsMembersWithAnswers) {
  CliRun r = RunHost(std::string("catalogue ") + QVZ_FIXTURE_PLUGIN + " --format markdown");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("## FixtureChild"), std::string::npos);
  EXPECT_NE(r.out.find("| `Constructor(fail as boolean)` | 0x84 | succeeds |"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("| `Handle As Integer` | 0x6 | read (host field), write (host field) | 0; keeps what is "
                       "assigned |"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("| `Raise` | 0x4 | raises NilObjectException \"fixture fault\" |"), std::string::npos) << r.out;
  CliRun json = RunHost(std::string("catalogue ") + QVZ_FIXTURE_PLUGIN + " --format json");
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"name\": \"FixtureBase\""), std::string::npos);
}

}  // namespace
