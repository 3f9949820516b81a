#include "host/script.h"

#include <map>

#include "host/script_lexer.h"

namespace qvzhost {

namespace {

using script_lexer::ScriptLexer;
using script_lexer::ScriptToken;

// The kind is tested first, since text may be empty for other kinds.
bool IsPunct(const ScriptToken& t, char c) { return t.kind == ScriptToken::Kind::Punct && t.text[0] == c; }

std::string Describe(const ScriptToken& t) { return script_lexer::Describe(t, "end of line"); }

// Errors keep the offset in the statement of the token they are about.
struct Parser {
  ScriptLexer lexer;
  std::string error;
  size_t errorAt = 0;
  int depth = 0;

  // Returns false so that callers can write "return Fail(...)". The offset counts from the
  // statement's first character; ParseScript turns it into a column.
  bool Fail(std::string message, size_t at) {
    error = std::move(message);
    errorAt = at;
    return false;
  }

  bool ParseExpr(Expr& e) {
    // Bounds the recursion through ParseFrom and ParseArgs, so a long run of nested arguments
    // cannot exhaust the stack. The statement's own expression is level 1, so 32 levels pass and
    // the 33rd fails.
    if (++depth > 32) return Fail("expression nested too deeply", lexer.Peek().start);
    ScriptToken t = lexer.Next();
    bool ok = ParseFrom(t, e);
    --depth;
    return ok;
  }

  // Without a parenthesis, call stays false and nothing is consumed. That is how x.copy and
  // x.copy() stay distinct: Runner sends the first to Get and the second to Call.
  bool ParseArgs(Expr& e) {
    if (!lexer.NextIs('(')) return true;
    lexer.Next();
    e.call = true;
    if (lexer.NextIs(')')) {
      lexer.Next();
      return true;
    }
    for (;;) {
      Expr a;
      // A comma must be followed by a value: in "x.f(1,)" the next token is ')', which ParseFrom
      // refuses.
      if (!ParseExpr(a)) return false;
      e.args.push_back(std::move(a));
      ScriptToken sep = lexer.Next();
      if (IsPunct(sep, ')')) return true;
      if (!IsPunct(sep, ',')) return Fail("',' or ')' expected, found " + Describe(sep), sep.start);
    }
  }

  bool ParseFrom(const ScriptToken& t, Expr& e) {
    e.at = t.start;
    // The text of a Bad token is already the lexer's message, so it is passed on unquoted.
    if (t.kind == ScriptToken::Kind::Bad) return Fail(std::string(t.text), t.start);
    if (t.kind == ScriptToken::Kind::Literal) {
      e.kind = Expr::Kind::Literal;
      e.literal = t.literal;
      return true;
    }
    if (t.kind != ScriptToken::Kind::Identifier) return Fail("value expected, found " + Describe(t), t.start);
    if (EqualsNoCase(t.text, "new")) {
      ScriptToken cls = lexer.Next();
      if (cls.kind != ScriptToken::Kind::Identifier)
        return Fail("class name expected after 'new', found " + Describe(cls), cls.start);
      e.kind = Expr::Kind::New;
      e.name = cls.text;
      return ParseArgs(e);
    }
    e.name = t.text;
    // One member step is all an expression may take. In "a.b.c" the second '.' is left over, and
    // ParseStatement reports it as unexpected.
    if (!lexer.NextIs('.')) {
      e.kind = Expr::Kind::Variable;
      return true;
    }
    lexer.Next();
    ScriptToken member = lexer.Next();
    if (member.kind != ScriptToken::Kind::Identifier)
      return Fail("member name expected after '.', found " + Describe(member), member.start);
    e.kind = Expr::Kind::Member;
    e.member = member.text;
    return ParseArgs(e);
  }

