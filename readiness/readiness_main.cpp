// The readiness report for Node and the browser (WebAssembly). For now the audit's reading half:
// the project and each item read and scanned as plugin-host audit reads them, with its messages
// and exit status for bad input, and what was read. The uses and their findings need the
// plugin's answers as a document, which the host simulator (64-bit only) cannot give here.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/audit/condition.h"
#include "host/audit/declarations.h"
#include "host/audit/item_reader.h"
#include "host/audit/project.h"
#include "host/audit/scanner.h"
#include "host/audit/xml_item.h"
#include "host/audit/xojo_source.h"

namespace {

constexpr const char* kUsage = "usage: readiness-report PROJECT.xojo_project [--root DIR]\n";

int Fail(const std::string& message, int status) {
  std::cerr << "plugin-host: " << message << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  namespace audit = qvzhost::audit;
  std::optional<std::string> root;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--root") {
      if (i + 1 >= argc || std::string(argv[i + 1]).empty()) return Fail("--root needs a folder", 2);
      root = argv[++i];
    } else if (a.rfind("--", 0) == 0) {
      std::cerr << kUsage;
      return Fail("unknown option '" + a + "'", 2);
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 1) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    audit::Project project = audit::ReadProject(paths[0], root);
    const audit::ConditionContext context{project.type, std::nullopt};
    size_t read = 0, lines = 0, blocks = 0, statements = 0, unreadable = 0;
    std::string listing;
    for (audit::ProjectItem& item : project.items) {
      audit::FindItemFile(project, item);
      if (!item.found || !item.text) continue;
      const char* why = nullptr;
      const audit::ItemCode code = audit::ReadItem(item, context, &why);
      if (why != nullptr) {
        unreadable += item.code;
        listing += "  " + item.relative + " (" + item.kind + " " + item.name + "): " + why + "\n";
        continue;
      }
      audit::TakeXmlKind(item, code);
      const audit::ItemDeclarations declared = audit::ReadDeclarations(code);
      size_t s = 0;
      for (const audit::Block& b : code.blocks) s += b.statements.size();
      ++read;
      lines += code.LineCount();
      blocks += code.blocks.size();
      statements += s;
      listing += "  " + item.relative + " (" + item.kind + " " + item.name + "): " + std::to_string(code.LineCount()) +
                 " lines, " + std::to_string(code.blocks.size()) + " blocks, " + std::to_string(s) + " statements";
      for (const std::string& c : declared.inherits) listing += ", inherits " + c;
      listing += "\n";
    }
    std::cout << "read " << paths[0] << ": items " << read << ", lines " << lines << ", blocks " << blocks
              << ", statements " << statements << "\n"
              << listing;
    return unreadable > 0 ? 4 : 0;
  } catch (const audit::InputError& e) {
    return Fail(e.message, 1);
  }
}
