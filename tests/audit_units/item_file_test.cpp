// FindItemFile, spelling by spelling: the file found, its path from the root and from the project's
// folder, or the refusal, for plain paths and for those with dots, doubled slashes, percent-escapes,
// another letter case and symbolic links inside and outside the root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/audit/file_text.h"
#include "host/audit/item_reader.h"
#include "host/audit/project.h"
#include "host/audit/xojo_source.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace qvzhost::audit {
namespace {

namespace fs = std::filesystem;

[[maybe_unused]] void WriteFile(const fs::path& path, const std::string& text) {  // unused where the tests skip
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class ItemFile : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and letter case are told apart on POSIX systems";
#else
    char pattern[] = "/tmp/qvz-item-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work_ = fs::canonical(pattern);
    // work/root (a git work tree)/App/P.xojo_project; work/out beside the root.
    root_ = work_ / "root";
    app_ = root_ / "App";
    fs::create_directories(root_ / ".git");
    WriteFile(app_ / "Source" / "Checks.xojo_code", "#tag Module\n");
    WriteFile(app_ / "Odd%2B.xojo_code", "#tag Module\n");  // the literal name, '%' and all
    WriteFile(app_ / "..%2F..%2Fout%2FS.xojo_code", "#tag Module\n");
    WriteFile(work_ / "out" / "S.xojo_code", "#tag Module\n");
    fs::create_symlink("Source/Checks.xojo_code", app_ / "Alias.xojo_code");
    fs::create_symlink("Source", app_ / "Link");
    fs::create_symlink("../../out", app_ / "OutLink");
    fs::create_symlink("../../out/S.xojo_code", app_ / "OutAlias.xojo_code");
    WriteFile(app_ / "P.xojo_project", "Type=Desktop\nRBProjectVersion=2023.03\n");
#endif
  }
  void TearDown() override {
    std::error_code ignored;
    if (!work_.empty()) fs::remove_all(work_, ignored);
  }

  fs::path work_, root_, app_;
};

struct Expected {
  std::string named;     // the path on the item line
  std::string fromRoot;  // empty: not found
  std::string relative;  // as found, from the project's folder (in the generic form: libstdc++ makes "//" one '/')
  bool caseDiffers = false;
  std::string refused = {};  // a part of the InputError's message
};

TEST_F(ItemFile, EachSpellingLeadsToItsFileOrIsRefused) {
  const std::string checks = "App/Source/Checks.xojo_code";
  const std::string outside = "which lies outside the root";
  const std::vector<Expected> cases = {
      {"Source/Checks.xojo_code", checks, "Source/Checks.xojo_code"},
      {"Source/./Checks.xojo_code", checks, "Source/./Checks.xojo_code"},
      {"./Source/Checks.xojo_code", checks, "./Source/Checks.xojo_code"},
      {"Source//Checks.xojo_code", checks, "Source//Checks.xojo_code"},
      {"Source/../Source/Checks.xojo_code", checks, "Source/../Source/Checks.xojo_code"},
      {"Alias.xojo_code", checks, "Alias.xojo_code"},  // a link inside the root: where it leads
      {"Link/Checks.xojo_code", checks, "Link/Checks.xojo_code"},
      {"source/checks.xojo_code", checks, "Source/Checks.xojo_code", true},
      {"Source/Checks%2Exojo_code", checks, "Source/Checks.xojo_code"},
      {"Odd%2B.xojo_code", "App/Odd%2B.xojo_code", "Odd%2B.xojo_code"},
      // Decoded, it leads outside: refused, though a file of the literal name is inside.
      {"..%2F..%2Fout%2FS.xojo_code", "", "", false, outside},
      {"OutLink/S.xojo_code", "", "", false, outside},
      {"OutAlias.xojo_code", "", "", false, outside},
      {"None.xojo_code", "", "", false, "which is missing"},
      {"Source/Checks.xojo_code/x.xojo_code", "", "", false, "which is missing"},
  };
  // The project named by its absolute path, and with a doubled slash: the file to open is the
  // project's folder as named and the item's path as found, in the generic form.
  for (const std::string& given : {app_.string() + "/", root_.string() + "//App/"}) {
    const Project project = ReadProject(given + "P.xojo_project");
    for (const Expected& c : cases) {
      SCOPED_TRACE(given + " " + c.named);
      ProjectItem item;
      item.kind = std::string("Module");  // not assigned from a literal: GCC 12 warns wrongly of an overlap
      item.name = std::string("M");
      item.named = item.relative = c.named;
      item.code = item.text = true;
      item.line = 3;
      try {
        FindItemFile(project, item);
        EXPECT_EQ(c.refused, "") << "not refused";
      } catch (const InputError& e) {
        EXPECT_NE(c.refused, "") << e.message;
        EXPECT_NE(e.message.find(c.refused), std::string::npos) << e.message;
        continue;
      }
      EXPECT_TRUE(item.found);
      EXPECT_FALSE(item.outside);
      EXPECT_EQ(item.fromRoot, c.fromRoot);
      EXPECT_EQ(item.relative, fs::path(c.relative).generic_string());
      EXPECT_EQ(item.file, (fs::path(given) / c.relative).generic_string());
      EXPECT_EQ(item.caseDiffers, c.caseDiffers);
    }
  }
}

