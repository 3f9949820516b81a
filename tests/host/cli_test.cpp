#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <fstream>
#else
#include <sys/wait.h>
#endif

#include "tests/support/environment.h"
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
      std::string(dir != nullptr ? dir : ".") + "\\qvz-cli-input-" + std::to_string(GetCurrentProcessId()) + ".txt";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// cmd.exe can take a forward slash for the start of an option, so paths are given backslashes.
std::string WindowsPath(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}
#endif

// Runs plugin-host with `args`, in the folder `dir` when one is given; `input` (no single quotes; \n for
// line ends) goes to its standard input.
CliRun RunOnce(const std::string& args, const std::string& input, const std::string& dir) {
#ifdef _WIN32
  const std::string inputPath = InputFile(input);
  const std::string cd = dir.empty() ? std::string() : "cd /d \"" + WindowsPath(dir) + "\" && ";
  // The whole command gets an extra pair of quotes because cmd.exe strips the first and last quote
  // of such a line. Without them it would strip those around the program path and the input path.
  const std::string command =
      "\"" + cd + "\"" + WindowsPath(QVZ_PLUGIN_HOST) + "\" " + args + " <\"" + inputPath + "\" 2>&1\"";
  FILE* pipe = _popen(command.c_str(), "rb");
#else
  // The pipeline binds tighter than &&, so cd takes effect in the shell itself and plugin-host
  // inherits the folder. If cd fails, nothing is run.
  const std::string cd = dir.empty() ? std::string() : "cd '" + dir + "' && ";
  const std::string command =
      cd + "printf '%b' '" + input + "' | " + std::string(QVZ_PLUGIN_HOST) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
#endif
  // This is what the caller sees when the pipe cannot be opened.
  CliRun r{-1, {}};
  if (pipe == nullptr) return r;
  char buffer[4096];
  // The output is read to its end before the pipe is closed, so the program is not cut off while
  // still writing. Appending by count keeps any zero bytes.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
#ifdef _WIN32
  r.status = _pclose(pipe);
  std::remove(inputPath.c_str());
  // Removing carriage returns lets the same expected texts serve on every platform.
  std::erase(r.out, '\r');
#else
  const int status = pclose(pipe);
  // 128 is apart from the 0, 1 and 2 the tests expect, so a crash cannot pass for an ordinary
  // error.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
#endif
  return r;
}

// Under a busy Wine, cmd.exe now and then fails to start: no output and no exit status, before
// plugin-host ran at all. That run is made once more, as scripts/wine-run does for programs.
CliRun RunHost(const std::string& args, const std::string& input = "", const std::string& dir = "") {
  CliRun r = RunOnce(args, input, dir);
#ifdef _WIN32
  // Both conditions are needed: a run that printed anything did start, and repeating it would hide
  // a real failure.
  if (r.status == -1 && r.out.empty()) r = RunOnce(args, input, dir);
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
    // A crash also gives a non-zero status, so the output is checked for the shell's crash message
    // too.
    EXPECT_EQ(r.out.find("Segmentation"), std::string::npos);
  }
}

