// The host simulator's readers on arbitrary text: the declaration, type-name, constant and literal
// parsers and the script reader. Each gives a value or a clear one-line error, never a crash. A
// script that reads is then run against the real plugin: the run ends normally or with a one-line
// error, and leaves the ledger balanced (the runner releases its variables at the end).
//
// Input: byte 0 chooses the reader (and whether a script is run); the rest is the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "host/declaration.h"
#include "host/host.h"
#include "host/library_loader.h"
#include "host/script.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_host_parsers: %s\n", what.c_str());
  std::abort();
}

// An error is never empty and breaks a line only where it quotes a line break of the input.
void CheckError(const std::string& error, std::string_view input, const char* reader) {
  if (error.empty()) Fail(std::string(reader) + ": no value and no error");
  if (error.find('\n') != std::string::npos && input.find('\n') == std::string_view::npos) {
    Fail(std::string(reader) + ": error of more than one line: " + error);
  }
}

template <typename T>
void Check(const qvzhost::Parsed<T>& parsed, std::string_view input, const char* reader) {
  if (!parsed) CheckError(parsed.error, input, reader);
}

// The real library, opened once and never closed: libFuzzer keeps its coverage counters until
// exit. Each script gets a host of its own, attached to it, so that no input inherits another's
// strings and objects: the ledger check stays one input's, and the input's memory goes back.
qvzhost::Host::PluginMain PluginMain() {
  static const qvzhost::Host::PluginMain main = [] {
    std::string error;
    static const std::unique_ptr<qvzhost::LoadedLibrary> library = qvzhost::LoadedLibrary::Open(QVZ_PLUGIN_PATH, error);
    if (library == nullptr) Fail("cannot load the plugin: " + error);
    return reinterpret_cast<qvzhost::Host::PluginMain>(library->Symbol("REALPluginMain"));
  }();
  return main;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  switch (mode % 6) {
    case 0:
      Check(qvzhost::ParseDeclaration(text), text, "ParseDeclaration");
      return 0;
    case 1:
      Check(qvzhost::ParseTypeName(text), text, "ParseTypeName");
      return 0;
    case 2:
      Check(qvzhost::ParseConstant(text), text, "ParseConstant");
      return 0;
    case 3:
      Check(qvzhost::ParseLiteral(text), text, "ParseLiteral");
      return 0;
    default:
      break;
  }

  const qvzhost::ScriptParse script = qvzhost::ParseScript(text);
  if (script.error) {
    CheckError(*script.error, text, "ParseScript");
    if (script.error->rfind("line ", 0) != 0) Fail("ParseScript: error without its line: " + *script.error);
    return 0;
  }
  if (mode % 6 != 5) return 0;

  qvzhost::Host host(qvzhost::HostOptions{});
  host.Attach(PluginMain());
  std::ostringstream transcript;
  std::optional<std::string> error;
  try {
    error = qvzhost::RunScript(host, script.statements, transcript);
  } catch (const std::exception& e) {
    Fail(std::string("RunScript threw: ") + e.what());
  }
  if (error) CheckError(*error, text, "RunScript");
  if (!host.Ledger().Balanced())
    Fail("ledger after a script run: " + host.Ledger().Summary() + "\n" + transcript.str());
  return 0;
}