TEST_F(ItemFile, NothingIsFoundOutsideTheRootOfTheProject) {
  // A root beside the project's folder, and one whose name the folder's begins with: the items
  // there are outside it.
  for (const fs::path& other : {work_ / "out", work_ / "roo", root_ / "Ap"}) {
    SCOPED_TRACE(other.string());
    fs::create_directories(other);
    Project project = ReadProject((app_ / "P.xojo_project").string());
    project.root = project.rootShown = other.string();
    for (const bool text : {true, false}) {
      ProjectItem item;
      item.kind = std::string(text ? "Module" : "Picture");
      item.name = std::string("M");
      item.named = item.relative = "Source/Checks.xojo_code";
      item.code = item.text = text;
      try {
        FindItemFile(project, item);
        EXPECT_FALSE(text) << "a text item outside the root is refused";
        EXPECT_TRUE(item.outside);
      } catch (const InputError& e) {
        EXPECT_TRUE(text);
        EXPECT_NE(e.message.find("which lies outside the root " + other.string()), std::string::npos) << e.message;
      }
      EXPECT_FALSE(item.found);
      EXPECT_EQ(item.file, "");
    }
  }
}

TEST_F(ItemFile, BelowARootAtTheTopItsPathFromThereIsWhole) {
  Project project = ReadProject((app_ / "P.xojo_project").string());
  project.root = project.rootShown = "/";
  ProjectItem item;
  item.kind = "Module";
  item.named = item.relative = "Source/Checks.xojo_code";
  item.code = item.text = true;
  FindItemFile(project, item);
  EXPECT_TRUE(item.found);
  EXPECT_EQ(item.fromRoot, (app_ / "Source" / "Checks.xojo_code").relative_path().generic_string());
}

// The item lines of a text project in their order, each file once where it is first named (a
// backslash is a '/'); lines that only look like item lines are settings.
TEST_F(ItemFile, AProjectNamesEachFileOnceInItsOrder) {
  WriteFile(app_ / "P.xojo_project",
            "Type=Desktop\n"
            "Module=A;A.xojo_code;&h1;&h0;false\n"
            "Class=B;Sub\\B.xojo_code;&h2;&h0;false\n"
            "Module=A2;A.xojo_code;&h3;&h0;false\n"
            "Folder=Sub;Sub;&h4;&h0;false\n"
            "Setting=x;y\n"
            "Other=x;y;z;&h5\n"
            "Picture=Logo;Logo.png;&h6;&h0;false\n"
            "Class=B2;Sub/B.xojo_code;&h7;&h0;false\n"
            "Window=W;W.xojo_window;&H8;&h0;false\n"
            "Module=Empty;;&h9;&h0;false\n"
            "Picture=Logo2;Logo.png;&ha;&h0;false\n");
  const Project project = ReadProject((app_ / "P.xojo_project").string());
  std::vector<std::string> got;
  for (const ProjectItem& item : project.items)
    got.push_back(item.kind + " " + item.name + " " + item.relative + " " + std::to_string(item.line) +
                  (item.code ? " code" : "") + (item.text ? " text" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"Module A A.xojo_code 2 code text", "Class B Sub/B.xojo_code 3 code text",
                                           "Picture Logo Logo.png 8", "Window W W.xojo_window 10 code text"}));
}

