// Hostile input through the built plugin-host: files cut short, built for another machine, FIFOs,
// folders, a sparse 5 GB item, a project of more items than the system has mappings, too few
// threads, too little memory, output that cannot be written, a plugin without the classes, a
// project without code, lines of 50 MB, item paths that lead outside the root, conditions and
// nesting far too deep. Each run ends with the documented exit status and one message, nothing on
// standard output, within a time bound (and a memory bound where it matters); none crashes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Limits {
  rlim_t addressSpace = 0;  // bytes; 0: none
  rlim_t processes = 0;     // threads of the user, as RLIMIT_NPROC counts them
  rlim_t fileSize = 0;      // bytes a file may grow to
  bool fullOutput = false;  // standard output is /dev/full
};

struct HostRun {
  int status = -1;  // exit status, or -1
  int signal = 0;   // the signal that ended it
  bool timedOut = false;
  double seconds = 0;
  std::string out, err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// QVZ_PLUGIN_HOST, split at blanks: under qemu-user the emulator comes first.
std::vector<std::string> HostCommand() {
  std::istringstream words(QVZ_PLUGIN_HOST);
  std::vector<std::string> command;
  for (std::string w; words >> w;) command.push_back(w);
  return command;
}

bool Emulated() { return HostCommand().size() > 1; }

// Whether a user who is neither owner nor group can reach `path`: every folder on the way lets
// others through, and the file lets them `mode` (S_IROTH, S_IXOTH). A tree below /root does not.
bool OthersMay(const fs::path& path, mode_t mode) {
  const fs::path full = fs::absolute(path);
  fs::path at = full.root_path();
  for (const fs::path& part : full.relative_path().parent_path()) {
    at /= part;
    struct stat st {};
    if (stat(at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
  }
  struct stat st {};
  return stat(full.c_str(), &st) == 0 && (st.st_mode & mode) == mode;
}

// A user of its own for a run under RLIMIT_NPROC: the limit counts every thread of the real user,
// and spares root.
constexpr uid_t kLoneUser = 1999999000;

// Runs plugin-host with `args`, standard input empty, under `limits`; killed after `timeout` seconds.
HostRun RunHost(const std::vector<std::string>& args, const fs::path& work, const Limits& limits = {},
                double timeout = 30, const fs::path& cwd = {}) {
  std::vector<std::string> command = HostCommand();
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path outPath = work / "run.out", errPath = work / "run.err";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(limits.fullOutput ? "/dev/full" : outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(125);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(124);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    signal(SIGXFSZ, SIG_IGN);  // a write past RLIMIT_FSIZE fails with EFBIG instead
    const auto limit = [](int resource, rlim_t value) {
      const rlimit r{value, value};
      if (value != 0 && setrlimit(resource, &r) != 0) _exit(126);
    };
    limit(RLIMIT_AS, limits.addressSpace);
    limit(RLIMIT_FSIZE, limits.fileSize);
    if (limits.processes != 0) {
      limit(RLIMIT_NPROC, limits.processes);
      if (geteuid() == 0 && (setgid(kLoneUser) != 0 || setuid(kLoneUser) != 0)) _exit(126);
    }
    execvp(argv[0], argv.data());  // the emulator, under qemu-user, is found on PATH
    _exit(127);
  }
  HostRun r;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > timeout) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  if (!limits.fullOutput) r.out = ReadAll(outPath);
  r.err = ReadAll(errPath);
  return r;
}

// A module of `methods` methods, each with a use that gives a fixed answer (a warning, exit 3).
std::string Module(const std::string& name, int methods) {
  std::string text = "#tag Module\nProtected Module " + name + "\n";
  for (int m = 0; m < methods; ++m) {
    text += "\t#tag Method, Flags = &h0\n\t\tSub Work" + std::to_string(m) + "()\n";
    text += "\t\t  Var total As Integer = " + std::to_string(m) + "\n";
    text += "\t\t  Var c As NSURLCacheQVZ = NSURLCacheQVZ.sharedURLCache\n";
    text += "\t\t  #If TargetMacOS Then\n\t\t    c.removeAllCachedResponses\n\t\t  #EndIf\n";
    text += "\t\tEnd Sub\n\t#tag EndMethod\n";
  }
  return text + "End Module\n#tag EndModule\n";
}

// A project of `items` modules in `dir`; the item files are made by `write` (default: Module).
fs::path Project(const fs::path& dir, int items, int methods = 1,
                 const std::function<void(const fs::path&, const std::string&)>& write = {}) {
  fs::create_directories(dir);
  std::string project = "Type=Desktop\nRBProjectVersion=2023.03\n";
  for (int i = 0; i < items; ++i) {
    std::string name = "M";
    name += std::to_string(i);  // not "M" + ...: a false -Wrestrict of GCC 12
    project += "Module=" + name + ";" + name + ".xojo_code;&h" + std::to_string(i + 1) + ";&h0;false\n";
    if (write)
      write(dir / (name + ".xojo_code"), name);
    else
      WriteFile(dir / (name + ".xojo_code"), Module(name, methods));
  }
  WriteFile(dir / "P.xojo_project", project);
  return dir / "P.xojo_project";
}

// A project file `name` in `dir` with the item lines `items` ("Module=S;S.xojo_code;&h1;&h0;false"),
// and `files` (path below `dir`, text).
fs::path ProjectWith(const fs::path& dir, const std::vector<std::string>& items,
                     const std::vector<std::pair<std::string, std::string>>& files = {},
                     const std::string& name = "P.xojo_project") {
  fs::create_directories(dir);
  std::string project = "Type=Desktop\nRBProjectVersion=2023.03\n";
  for (const std::string& line : items) project += line + "\n";
  WriteFile(dir / name, project);
  for (const auto& [path, text] : files) {
    fs::create_directories((dir / path).parent_path());
    WriteFile(dir / path, text);
  }
  return dir / name;
}

// A module item of one method with a use that gives a fixed answer and raises (exit 3), `before`
// it among the module's own lines and `inBody` in the method's body.
std::string ModuleWith(const std::string& before, const std::string& inBody = "") {
  return "#tag Module\nProtected Module S\n" + before + "\t#tag Method, Flags = &h0\n\t\tSub Go()\n" + inBody +
         "\t\t  NSURLCacheQVZ.sharedURLCache.removeAllCachedResponses\n\t\tEnd Sub\n\t#tag EndMethod\nEnd Module\n"
         "#tag EndModule\n";
}

// A report whose text holds each of `parts`, nothing on standard error.
std::function<void(const HostRun&)> ReportHolds(std::vector<std::string> parts) {
  return [parts](const HostRun& r) {
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("audit of ", 0), 0u) << r.out.substr(0, 300);
    for (const std::string& part : parts) EXPECT_NE(r.out.find(part), std::string::npos) << part;
  };
}

// The plugin with the bytes at `offset` replaced.
fs::path Patched(const fs::path& plugin, const fs::path& to, size_t offset, std::string bytes) {
  std::string text = ReadAll(plugin);
  text.resize(std::max(text.size(), offset + bytes.size()));
  std::copy(bytes.begin(), bytes.end(), text.begin() + static_cast<std::ptrdiff_t>(offset));
  WriteFile(to, text);
  return to;
}

struct Case {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string message;  // a regular expression standard error matches, one line
  Limits limits = {};
  double seconds = 20;  // the time bound
  // Checks of its own after the run (standard output, files left); replaces the output check.
  std::function<void(const HostRun&)> check = {};
  fs::path cwd = {};  // where it runs; default: the test's
};

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qvz-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work_ = pattern;
    umask(022);
    chmod(work_.c_str(), 0755);  // readable by the lone user of the thread limit
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }

  void Expect(const Case& c) {
    SCOPED_TRACE(c.name);
    const HostRun r = RunHost(c.args, work_, c.limits, c.seconds, c.cwd);
    EXPECT_FALSE(r.timedOut) << "still running after " << c.seconds << " s";
    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal << "; standard error:\n" << r.err;
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.message.empty()) {
      EXPECT_TRUE(std::regex_match(r.err, std::regex("plugin-host: " + c.message + "\n"))) << r.err;
    }
    if (c.check)
      c.check(r);
    else
      EXPECT_EQ(r.out, "") << "nothing on standard output for bad input";
  }

  fs::path work_;
};