  // A statement: "x = expr", "t.m = expr" or an expression.
  bool ParseStatement(std::string_view text, Statement& s) {
    // A second lexer looks ahead for an assignment while the parser's own stays at the start. For
    // "x.f(1)" the fourth token is '(' and not '=', so the whole text is then parsed as an
    // expression.
    ScriptLexer look(text);
    ScriptToken a = look.Next();
    ScriptToken b = look.Next();
    if (a.kind == ScriptToken::Kind::Identifier && IsPunct(b, '=')) {
      if (EqualsNoCase(a.text, "new")) return Fail("'new' is not a variable name", a.start);
      s.assignTo = a.text;
      // Resumes after the '=' but over the full text, so token offsets still count from the start
      // of the statement.
      lexer = ScriptLexer(text, look.Position());
    } else if (a.kind == ScriptToken::Kind::Identifier && IsPunct(b, '.')) {
      ScriptToken m = look.Next();
      ScriptToken eq = look.Next();
      if (m.kind == ScriptToken::Kind::Identifier && IsPunct(eq, '=')) {
        s.targetName = a.text;
        s.targetMember = m.text;
        lexer = ScriptLexer(text, look.Position());
      }
    }
    if (!ParseExpr(s.expr)) return false;
    // Whatever follows a complete expression is an error, as in "x = 1 2".
    if (ScriptToken rest = lexer.Next(); rest.kind != ScriptToken::Kind::End)
      return Fail("unexpected " + Describe(rest), rest.start);
    return true;
  }
};

std::string Where(int line, size_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

}  // namespace

ScriptParse ParseScript(std::string_view text) {
  ScriptParse out;
  int line = 0;
  size_t start = 0;
  // The test is <= because text ending in a newline leaves start equal to the size; that last
  // empty line is then skipped like any blank one.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    ++line;
    start = end + 1;
    // Accepts files with CRLF line ends.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    size_t first = raw.find_first_not_of(" \t");
    if (first == std::string_view::npos || raw[first] == '#') {
      if (end == text.size()) break;
      continue;
    }
    std::string_view body = raw.substr(first);
    if (const size_t nul = body.find('\0'); nul != std::string_view::npos) {
      out.error = Where(line, first + nul + 1) + "NUL character";
      // Earlier good statements are dropped too, so a caller never gets half a script along with
      // an error.
      out.statements.clear();
      return out;
    }
    Statement s;
    s.line = line;
    s.column = first + 1;
    s.text = std::string(body);
    // A fresh parser for each line, so no depth or error carries over.
    Parser p{ScriptLexer(body), {}, 0, 0};
    if (!p.ParseStatement(body, s)) {
      // For "  x = )" the statement begins in column 3 and the ')' is at offset 4, which gives
      // column 7.
      out.error = Where(line, s.column + p.errorAt) + p.error;
      out.statements.clear();
      return out;
    }
    out.statements.push_back(std::move(s));
    if (end == text.size()) break;
  }
  return out;
}

namespace {

struct Runner {
  Host& host;
  std::ostream& out;
  std::map<std::string, Value> vars;  // each Object holds one reference
  // Keys in the order of their first assignment; End walks it backwards. Each key here is also in
  // vars, since Assign adds both and only End clears them.
  std::vector<std::string> order;
  std::optional<size_t> errorAt;  // offset in the statement of the expression that failed

  // Writes the events the host has gathered, in their order. Where it is called decides where
  // trace lines and exceptions appear in the transcript.
  void Flush() {
    for (auto& e : host.TakeEvents()) {
      if (e.kind == HostEvent::Kind::Trace) {
        out << e.line << "\n";
      } else {
        out << "! exception " << e.exception.ToString() << "\n";
      }
    }
  }

  bool IsClass(const std::string& name) { return host.FindClass(name) != nullptr; }

  // Lower-cases a name so that variables match whatever their letter case. The cast matters
  // because tolower is undefined for a negative char.
  std::string Key(const std::string& name) {
    std::string k;
    for (char c : name) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
  }

  // Evaluates to a Value that holds its own reference when it is an object. A failure is about
  // the innermost expression that failed: its offset is kept for the message.
  Value Eval(const Expr& e) {
    try {
      return EvalKind(e);
    } catch (const HostError&) {
      // The innermost Eval sees the exception first and the outer ones leave its offset alone. In
      // "x = A.f(B.g)" a failure in B.g keeps offset 8, not the 4 of the outer call.
      if (!errorAt) errorAt = e.at;
      throw;
    }
  }

  Value EvalKind(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Literal: {
        switch (e.literal.kind) {
          case Literal::Kind::Nil:
            return Value::Nil();
          case Literal::Kind::Integer:
            return Value::Integer(e.literal.integer);
          case Literal::Kind::Double:
            return Value::Double(e.literal.real);
          case Literal::Kind::Boolean:
            return Value::Boolean(e.literal.boolean);
          case Literal::Kind::String:
            return Value::String(e.literal.text);
        }
        return {};
      }
      case Expr::Kind::Variable: {
        auto it = vars.find(Key(e.name));
        if (it == vars.end()) {
          // Only picks a clearer message; a class name on its own is an error either way.
          if (IsClass(e.name)) throw HostError(e.name + " is a class, not a value");
          throw HostError("unknown variable " + e.name);
        }
        // The variable keeps its reference and the caller gets another, so both can be released
        // independently.
        host.Retain(it->second);
        return it->second;
      }
      case Expr::Kind::New: {
        if (!IsClass(e.name)) throw HostError("unknown class " + e.name);
        std::vector<Value> args = EvalArgs(e);
        Value v;
        try {
          v = host.New(e.name, args);
        } catch (...) {
          // The arguments belong to this method whether or not New succeeds, so they are released
          // on both paths.
          ReleaseAll(args);
          throw;
        }
        ReleaseAll(args);
        return v;
      }
      case Expr::Kind::Member:
        return EvalMember(e);
    }
    return {};
  }