#ifndef _WIN32
ProjectItem TextItem(const std::string& relative) {
  ProjectItem item;
  item.kind = std::string("Module");
  item.name = std::string("M");
  item.named = item.relative = relative;
  item.code = item.text = true;
  item.line = 3;
  return item;
}

std::string ReadText(const ProjectItem& item) {
  const ItemCode code = ReadItem(item, ConditionContext{ProjectType::Desktop, {}}, nullptr);
  return std::string(code.file->View());
}

// What was found is what is read: a file, or the project's folder, swapped for a link to a file
// outside the root after the checks still reads the file the checks looked at.
TEST_F(ItemFile, AFileSwappedForALinkAfterItWasFoundIsNotReadThroughTheLink) {
  const std::string inside = "#tag Module\nProtected Module Checks\n#tag EndModule\n";
  WriteFile(app_ / "Source" / "Checks.xojo_code", inside);
  WriteFile(work_ / "out" / "S.xojo_code", "#tag Module\nProtected Module Outside\n#tag EndModule\n");
  WriteFile(work_ / "out" / "Source" / "Checks.xojo_code", "#tag Module\nProtected Module Outside\n#tag EndModule\n");
  {
    const Project project = ReadProject((app_ / "P.xojo_project").string());
    ProjectItem item = TextItem("Source/Checks.xojo_code");
    FindItemFile(project, item);
    ASSERT_TRUE(item.found);
    fs::rename(app_ / "Source" / "Checks.xojo_code", app_ / "Source" / "Old.xojo_code");
    fs::create_symlink("../../../out/S.xojo_code", app_ / "Source" / "Checks.xojo_code");
    EXPECT_EQ(ReadText(item), inside);
    // Read again (an item let go after the scan): refused, not read through the link.
    try {
      const std::string again = ReadText(item);
      ADD_FAILURE() << "read again: " << again;
    } catch (const InputError& e) {
      EXPECT_NE(e.message.find("cannot read " + item.file + ": "), std::string::npos) << e.message;
    }
    fs::remove(app_ / "Source" / "Checks.xojo_code");
    fs::rename(app_ / "Source" / "Old.xojo_code", app_ / "Source" / "Checks.xojo_code");
  }
  // The project's folder moved away and a link to a folder outside put in its place between
  // reading the project and finding its items.
  const Project project = ReadProject((app_ / "P.xojo_project").string());
  fs::rename(app_, root_ / "Moved");
  fs::create_symlink("../out", app_);
  ProjectItem item = TextItem("Source/Checks.xojo_code");
  FindItemFile(project, item);
  ASSERT_TRUE(item.found);
  EXPECT_EQ(ReadText(item), inside);
}