const std::string kPlugin = QVZ_PLUGIN_PATH;
#if defined(__x86_64__)
const std::string kOtherMachine = "\xB7\x00", kOtherName = "AArch64", kHostName = "x86-64";
#else
const std::string kOtherMachine = "\x3E\x00", kOtherName = "x86-64", kHostName = "AArch64";
#endif

TEST_F(HostileInput, EndsWithItsExitStatusAndOneMessage) {
  const fs::path plugin = kPlugin;
  const auto size = static_cast<size_t>(fs::file_size(plugin));
  const std::string whole = ReadAll(plugin);
  const fs::path small = Project(work_ / "small", 1);
  const std::string s = small.string();

  // The plugin: cut short anywhere, built for another machine, 32-bit, a FIFO, a Windows DLL.
  std::vector<std::pair<std::string, std::string>> plugins;  // file, message
  for (size_t cut : {size_t{1000}, size / 3, size / 2, size - 100, size - 1}) {
    const fs::path p = work_ / ("cut" + std::to_string(cut) + ".so");
    WriteFile(p, whole.substr(0, cut));
    plugins.push_back({p, "'.*' is cut short: " + std::to_string(cut) + " bytes of the [0-9]+ its headers describe"});
  }
  plugins.push_back({Patched(plugin, work_ / "other.so", 18, kOtherMachine),
                     "'.*' is built for " + kOtherName + "; this host runs " + kHostName});
  plugins.push_back({Patched(plugin, work_ / "class32.so", 4, "\x01"), "'.*' is a 32-bit ELF file; .*"});
  const fs::path fifo = work_ / "fifo.so";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  plugins.push_back({fifo, "cannot open plugin '.*': not a regular file"});
  std::string pe(512, '\0');
  pe[0] = 'M', pe[1] = 'Z', pe[0x3C] = 0x40, pe[0x40] = 'P', pe[0x41] = 'E';  // then "\0\0"
  WriteFile(work_ / "windows.dll", pe);
  plugins.push_back({work_ / "windows.dll", "'.*' is a Windows DLL; this host loads ELF shared libraries \\(Linux\\)"});

  std::vector<Case> cases;
  for (const auto& [file, message] : plugins) {
    cases.push_back({"catalogue " + file, {"catalogue", file}, 1, message, {}, 5});
    cases.push_back({"run " + file, {"run", file}, 1, message, {}, 5});
    cases.push_back({"audit " + file, {"audit", file, s}, 1, message, {}, 5});
  }

  // The command line.
  cases.push_back(
      {"run with a folder as the script", {"run", kPlugin, work_}, 1, "cannot read script '.*': it is a folder"});
  for (const char* v : {"nan", "inf", "-inf", "-1", "1e999", "2019x", " 2019", ""})
    cases.push_back({std::string("--host-version '") + v + "'",
                     {"catalogue", kPlugin, "--host-version", v},
                     2,
                     "bad host version '.*': a number such as 2019.02, or none"});

  // The project and its items: a FIFO, a folder, a sparse item of 5 GB, an empty project.
  const fs::path projectFifo = work_ / "fifo.xojo_project";
  ASSERT_EQ(mkfifo(projectFifo.c_str(), 0644), 0);
  cases.push_back(
      {"a FIFO as the project", {"audit", kPlugin, projectFifo}, 1, "cannot read .*: not a regular file", {}, 5});
  const fs::path itemFifo = Project(work_ / "itemfifo", 3, 1, [](const fs::path& p, const std::string& name) {
    if (name == "M1")
      mkfifo(p.c_str(), 0644);
    else
      WriteFile(p, Module(name, 1));
  });
  cases.push_back(
      {"a FIFO as an item", {"audit", kPlugin, itemFifo}, 1, "cannot read .*M1.xojo_code: not a regular file", {}, 5});
  cases.push_back({"a folder as the project", {"audit", kPlugin, work_}, 1, "cannot read .*: it is a folder"});
  const fs::path itemFolder = Project(work_ / "itemfolder", 3, 1, [](const fs::path& p, const std::string& name) {
    if (name == "M1")
      fs::create_directories(p);
    else
      WriteFile(p, Module(name, 1));
  });
  cases.push_back(
      {"a folder as an item", {"audit", kPlugin, itemFolder}, 1, "cannot read .*M1.xojo_code: it is a folder", {}, 5});
  const fs::path sparse = Project(work_ / "sparse", 2, 1, [](const fs::path& p, const std::string& name) {
    WriteFile(p, Module(name, 1));
    if (name == "M1") fs::resize_file(p, uint64_t{5} << 30);
  });
  cases.push_back({"a sparse item of 5 GB",
                   {"audit", kPlugin, sparse},
                   1,
                   ".*M1.xojo_code is larger than 4 GiB",
                   {.addressSpace = QVZ_SANITIZED || Emulated() ? 0 : rlim_t{1} << 30},  // never mapped nor read
                   5});
  WriteFile(work_ / "empty.xojo_project", "");
  cases.push_back({"an empty project file",
                   {"audit", kPlugin, work_ / "empty.xojo_project"},
                   1,
                   ".*empty.xojo_project is not a Xojo project in the text format: .*"});

  // Output that cannot be written.
  const Limits full{.fullOutput = true};
  cases.push_back({"catalogue to /dev/full", {"catalogue", kPlugin}, 1, "cannot write standard output.*", full});
  cases.push_back({"run to /dev/full", {"run", kPlugin}, 1, "cannot write standard output.*", full});
  cases.push_back({"audit to /dev/full", {"audit", kPlugin, s}, 1, "cannot write standard output.*", full});
  const fs::path report = work_ / "reports" / "audit.sarif";
  fs::create_directories(report.parent_path());
  const auto onlyTheReport = [report](const std::string& expected) {
    return [report, expected](const HostRun& r) {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(ReadAll(report), expected) << "the report file";
      for (const auto& entry : fs::directory_iterator(report.parent_path()))
        EXPECT_EQ(entry.path(), report) << "left beside the report";
    };
  };
  cases.push_back({"--output FILE, whole",
                   {"audit", kPlugin, s, "--format", "sarif", "--output", report},
                   3,
                   "",
                   {},
                   20,
                   [&](const HostRun& r) {
                     const HostRun stdoutRun = RunHost({"audit", kPlugin, s, "--format", "sarif"}, work_);
                     EXPECT_EQ(stdoutRun.status, 3);
                     EXPECT_NE(stdoutRun.out.find("\"version\": \"2.1.0\""), std::string::npos) << stdoutRun.out;
                     onlyTheReport(stdoutRun.out)(r);
                     WriteFile(report, "an earlier report");
                   }});
  const fs::path large = Project(work_ / "large", 40, 20);
  cases.push_back({"--output FILE cut short by a full disk",
                   {"audit", kPlugin, large, "--output", report},
                   1,
                   "cannot write .*audit.sarif: File too large",
                   {.fileSize = 4096},
                   20,
                   onlyTheReport("an earlier report")});
  cases.push_back({"--output FILE and bad input",
                   {"audit", kPlugin, itemFifo, "--output", report},
                   1,
                   "cannot read .*: not a regular file",
                   {},
                   5,
                   onlyTheReport("an earlier report")});
  const fs::path badConfig = Project(work_ / "badconfig", 1);
  WriteFile(badConfig.parent_path() / "qvz-audit.json", "{\"min-level\": ");
  cases.push_back({"--output FILE and a configuration file that is none",
                   {"audit", kPlugin, badConfig, "--output", report},
                   2,
                   ".*qvz-audit.json is not a JSON object of the audit's options .*",
                   {},
                   5,
                   onlyTheReport("an earlier report")});
  cases.push_back({"--output a device",
                   {"audit", kPlugin, s, "--output", "/dev/null"},
                   1,
                   "cannot write /dev/null: not a regular file .*"});

  // A plugin that registers none of the eleven classes: two others, or none at all.
  for (const char* other : {QVZ_FIXTURE_PLUGIN, QVZ_NO_CLASS_PLUGIN})
    cases.push_back({std::string("audit with ") + other,
                     {"audit", other, s},
                     1,
                     ".* is not the QVZ URL Loading plugin: it registers none of its 11 classes \\(NSURLRequestQVZ "
                     "\\.\\.\\. NSCachedURLResponseQVZ\\) (but 2 others|and no other class)",
                     {},
                     5});

  // A project with no code item: no item at all, or pictures and notes only.
  const std::string noCode = ".* names no code item \\(no class, module, window or other .*\\): nothing to audit";
  cases.push_back({"a project without items", {"audit", kPlugin, ProjectWith(work_ / "noitems", {})}, 1, noCode});
  cases.push_back({"a project of pictures",
                   {"audit", kPlugin,
                    ProjectWith(work_ / "pictures",
                                {"Picture=Logo;Logo.png;&h1;&h0;false", "Picture=Missing;Missing.png;&h2;&h0;false"},
                                {{"Logo.png", "\x89PNG"}})},
                   1,
                   noCode});

  // Lines of 50 MB outside a method: in a note, among the module's own lines, in a window's layout,
  // after "Inherits", in a #Pragma. Each takes time and memory in proportion, as inside a method.
  const std::string kLong(50 << 20, '(');
  std::string words;
  for (size_t i = 0; words.size() < kLong.size(); ++i) words += "a.b ";
  const Limits longLine{.addressSpace = QVZ_SANITIZED || Emulated() ? 0 : rlim_t{200} << 20};
  const double longSeconds = QVZ_SANITIZED || Emulated() ? 120 : 10;
  const std::string fixed = "NSURLCacheQVZ.sharedURLCache: returns Nil";
  const std::vector<std::tuple<std::string, std::string, std::string, std::string, int>> longLines = {
      // name, item line, item file, what the report holds, exit status
      {"in a note", "Module=S;S.xojo_code;&h1;&h0;false",
       ModuleWith("\t#tag Note, Name = About\n\t\t" + kLong + "\n\t#tag EndNote\n"), fixed, 3},
      {"among the module's own lines, brackets", "Module=S;S.xojo_code;&h1;&h0;false", ModuleWith(kLong + "\n"), fixed,
       3},
      {"among the module's own lines, names", "Module=S;S.xojo_code;&h1;&h0;false", ModuleWith(words + "\n"), fixed, 3},
      {"in a #Pragma", "Module=S;S.xojo_code;&h1;&h0;false", ModuleWith("", "\t\t  #Pragma " + kLong + "\n"), fixed, 3},
      {"in a comment in a method", "Module=S;S.xojo_code;&h1;&h0;false", ModuleWith("", "\t\t  // " + kLong + "\n"),
       fixed, 3},
      {"in a window's layout", "Window=W;W.xojo_window;&h1;&h0;false",
       "#tag Window\nBegin Window W\n   Title = " + kLong +
           "\n   Begin NSURLConnectionQVZ Connection1\n   End\nEnd\n#tag EndWindow\n\n#tag WindowCode\n#tag "
           "EndWindowCode\n",
       "an instance of NSURLConnectionQVZ on the window", 0},
      {"after Inherits", "Class=C;C.xojo_code;&h1;&h0;false",
       "#tag Class\nProtected Class C\nInherits NSURLConnectionQVZ " + kLong + "\n#tag EndClass\n",
       "subclass C of NSURLConnectionQVZ", 0},
  };
  for (const auto& [name, line, text, holds, status] : longLines) {
    const std::string file = line.substr(line.find(';') + 1, line.find(';', line.find(';') + 1) - line.find(';') - 1);
    const fs::path dir = work_ / ("long" + std::to_string(&name - &std::get<0>(longLines[0])));
    cases.push_back({"a line of 50 MB " + name,
                     {"audit", kPlugin, ProjectWith(dir, {line}, {{file, text}})},
                     status,
                     "",
                     longLine,
                     longSeconds,
                     ReportHolds({holds})});
  }

  // Item paths that lead outside the root (a git work tree): "..", "\\", percent-encoded, absolute,
  // symbolic links to a file, a folder and /dev/stdin; refused before anything of them is read,
  // whether the file is there or not. A NUL byte in a path.
  const fs::path out = work_ / "escape" / "out", root = work_ / "escape" / "root", app = root / "App";
  fs::create_directories(root / ".git");
  fs::create_directories(app);
  fs::create_directories(out / "dir");
  WriteFile(out / "S.xojo_code", ModuleWith(""));
  WriteFile(out / "dir" / "S.xojo_code", ModuleWith(""));
  fs::create_symlink("../../out/S.xojo_code", app / "link.xojo_code");
  fs::create_symlink("../../out/dir", app / "dirlink");
  fs::create_symlink("/dev/stdin", app / "stdin.xojo_code");
  fs::create_symlink("../../out/None.xojo_code", app / "dangling.xojo_code");
  fs::create_symlink("loop2.xojo_code", app / "loop1.xojo_code");
  fs::create_symlink("loop1.xojo_code", app / "loop2.xojo_code");
  const std::string outside = "line 3: item S names (.*), which lies outside the root " + root.string() +
                              " \\(nothing outside it is read; --root DIR widens it\\)";
  const std::vector<std::pair<std::string, std::string>> escapes = {
      {"dotdot", "../../out/S.xojo_code"},
      {"dotdotmissing", "../../out/None.xojo_code"},
      {"backslash", "..\\..\\out\\S.xojo_code"},
      {"percent", "%2E%2E/%2E%2E/out/S.xojo_code"},
      {"percentslash", "..%2F..%2Fout/S.xojo_code"},
      {"inside_then_out", "../App/../../out/S.xojo_code"},
      {"link", "link.xojo_code"},
      {"dirlink", "dirlink/S.xojo_code"},
      {"stdin", "stdin.xojo_code"},
      {"dangling", "dangling.xojo_code"},
      {"loop", "loop1.xojo_code"},
      {"absolute", out.string() + "/S.xojo_code"},
      {"absolutemissing", out.string() + "/None.xojo_code"},
  };
  for (const auto& [name, path] : escapes) {
    const fs::path project = ProjectWith(app, {"Module=S;" + path + ";&h1;&h0;false"}, {}, name + ".xojo_project");
    cases.push_back({"an item " + name + " outside the root", {"audit", kPlugin, project}, 1, ".*" + outside, {}, 5});
    // Named by its bare file name from its folder: the same answer.
    cases.push_back({"an item " + name + " outside the root, the project by its bare name",
                     {"audit", kPlugin, project.filename()},
                     1,
                     name + ".xojo_project " + outside,
                     {},
                     5,
                     {},
                     app});
  }
  cases.push_back(
      {"a NUL byte in an item path",
       {"audit", kPlugin, ProjectWith(app, {"Module=S;S%00x.xojo_code;&h1;&h0;false"}, {}, "nul.xojo_project")},
       1,
       ".*line 3: item S names S%00x.xojo_code, a path with a NUL byte"});
  // An item that holds no code, outside the root: the same report whether its file is there or not.
  WriteFile(app / "S.xojo_code", ModuleWith(""));
  WriteFile(out / "Logo.png", "\x89PNG");
  const fs::path probe =
      ProjectWith(app, {"Module=S;S.xojo_code;&h1;&h0;false", "Picture=Logo;../../out/Logo.png;&h2;&h0;false"}, {},
                  "probe.xojo_project");
  cases.push_back({"a picture outside the root, there", {"audit", kPlugin, probe}, 3, "", {}, 5, [&](const HostRun& r) {
                     ReportHolds({"../../out/Logo.png (Picture Logo): outside the root, not looked at"})(r);
                     fs::remove(out / "Logo.png");
                     const HostRun missing = RunHost({"audit", kPlugin, probe}, work_);
                     EXPECT_EQ(missing.status, 3);
                     EXPECT_EQ(missing.out, r.out) << "the same report whether it is there or not";
                   }});
  // One file named twice is read once.
  cases.push_back(
      {"an item line twice",
       {"audit", kPlugin,
        ProjectWith(work_ / "twice", {"Module=S;S.xojo_code;&h1;&h0;false", "Module=S;S.xojo_code;&h1;&h0;false"},
                    {{"S.xojo_code", ModuleWith("")}})},
       3,
       "",
       {},
       5,
       ReportHolds({"audit of P.xojo_project: items 1,", "\nuses found 2: reported 2,"})});

  // Conditions and nesting: 200,000 "Not" (even: TargetMacOS, the use guarded; odd: compiled), 60,000
  // brackets, #If DebugBuild nested 10,000 and 20,000 deep; each within a time and memory bound.
  const Limits bounded{.addressSpace = QVZ_SANITIZED || Emulated() ? 0 : rlim_t{100} << 20};
  const auto condition = [&](const std::string& name, const std::string& body) {
    return ProjectWith(work_ / name, {"Module=S;S.xojo_code;&h1;&h0;false"}, {{"S.xojo_code", ModuleWith("", body)}});
  };
  std::string nots;
  for (int i = 0; i < 200000; ++i) nots += "Not ";
  cases.push_back({"200,000 Not",
                   {"audit", kPlugin, condition("nots", "\t\t  #If " + nots + "TargetMacOS Then\n\t\t  #EndIf\n")},
                   3,
                   "",
                   bounded,
                   5,
                   ReportHolds({"\nuses found 2: reported 2,"})});
  for (const bool odd : {false, true}) {
    // An even number of Not leaves TargetMacOS, false on the three targets: the use inside is guarded.
    cases.push_back(
        {std::string(odd ? "199,999" : "200,000") + " Not around a use",
         {"audit", kPlugin,
          condition(odd ? "nots_odd" : "nots_even", "\t\t  #If " + nots.substr(odd ? 4 : 0) +
                                                        "TargetMacOS Then\n"
                                                        "\t\t  NSURLCacheQVZ.sharedURLCache.removeAllCachedResponses\n"
                                                        "\t\t  #EndIf\n")},
         3,
         "",
         bounded,
         5,
         ReportHolds({odd ? "\nuses found 4: reported 4, guarded 0," : "\nuses found 4: reported 2, guarded 2,"})});
  }
  cases.push_back({"60,000 brackets",
                   {"audit", kPlugin,
                    condition("brackets", "\t\t  #If " + std::string(60000, '(') + "TargetWindows" +
                                              std::string(60000, ')') + " Then\n\t\t  #EndIf\n")},
                   1,
                   ".*S.xojo_code line 5: the condition nests brackets deeper than 256",
                   bounded,
                   5});
  for (int depth : {10000, 20000}) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) open += "\t\t  #If DebugBuild Then\n", close += "\t\t  #EndIf\n";
    cases.push_back({std::to_string(depth) + " nested #If DebugBuild",
                     {"audit", kPlugin, condition("nested" + std::to_string(depth), open + close)},
                     1,
                     ".*S.xojo_code line 517: #If blocks nest deeper than 512",
                     bounded,
                     5});
  }

  // Resources: more items than the system has mappings (vm.max_map_count, 65,530), too few
  // threads, too little memory.
  constexpr int kManyItems = 66000;
  const fs::path many = Project(work_ / "many", kManyItems, 0, [](const fs::path& p, const std::string& name) {
    WriteFile(
        p,
        "#tag Module\nProtected Module " + name +
            "\n\t#tag Method, Flags = &h0\n\t\tSub Go()\n\t\t  NSURLCacheQVZ.sharedURLCache.removeAllCachedResponses\n"
            "\t\tEnd Sub\n\t#tag EndMethod\nEnd Module\n#tag EndModule\n");
  });
  cases.push_back({"66,000 items", {"audit", kPlugin, many}, 3, "", {}, 60, [](const HostRun& r) {
                     EXPECT_EQ(r.out.rfind("audit of P.xojo_project: items 66000,", 0), 0u) << r.out.substr(0, 300);
                     EXPECT_NE(r.out.find("\nuses found 132000: reported 132000,"), std::string::npos)
                         << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
                     EXPECT_EQ(r.err, "");
                   }});
  const fs::path big = Project(work_ / "big", 64, 400);
  const HostRun whole_ = RunHost({"audit", kPlugin, big}, work_);
  ASSERT_EQ(whole_.status, 3) << whole_.err;
  const auto sameReport = [&whole_](const HostRun& r) {
    if (r.status == 1) {
      EXPECT_EQ(r.err, "plugin-host: out of memory\n");
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.out, whole_.out) << "the whole report";
    }
  };
  if (Emulated() || QVZ_SANITIZED) {
    std::cout << "[ SKIPPED  ] the limits on threads and memory: " << (Emulated() ? "the emulator" : "the sanitizer")
              << " needs threads and address space of its own\n";
  } else if (QVZ_UNWINDER_NEEDS_MEMORY) {
    std::cout << "[ SKIPPED  ] the limits on threads and memory: LLVM's unwinder cannot throw once the address "
                 "space is spent\n";
  } else {
    if (geteuid() == 0 && !(OthersMay(HostCommand()[0], S_IXOTH) && OthersMay(kPlugin, S_IROTH))) {
      std::cout << "[ SKIPPED  ] three threads for the user: a user of its own cannot reach plugin-host and the "
                   "plugin where they are\n";
    } else if (geteuid() == 0) {
      cases.push_back({"three threads for the user",
                       {"audit", kPlugin, big},
                       3,
                       "",
                       {.processes = 3},
                       20,
                       [&whole_](const HostRun& r) {
                         EXPECT_EQ(r.err, "");
                         EXPECT_EQ(r.out, whole_.out);
                       }});
    } else {
      std::cout << "[ SKIPPED  ] three threads for the user: run as root, to run it as a user of its own\n";
    }
    cases.push_back(
        {"20 MB of address space", {"audit", kPlugin, big}, 1, "out of memory", {.addressSpace = 20 << 20}});
    cases.push_back(
        {"40 MB of address space", {"audit", kPlugin, big}, -2, "", {.addressSpace = 40 << 20}, 20, sameReport});
    // From 60 MB on the whole report: threads that take their heaps' and stacks' reservations out of
    // a limit leave enough of it (every 4 MB around 300 MB, where the report once ran out half-written).
    const auto wholeReport = [&whole_](const HostRun& r) {
      EXPECT_EQ(r.status, 3) << r.err;
      EXPECT_EQ(r.out, whole_.out) << "the whole report";
    };
    std::vector<rlim_t> limits = {60, 100, 150, 200, 250, 350, 400, 450, 500, 550, 600};
    for (rlim_t mb = 280; mb <= 320; mb += 4) limits.push_back(mb);
    for (rlim_t mb : limits)
      cases.push_back({std::to_string(mb) + " MB of address space",
                       {"audit", kPlugin, big},
                       -2,
                       "",
                       {.addressSpace = mb << 20},
                       20,
                       wholeReport});
  }

  for (const Case& c : cases) {
    if (c.status == -2) {  // out of memory or the whole report
      SCOPED_TRACE(c.name);
      const HostRun r = RunHost(c.args, work_, c.limits, c.seconds);
      EXPECT_FALSE(r.timedOut);
      EXPECT_EQ(r.signal, 0) << r.err;
      EXPECT_TRUE(r.status == 1 || r.status == 3) << r.status << ": " << r.err;
      c.check(r);
      continue;
    }
    Expect(c);
  }
}

}  // namespace