  // Returns values that the caller must release. If a later argument fails, those already
  // evaluated are released here, because the caller never receives them.
  std::vector<Value> EvalArgs(const Expr& e) {
    std::vector<Value> args;
    try {
      for (const auto& a : e.args) args.push_back(Eval(a));
    } catch (...) {
      ReleaseAll(args);
      throw;
    }
    return args;
  }

  void ReleaseAll(const std::vector<Value>& values) {
    for (const auto& v : values) host.Release(v);
  }

  Value EvalMember(const Expr& e) {
    auto it = vars.find(Key(e.name));
    // A variable hides a class of the same name; the class is tried only when no variable matches.
    const bool shared = it == vars.end();
    if (shared && !IsClass(e.name)) throw HostError("unknown variable or class " + e.name);
    std::vector<Value> args = EvalArgs(e);
    Value result;
    try {
      if (shared) {
        result = e.call ? host.SharedCall(e.name, e.member, args) : host.SharedGet(e.name, e.member);
      } else {
        const Value& self = it->second;
        // Tested after the arguments are evaluated, since a nested call with a byref argument may
        // have set this variable to nil.
        if (self.IsNil()) throw HostError(e.name + " is nil");
        result = e.call ? host.Call(self, e.member, args) : host.Get(self, e.member);
      }
      if (e.call) UpdateByRef(e);
    } catch (...) {
      ReleaseAll(args);
      throw;
    }
    ReleaseAll(args);
    return result;
  }

  // A byref argument written as a variable takes what the slot held after the call, in the
  // overload the host reports it called.
  void UpdateByRef(const Expr& e) {
    const MethodInfo* m = host.LastMethod();
    if (m == nullptr) return;
    const auto& slots = host.LastByRefSlots();
    size_t k = 0;
    // slots has an entry for each byref parameter only, so k moves separately from i. With
    // parameters (value, byref, byref), parameter 1 uses slot 0 and parameter 2 uses slot 1.
    for (size_t i = 0; i < m->declaration.parameters.size() && k < slots.size(); ++i) {
      if (!m->declaration.parameters[i].byRef) continue;
      // Taken before the checks below, so an argument that is not a variable still uses up its
      // slot and the later ones stay aligned.
      void* after = slots[k++];
      if (i >= e.args.size() || e.args[i].kind != Expr::Kind::Variable) continue;
      auto var = vars.find(Key(e.args[i].name));
      if (var == vars.end() || var->second.kind != Value::Kind::Object || after == var->second.object) continue;
      if (after == nullptr) {
        host.Release(var->second);
        var->second = Value::Nil();
      }
    }
  }

  // Takes over the reference that v holds. In "x = x" Eval has already retained the object, so
  // releasing the old value still leaves one reference.
  void Assign(const std::string& name, Value v) {
    const std::string k = Key(name);
    auto it = vars.find(k);
    if (it != vars.end()) {
      host.Release(it->second);
      it->second = std::move(v);
    } else {
      // Done only for a new name: assigning again does not change when the variable is released at
      // the end.
      order.push_back(k);
      vars.emplace(k, std::move(v));
    }
  }

  void Step(const Statement& s) {
    out << "> " << s.text << "\n";
    if (!s.targetName.empty()) {
      Value v = Eval(s.expr);
      try {
        auto it = vars.find(Key(s.targetName));
        if (it != vars.end()) {
          if (it->second.IsNil()) throw HostError(s.targetName + " is nil");
          host.Set(it->second, s.targetMember, v);
        } else if (IsClass(s.targetName)) {
          host.SharedSet(s.targetName, s.targetMember, v);
        } else {
          throw HostError("unknown variable or class " + s.targetName);
        }
      } catch (...) {
        host.Release(v);
        throw;
      }
      host.Release(v);
      Flush();
      return;
    }
    Value v = Eval(s.expr);
    Flush();
    const bool voidCall = v.IsNil() && v.typeName.empty() && s.expr.kind == Expr::Kind::Member;
    if (!s.assignTo.empty()) {
      out << "= " << s.assignTo << ": " << DescribeValue(v, &host) << "\n";
      Assign(s.assignTo, std::move(v));
    } else {
      if (!voidCall) out << "= " << DescribeValue(v, &host) << "\n";
      host.Release(v);
    }
  }