// Items whose last part is a folder, a FIFO or a link are found as before: the folder and the FIFO
// refused when read, the link followed only inside the root. The same item is found again in its
// new state when the file changes between audits.
TEST_F(ItemFile, AnItemReplacedBetweenAuditsIsFoundAsItIsNow) {
  const Project project = ReadProject((app_ / "P.xojo_project").string());
  const fs::path file = app_ / "Source" / "Checks.xojo_code";
  struct Step {
    std::string what;
    std::function<void()> make;
    std::string read;     // a part of the text read, or of the InputError ReadItem throws
    std::string refused;  // a part of the InputError FindItemFile throws
  };
  const std::vector<Step> steps = {
      {"a file", [&] { WriteFile(file, "#tag Module\nProtected Module One\n#tag EndModule\n"); }, "Module One", ""},
      {"a folder",
       [&] {
         fs::remove(file);
         fs::create_directory(file);
       },
       "it is a folder", ""},
      {"a FIFO",
       [&] {
         fs::remove(file);
         ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
       },
       "not a regular file", ""},
      {"a link inside the root",
       [&] {
         fs::remove(file);
         WriteFile(app_ / "Source" / "Two.xojo_code", "#tag Module\nProtected Module Two\n#tag EndModule\n");
         fs::create_symlink("Two.xojo_code", file);
       },
       "Module Two", ""},
      {"a link outside the root",
       [&] {
         fs::remove(file);
         fs::create_symlink("../../../out/S.xojo_code", file);
       },
       "", "which lies outside the root"},
      {"a file again",
       [&] {
         fs::remove(file);
         WriteFile(file, "#tag Module\nProtected Module Three\n#tag EndModule\n");
       },
       "Module Three", ""},
      {"missing", [&] { fs::remove(file); }, "", "which is missing"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.make();
    ProjectItem item = TextItem("Source/Checks.xojo_code");
    try {
      FindItemFile(project, item);
      EXPECT_EQ(step.refused, "") << "not refused";
    } catch (const InputError& e) {
      EXPECT_NE(step.refused, "") << e.message;
      EXPECT_NE(e.message.find(step.refused), std::string::npos) << e.message;
      continue;
    }
    ASSERT_TRUE(item.found);
    EXPECT_EQ(item.file, (app_ / "Source" / "Checks.xojo_code").generic_string());
    const auto readOrWhy = [](const ProjectItem& i) {
      try {
        return ReadText(i);
      } catch (const InputError& e) {
        EXPECT_NE(e.message.find("cannot read " + i.file + ": "), std::string::npos) << e.message;
        return e.message;
      }
    };
    const ProjectItem copy = item;  // read after the item itself: the same
    const std::string read = readOrWhy(item);
    EXPECT_NE(read.find(step.read), std::string::npos) << read;
    EXPECT_EQ(readOrWhy(copy), read);
  }
}

// Opening through no link, with the system's one call and part by part as where it lacks that
// call: the same descriptor or the same refusal for each path.
TEST_F(ItemFile, APathIsOpenedOnlyWhereNoPartIsALink) {
  const int dir = open(app_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  const std::vector<std::pair<std::string, bool>> paths = {
      {"Source/Checks.xojo_code", true},
      {"Odd%2B.xojo_code", true},
      {"Source", true},
      {"Alias.xojo_code", false},
      {"Link/Checks.xojo_code", false},
      {"OutLink/S.xojo_code", false},
      {"OutAlias.xojo_code", false},
      {"None.xojo_code", false},
      {"Source/Checks.xojo_code/x", false},
      {(app_ / "Source" / "Checks.xojo_code").string(), true},
      {(app_ / "Alias.xojo_code").string(), false},
  };
  for (const auto& [path, opens] : paths) {
    for (const bool byParts : {false, true}) {
      SCOPED_TRACE(path + (byParts ? " part by part" : ""));
      const int at = path[0] == '/' ? AT_FDCWD : dir;
      const int fd = byParts ? OpenPartByPart(at, path.c_str(), flags) : OpenWithoutLinks(at, path.c_str(), flags);
      EXPECT_EQ(fd >= 0, opens) << std::strerror(errno);
      if (fd < 0) continue;
      struct stat opened {
      }, named{};
      EXPECT_EQ(fstat(fd, &opened), 0);
      EXPECT_EQ(stat((path[0] == '/' ? fs::path(path) : app_ / path).c_str(), &named), 0);
      EXPECT_EQ(opened.st_ino, named.st_ino);
      close(fd);
    }
  }
  close(dir);
}
#endif

}  // namespace
}  // namespace qvzhost::audit
