// Scripts of what user code does, one statement a line:
//   # comment
//   r = new NSURLRequestQVZ("https://example.com/")   create with arguments (or without: new X)
//   c = NSURLCacheQVZ.sharedURLCache                  shared member, named result
//   r.Handle = 5                                      assign a property or assignable method
//   NSURLCredentialQVZ.Debugging = true               assign a shared property
//   x = r.Handle                                      read; r.copy and r.copy() call
//   m = NSURLConnectionQVZ.sendSynchronousRequest(r, resp, err)   variables as byref arguments
// Literals: integers (also &hFF), doubles, true, false, nil, "text" ("" for a quote).
// ScriptLanguage() tells the whole language and what a run prints (plugin-host help run).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/declaration.h"
#include "host/host.h"

namespace qvzhost {

struct Expr {
  enum class Kind { Literal, Variable, New, Member };
  Kind kind = Kind::Literal;
  Literal literal;
  std::string name;    // Variable, New: class, Member: target (variable or class)
  std::string member;  // Member
  bool call = false;   // arguments given in parentheses
  std::vector<Expr> args;
  size_t at = 0;  // offset of its first token in the statement
};

struct Statement {
  int line = 0;
  size_t column = 0;  // of the statement's first character, from 1
  std::string text;
  std::string assignTo;      // "x = ..." variable
  std::string targetName;    // "t.m = ..." target
  std::string targetMember;  // "t.m = ..." member
  Expr expr;
};

struct ScriptParse {
  std::vector<Statement> statements;
  std::optional<std::string> error;  // "line 3, column 9: ..." for the first bad line
};

ScriptParse ParseScript(std::string_view text);

// Runs statements against a loaded host and writes the transcript. Returns nothing on success,
// or the one-line error that stopped the run (unknown class or member, wrong argument...), with
// the line and the column of the expression it is about: "line 2, column 5: unknown class X".
// Variables are released at the end and the references still alive are listed.
std::optional<std::string> RunScript(Host& host, const std::vector<Statement>& statements, std::ostream& out);

// The language and what a run prints, with an example, as `plugin-host help run` shows it.
const char* ScriptLanguage();

}  // namespace qvzhost
