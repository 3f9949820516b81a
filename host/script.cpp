#include "host/script.h"

#include <map>

#include "host/lexer.h"

namespace qvzhost {

namespace {

using lex::Token;

bool IsPunct(const Token& t, char c) { return t.kind == Token::Kind::Punct && t.text[0] == c; }

std::string Describe(const Token& t) { return lex::Describe(t, "end of line"); }

struct Parser {
  lex::Lexer lexer;
  std::string error;
  int depth = 0;

  bool ParseExpr(Expr& e) {
    if (++depth > 32) {
      error = "expression nested too deeply";
      return false;
    }
    Token t = lexer.Next();
    bool ok = ParseFrom(t, e);
    --depth;
    return ok;
  }

  bool ParseArgs(Expr& e) {
    if (!IsPunct(lexer.Peek(), '(')) return true;
    lexer.Next();
    e.call = true;
    if (IsPunct(lexer.Peek(), ')')) {
      lexer.Next();
      return true;
    }
    for (;;) {
      Expr a;
      if (!ParseExpr(a)) return false;
      e.args.push_back(std::move(a));
      Token sep = lexer.Next();
      if (IsPunct(sep, ')')) return true;
      if (!IsPunct(sep, ',')) {
        error = "',' or ')' expected, found " + Describe(sep);
        return false;
      }
    }
  }

  bool ParseFrom(const Token& t, Expr& e) {
    if (t.kind == Token::Kind::Bad) {
      error = t.text;
      return false;
    }
    if (t.kind == Token::Kind::Literal) {
      e.kind = Expr::Kind::Literal;
      e.literal = t.literal;
      return true;
    }
    if (t.kind != Token::Kind::Identifier) {
      error = "value expected, found " + Describe(t);
      return false;
    }
    if (EqualsNoCase(t.text, "new")) {
      Token cls = lexer.Next();
      if (cls.kind != Token::Kind::Identifier) {
        error = "class name expected after 'new', found " + Describe(cls);
        return false;
      }
      e.kind = Expr::Kind::New;
      e.name = cls.text;
      return ParseArgs(e);
    }
    e.name = t.text;
    if (!IsPunct(lexer.Peek(), '.')) {
      e.kind = Expr::Kind::Variable;
      return true;
    }
    lexer.Next();
    Token member = lexer.Next();
    if (member.kind != Token::Kind::Identifier) {
      error = "member name expected after '.', found " + Describe(member);
      return false;
    }
    e.kind = Expr::Kind::Member;
    e.member = member.text;
    return ParseArgs(e);
  }
};

bool ParseStatement(std::string_view text, Statement& s, std::string& error) {
  Parser p{lex::Lexer(text), {}, 0};
  // Assignment forms: "x = expr" and "t.m = expr".
  {
    lex::Lexer look(text);
    Token a = look.Next();
    Token b = look.Next();
    if (a.kind == Token::Kind::Identifier && IsPunct(b, '=')) {
      if (EqualsNoCase(a.text, "new")) {
        error = "'new' is not a variable name";
        return false;
      }
      s.assignTo = a.text;
      p.lexer = lex::Lexer(text.substr(look.Position()));
    } else if (a.kind == Token::Kind::Identifier && IsPunct(b, '.')) {
      Token m = look.Next();
      Token eq = look.Next();
      if (m.kind == Token::Kind::Identifier && IsPunct(eq, '=')) {
        s.targetName = a.text;
        s.targetMember = m.text;
        p.lexer = lex::Lexer(text.substr(look.Position()));
      }
    }
  }
  if (!p.ParseExpr(s.expr)) {
    error = p.error;
    return false;
  }
  if (Token rest = p.lexer.Next(); rest.kind != Token::Kind::End) {
    error = "unexpected " + Describe(rest);
    return false;
  }
  if (!s.targetName.empty() && s.expr.kind == Expr::Kind::New) {
    // allowed: r.Handle = new X is a type error found at run time
  }
  return true;
}

}  // namespace

ScriptParse ParseScript(std::string_view text) {
  ScriptParse out;
  int line = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    ++line;
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    size_t first = raw.find_first_not_of(" \t");
    if (first == std::string_view::npos || raw[first] == '#') {
      if (end == text.size()) break;
      continue;
    }
    std::string_view body = raw.substr(first);
    if (body.find('\0') != std::string_view::npos) {
      out.error = "line " + std::to_string(line) + ": NUL character";
      out.statements.clear();
      return out;
    }
    Statement s;
    s.line = line;
    s.text = std::string(body);
    std::string error;
    if (!ParseStatement(body, s, error)) {
      out.error = "line " + std::to_string(line) + ": " + error;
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
  std::vector<std::string> order;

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

  std::string Key(const std::string& name) {
    std::string k;
    for (char c : name) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
  }

  // Evaluates to a Value that holds its own reference when it is an object.
  Value Eval(const Expr& e) {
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
          if (IsClass(e.name)) throw HostError(e.name + " is a class, not a value");
          throw HostError("unknown variable " + e.name);
        }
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
    const bool shared = it == vars.end();
    if (shared && !IsClass(e.name)) throw HostError("unknown variable or class " + e.name);
    std::vector<Value> args = EvalArgs(e);
    Value result;
    try {
      if (shared) {
        result = e.call ? host.SharedCall(e.name, e.member, args) : host.SharedGet(e.name, e.member);
      } else {
        const Value& self = it->second;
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
    for (size_t i = 0; i < m->declaration.parameters.size() && k < slots.size(); ++i) {
      if (!m->declaration.parameters[i].byRef) continue;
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

  void Assign(const std::string& name, Value v) {
    const std::string k = Key(name);
    auto it = vars.find(k);
    if (it != vars.end()) {
      host.Release(it->second);
      it->second = std::move(v);
    } else {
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
      out << "= " << s.assignTo << ": " << DescribeValue(v) << "\n";
      Assign(s.assignTo, std::move(v));
    } else {
      if (!voidCall) out << "= " << DescribeValue(v) << "\n";
      host.Release(v);
    }
  }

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
    auto alive = ledger.AliveRefs();
    out << "references still alive: " << alive.size() << "\n";
    for (const auto& a : alive) out << "  " << a.description << " (" << a.references << ")\n";
    for (const auto& e : ledger.Errors()) out << "ledger error: " << e << "\n";
  }
};

}  // namespace

std::optional<std::string> RunScript(Host& host, const std::vector<Statement>& statements, std::ostream& out) {
  Runner runner{host, out, {}, {}};
  runner.Flush();
  for (const auto& s : statements) {
    try {
      runner.Step(s);
    } catch (const HostError& e) {
      runner.Flush();
      std::string message = "line " + std::to_string(s.line) + ": " + e.what();
      runner.End();
      return message;
    }
  }
  runner.End();
  return std::nullopt;
}

}  // namespace qvzhost