// 0 success, 1 a plugin or script error, 2 a usage error; a usage error names what is wrong.
TEST(PluginHostCli, ExitStatusTellsSuccessPluginOrScriptErrorAndUsageError) {
  struct Case {
    std::string args, input;
    int status;
    std::vector<std::string> texts;
  };
  const std::string fixture = QVZ_FIXTURE_PLUGIN;
  const Case cases[] = {
      {"--help",
       "",
       0,
       {"usage: plugin-host catalogue", "A script is what user code does", "Literals:", "Exit status:"}},
      {"help", "", 0, {"plugin-host run PLUGIN", "Each statement prints:", "--format: text"}},
      {"help run", "", 0, {"usage:", "Comments:", "Each statement prints:", "Example"}},
      {"run " + fixture + " --help", "", 0, {"Each statement prints:"}},
      {"help catalogue", "", 0, {"usage:", "--format: text"}},
      {"run " + fixture + " -", "b = new FixtureBase(false)", 0, {"= b: FixtureBase #1"}},
      {"catalogue " + fixture, "", 0, {"FixtureChild"}},
      {"--version", "", 0, {"plugin-host " QVZ_VERSION "\n"}},
      {"run /no/such/plugin.so", "", 1, {"no such file"}},
      {"run " + fixture + " -", "b = nothing", 1, {"script line 1, column 5: unknown variable nothing"}},
      {"run " + fixture + " -", "b = new FixtureBase(", 1, {"script line 1, column 21: "}},
      {"run " + fixture + " /no/such/script", "", 1, {"cannot read script"}},
      {"", "", 2, {"no command given", "usage: plugin-host"}},
      {"frob " + fixture, "", 2, {"unknown command 'frob'", "usage: plugin-host"}},
      {"--frob", "", 2, {"unknown option '--frob'", "usage: plugin-host"}},
      {"--version 2", "", 2, {"--version takes no argument", "usage: plugin-host"}},
      {"help frob", "", 2, {"unknown command 'frob'", "usage: plugin-host"}},
      {"catalogue", "", 2, {"catalogue needs a PLUGIN", "usage: plugin-host"}},
      {"run " + fixture + " - --bogus", "", 2, {"unknown option '--bogus' for run", "usage: plugin-host"}},
      {"catalogue " + fixture + " --format pdf", "", 2, {"--format takes"}},
      {"answers " + fixture,
       "",
       0,
       {"\"formatVersion\": 1", "\"name\": \"FixtureChild\"", "\"superclass\": \"FixtureBase\""}},
      {"answers " + fixture + " --format text", "", 0, {"\nclass FixtureChild inherits FixtureBase\n"}},
      {"help answers", "", 0, {"usage:", "answers loads PLUGIN"}},
      {"answers /no/such/plugin.so", "", 1, {"no such file"}},
      {"answers", "", 2, {"answers needs a PLUGIN", "usage: plugin-host"}},
      {"answers " + fixture + " --format xml", "", 2, {"--format takes json or text"}},
      {"answers " + fixture + " " + fixture, "", 2, {"unknown option", "usage: plugin-host"}},
      {"audit --answers", "", 2, {"--answers needs an answers file"}},
      {"audit --answers a.json " + fixture + " p.xojo_project", "", 2, {"usage: plugin-host"}},
  };
  for (const auto& c : cases) {
    CliRun r = RunHost(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    for (const auto& text : c.texts)
      EXPECT_NE(r.out.find(text), std::string::npos) << c.args << ": " << text << "\n" << r.out;
  }
}

// A plugin with a refused record has no whole answers: exit 1, nothing written, not even with --output.
TEST(PluginHostCli, AnswersOfARefusedRecordAreNotWritten) {
  qvztest::SetEnvironment("QVZ_FIXTURE_FAULT", "class-flags");
  CliRun r = RunHost(std::string("answers ") + QVZ_FIXTURE_PLUGIN);
  qvztest::UnsetEnvironment("QVZ_FIXTURE_FAULT");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("plugin-host: refused class FixtureBase"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("a record is refused, so its answers would be partial: nothing written"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("formatVersion"), std::string::npos) << r.out;
}

// The file given is opened, bare, relative or absolute, never one from the library search path.
TEST(PluginHostCli, OpensTheFileItIsGiven) {
  const std::string path = QVZ_FIXTURE_PLUGIN;
  // Either separator may occur in the configured path on Windows. The path must have a folder
  // part, since the cases below run from inside it.
  const size_t slash = path.find_last_of("/\\");
  ASSERT_NE(slash, std::string::npos);
  const std::string dir = path.substr(0, slash), name = path.substr(slash + 1);
  // For "/a/b/lib.so", dir is "/a/b", name is "lib.so" and parent is "b", so "../b/lib.so" from
  // inside dir leads back to the same file. If dir has no separator, npos + 1 is 0 and parent is
  // the whole of dir.
  const std::string parent = dir.substr(dir.find_last_of("/\\") + 1);
  struct Case {
    std::string plugin;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {name, 0, "FixtureChild"},
      {"./" + name, 0, "FixtureChild"},
      {"../" + parent + "/" + name, 0, "FixtureChild"},
      {path, 0, "FixtureChild"},
      {"no_such_plugin_file", 1, "cannot open plugin 'no_such_plugin_file': no such file"},
      {".", 1, "cannot open plugin '.': not a regular file"},
  };
  for (const auto& c : cases) {
    CliRun r = RunHost("catalogue " + c.plugin, "", dir);
    EXPECT_EQ(r.status, c.status) << c.plugin << "\n" << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << c.plugin << "\n" << r.out;
  }
}

// The example of "help run" prints what the help says it prints, with the built plugin.
TEST(PluginHostCli, HelpExampleRunsAsShown) {
  const CliRun help = RunHost("help run");
  ASSERT_EQ(help.status, 0) << help.out;
  std::string script, shown;
  // Tells which part of the help is being read: null outside an example, script after a line
  // starting with "Example", shown after "prints:". Only lines indented by two spaces are
  // collected.
  std::string* into = nullptr;
  size_t start = 0;
  for (size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = help.out.substr(start, end - start);
    if (line.rfind("Example", 0) == 0) {
      into = &script;
    } else if (into != nullptr && line == "prints:") {
      into = &shown;
    } else if (into != nullptr && line.rfind("  ", 0) == 0) {
      *into += line.substr(2) + (into == &script ? "\\n" : "\n");
    } else {
      // Any other line ends the example, a blank one included, so "prints:" must come directly
      // after the script's lines to be recognised.
      into = nullptr;
    }
  }
  ASSERT_FALSE(script.empty()) << help.out;
  ASSERT_FALSE(shown.empty()) << help.out;
  // The script was joined with backslash-n pairs, the form RunHost takes as input, while the shown
  // output has real line ends to match what the program prints.
  const CliRun r = RunHost(std::string("run ") + QVZ_PLUGIN_PATH + " -", script);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, shown);
}

TEST(PluginHostCli, RunPrintsTranscriptWithTracesAndExceptions) {
  CliRun r = RunHost(std::string("run ") + QVZ_FIXTURE_PLUGIN + " -",
                     "b = new FixtureBase(true)\\nc = new FixtureChild\\nc.Handle = 3\\nh = c.Handle\\n");
  EXPECT_EQ(r.status, 0) << r.out;
  // The failing constructor leaves b nil, and its object is destroyed before the result is
  // printed. For the child the base constructor runs first, and at the end the destructors run in
  // the opposite order.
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
  // The same catalogue as JSON; one quoted name is enough to show that the format was switched.
  CliRun json = RunHost(std::string("catalogue ") + QVZ_FIXTURE_PLUGIN + " --format json");
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"name\": \"FixtureBase\""), std::string::npos);
}

}  // namespace