  // Runs after success and after an error alike. Variables go in reverse order of creation, so an
  // object made from an earlier one is released before it, and the flush after each release keeps
  // the trace lines in that order.
  void End() {
    out << "> (end of script: variables released)\n";
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      auto v = vars.find(*it);
      host.Release(v->second);
      v->second = Value::Nil();
      Flush();
    }
    vars.clear();
    order.clear();
    Flush();
    const auto& ledger = host.Ledger();
    // Read only once the variables have been released, so their own references are not counted as
    // alive.
    auto alive = ledger.AliveRefs();
    out << "references still alive: " << alive.size() << "\n";
    for (const auto& a : alive) out << "  " << a.description << " (" << a.references << ")\n";
    for (const auto& e : ledger.Errors()) out << "ledger error: " << e << "\n";
  }
};

}  // namespace

std::optional<std::string> RunScript(Host& host, const std::vector<Statement>& statements, std::ostream& out) {
  Runner runner{host, out, {}, {}, {}};
  // Prints events that were waiting before the first statement, so they do not appear under it.
  runner.Flush();
  for (const auto& s : statements) {
    try {
      // Otherwise an offset left by an earlier failure could be used for this statement.
      runner.errorAt.reset();
      runner.Step(s);
    } catch (const HostError& e) {
      runner.Flush();
      // Errors about an assignment's target set no offset, so they point at the start of the
      // statement.
      std::string message = Where(s.line, s.column + runner.errorAt.value_or(0)) + e.what();
      runner.End();
      return message;
    }
  }
  runner.End();
  return std::nullopt;
}

}  // namespace qvzhost

namespace qvzhost {

// Returns a string literal, so the caller has nothing to free. The text describes what Runner
// prints, so a change to the output of Step, Flush or End belongs here too.
const char* ScriptLanguage() {
  return "A script is what user code does, one statement a line:\n"
         "  x = new CLASS(ARGS)        creates an instance (new CLASS when there are no arguments)\n"
         "  x = EXPR                   keeps a value in a variable\n"
         "  x.MEMBER = EXPR            assigns a property, or a method that takes an assignment\n"
         "  CLASS.MEMBER = EXPR        assigns a shared property\n"
         "  EXPR                       evaluates, e.g. x.copy() or NSURLCacheQVZ.sharedURLCache\n"
         "An EXPR is a literal, a variable, new CLASS(ARGS), x.MEMBER or CLASS.MEMBER, with (ARGS) for a call\n"
         "(x.copy reads a property, or calls a function without arguments). ARGS are EXPRs separated by commas;\n"
         "a variable passed for a byref parameter takes what the plugin left in it. Names of variables,\n"
         "classes and members ignore letter case.\n"
         "Literals: integers (42, -1, &hFF), doubles (0.5, 1e3), true, false, nil, \"text\" (\"\" is a quote).\n"
         "Comments: a line whose first character other than a blank is #. Blank lines are skipped.\n"
         "\n"
         "Each statement prints:\n"
         "  > STATEMENT                the statement as written\n"
         "  QVZ Debug: ...             each trace line the plugin wrote, as written\n"
         "  ! exception CLASS: MESSAGE (error number N)\n"
         "                             each exception the plugin raised, once its routine returned\n"
         "  = x: VALUE                 the value kept in x; an EXPR prints \"= VALUE\" (a method without\n"
         "                             a result prints nothing)\n"
         "A VALUE is shown as Integer 5, Double 0.5, Boolean true, String \"text\", NSURLRequestQVZ #2 (the\n"
         "host's object number 2) or NSURLRequestQVZ nil. At the end the variables are released, last first\n"
         "(with the trace lines of the destructors), and the references still alive are listed. An error\n"
         "stops the script: \"plugin-host: script line L, column C: ...\".\n"
         "\n"
         "Example (a file, or '-' for standard input):\n"
         "  # A request, a connection made with it, and a shared answer\n"
         "  r = new NSURLRequestQVZ(\"https://www.example.com/\")\n"
         "  c = new NSURLConnectionQVZ(r)\n"
         "  ok = NSURLConnectionQVZ.canHandleRequest(r)\n"
         "prints:\n"
         "  > r = new NSURLRequestQVZ(\"https://www.example.com/\")\n"
         "  = r: NSURLRequestQVZ #1\n"
         "  > c = new NSURLConnectionQVZ(r)\n"
         "  ! exception NilObjectException: NSURLRequestQVZ is nil (error number 0)\n"
         "  = c: NSURLConnectionQVZ nil\n"
         "  > ok = NSURLConnectionQVZ.canHandleRequest(r)\n"
         "  = ok: Boolean false\n"
         "  > (end of script: variables released)\n"
         "  references still alive: 0\n";
}

}  // namespace qvzhost
