/*
 * Parses short declaration texts token by token, looking at most one token ahead. Each parser
 * returns at the first mismatch with only `error` set, and sets `value` only once the End token
 * shows that nothing is left over, so callers never get a partial result. ReadType serves
 * parameters, results and lone type names, and LiteralSuits checks defaults against the type just
 * read. ParseConstant reads the name and "=" itself and leaves the rest to ParseLiteral.
 */
#include "host/declaration.h"

#include "host/script_lexer.h"

namespace qvzhost {

bool IsIdentifier(std::string_view text) {
  if (text.empty() || !script_lexer::StartsScriptName(text[0])) return false;
  for (char c : text) {
    if (!script_lexer::InScriptName(c)) return false;
  }
  return true;
}

// Never fails: a name that matches no built-in type, a misspelt one included, counts as an Object.
// Ptr travels as an Integer.
TypeKind ClassifyType(std::string_view name) {
  static constexpr std::string_view kIntegers[] = {"Integer", "Int64", "UInt64", "Int32", "UInt32", "Int16",
                                                   "UInt16",  "Int8",  "UInt8",  "Byte",  "Ptr"};
  for (auto n : kIntegers) {
    if (EqualsNoCase(name, n)) return TypeKind::Integer;
  }
  if (EqualsNoCase(name, "Double")) return TypeKind::Double;
  if (EqualsNoCase(name, "Boolean")) return TypeKind::Boolean;
  if (EqualsNoCase(name, "String")) return TypeKind::String;
  return TypeKind::Object;
}

const char* TypeKindName(TypeKind kind) {
  switch (kind) {
    case TypeKind::Integer:
      return "Integer";
    case TypeKind::Double:
      return "Double";
    case TypeKind::Boolean:
      return "Boolean";
    case TypeKind::String:
      return "String";
    case TypeKind::Object:
      return "Object";
  }
  return "?";
}

// An integer literal may stand for a Double, but not the reverse: 1 suits Double, while 1.0 does
// not suit Integer.
bool LiteralSuits(const Literal& literal, const TypeRef& type) {
  switch (literal.kind) {
    case Literal::Kind::Nil:
      return type.kind == TypeKind::String || type.kind == TypeKind::Object;
    case Literal::Kind::Integer:
      return type.kind == TypeKind::Integer || type.kind == TypeKind::Double;
    case Literal::Kind::Double:
      return type.kind == TypeKind::Double;
    case Literal::Kind::Boolean:
      return type.kind == TypeKind::Boolean;
    case Literal::Kind::String:
      return type.kind == TypeKind::String;
  }
  return false;
}

// Gives the position just past the last parameter without a default, so (a, b, c = 1) needs 2. An
// optional parameter before a required one would still be counted.
size_t Declaration::RequiredCount() const {
  size_t n = 0;
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (!parameters[i].defaultValue) n = i + 1;
  }
  return n;
}

namespace {

using script_lexer::ScriptLexer;
using script_lexer::ScriptToken;

bool IsPunct(const ScriptToken& t, char c) { return t.kind == ScriptToken::Kind::Punct && t.text[0] == c; }
// The kind is tested too, so a string literal holding a keyword's letters is not taken for the
// keyword.
bool IsWord(const ScriptToken& t, std::string_view w) {
  return t.kind == ScriptToken::Kind::Identifier && EqualsNoCase(t.text, w);
}

// Type name: identifier, optionally dotted.
bool ReadType(ScriptLexer& lexer, TypeRef& type, std::string& error) {
  ScriptToken t = lexer.Next();
  if (t.kind != ScriptToken::Kind::Identifier) {
    error = "type name expected";
    return false;
  }
  type.name = t.text;
  // A dotted name arrives in pieces, "Xojo.Core.Date" as five tokens, and is put together again
  // here. On failure `type` may hold half a name, so callers must drop it.
  while (lexer.NextIs('.')) {
    lexer.Next();
    ScriptToken part = lexer.Next();
    if (part.kind != ScriptToken::Kind::Identifier) {
      error = "type name expected after '.'";
      return false;
    }
    type.name += '.';
    type.name += part.text;
  }
  // The whole dotted name is classified, so "Foo.Integer" is an Object and not an Integer.
  type.kind = ClassifyType(type.name);
  return true;
}

std::string Describe(const ScriptToken& t) { return script_lexer::Describe(t, "end of text"); }

}  // namespace

Parsed<Declaration> ParseDeclaration(std::string_view text) {
  Parsed<Declaration> out;
  ScriptLexer lexer(text);
  Declaration d;
  ScriptToken name = lexer.Next();
  // Refusing "as" here makes "as Integer" report the missing name instead of declaring a member
  // called "as".
  if (name.kind != ScriptToken::Kind::Identifier || IsWord(name, "as")) {
    out.error = "member name expected, found " + Describe(name);
    return out;
  }
  d.name = name.text;
  if (lexer.NextIs('(')) {
    lexer.Next();
    if (lexer.NextIs(')')) {
      lexer.Next();
    } else {
      for (;;) {
        if (d.parameters.empty()) d.parameters.reserve(4);  // most lists are short
        Parameter p;
        ScriptToken t = lexer.Next();
        if (IsWord(t, "byref") || IsWord(t, "byval")) {
          // byref and byval are modifiers only when a name follows. "byref x as Integer" passes x
          // by reference, while "byref as Integer" declares a parameter called byref. Peeking
          // leaves the token in place for the second case.
          const ScriptToken next = lexer.Peek();
          if (next.kind == ScriptToken::Kind::Identifier && !IsWord(next, "as")) {
            p.byRef = IsWord(t, "byref");
            t = lexer.Next();
          }
        }
        if (t.kind != ScriptToken::Kind::Identifier || IsWord(t, "as")) {
          out.error = "parameter name expected, found " + Describe(t);
          return out;
        }
        p.name = t.text;
        ScriptToken as = lexer.Next();
        if (!IsWord(as, "as")) {
          out.error = "'as' expected after parameter '" + p.name + "', found " + Describe(as);
          return out;
        }
        if (!ReadType(lexer, p.type, out.error)) {
          // ReadType has already written the cause; this adds which parameter it concerns.
          out.error += " for parameter '" + p.name + "'";
          return out;
        }
        if (lexer.NextIs('=')) {
          lexer.Next();
          ScriptToken v = lexer.Next();
          if (v.kind != ScriptToken::Kind::Literal) {
            out.error = "default value expected for parameter '" + p.name + "', found " + Describe(v);
            return out;
          }
          if (p.byRef) {
            out.error = "byref parameter '" + p.name + "' cannot have a default value";
            return out;
          }
          if (!LiteralSuits(v.literal, p.type)) {
            out.error = "default value " + v.literal.spelling + " does not suit type " + p.type.name;
            return out;
          }
          // Moved only after the checks, since their messages still need the literal's spelling.
          p.defaultValue = std::move(v.literal);
        } else if (!d.parameters.empty() && d.parameters.back().defaultValue) {
          out.error = "parameter '" + p.name + "' without default follows an optional one";
          return out;
        }
        d.parameters.push_back(std::move(p));
        ScriptToken sep = lexer.Next();
        if (IsPunct(sep, ')')) break;
        // After a comma the loop demands another parameter, so "(a as Integer,)" fails on the ")".
        if (!IsPunct(sep, ',')) {
          out.error = "',' or ')' expected, found " + Describe(sep);
          return out;
        }
      }
    }
  }
  ScriptToken t = lexer.Next();
  if (IsWord(t, "as")) {
    TypeRef result;
    if (!ReadType(lexer, result, out.error)) {
      out.error += " for the result";
      return out;
    }
    d.result = std::move(result);
    // Reads on past the result type, so the End check below serves declarations with and without a
    // result.
    t = lexer.Next();
  }
  if (t.kind != ScriptToken::Kind::End) {
    out.error = "unexpected " + Describe(t) + " after the declaration";
    return out;
  }
  out.value = std::move(d);
  return out;
}

Parsed<TypeRef> ParseTypeName(std::string_view text) {
  Parsed<TypeRef> out;
  ScriptLexer lexer(text);
  TypeRef type;
  if (!ReadType(lexer, type, out.error)) return out;
  ScriptToken t = lexer.Next();
  if (t.kind != ScriptToken::Kind::End) {
    out.error = "unexpected " + Describe(t) + " after the type name";
    return out;
  }
  out.value = std::move(type);
  return out;
}

Parsed<Literal> ParseLiteral(std::string_view text) {
  Parsed<Literal> out;
  ScriptLexer lexer(text);
  ScriptToken t = lexer.Next();
  if (t.kind != ScriptToken::Kind::Literal) {
    out.error = "value expected, found " + Describe(t);
    return out;
  }
  if (ScriptToken rest = lexer.Next(); rest.kind != ScriptToken::Kind::End) {
    out.error = "unexpected " + Describe(rest) + " after the value";
    return out;
  }
  out.value = std::move(t.literal);
  return out;
}

Parsed<Constant> ParseConstant(std::string_view text) {
  Parsed<Constant> out;
  ScriptLexer lexer(text);
  ScriptToken name = lexer.Next();
  if (name.kind != ScriptToken::Kind::Identifier) {
    out.error = "constant name expected, found " + Describe(name);
    return out;
  }
  ScriptToken eq = lexer.Next();
  if (!IsPunct(eq, '=')) {
    out.error = "'=' expected after constant '" + std::string(name.text) + "', found " + Describe(eq);
    return out;
  }
  // ParseLiteral reads what follows the "=" with a lexer of its own and also refuses anything
  // after the value, so no End check is needed here. For "kMax = 10 20" its error names the 20,
  // and the constant's name is added to it.
  Parsed<Literal> value = ParseLiteral(text.substr(lexer.Position()));
  if (!value) {
    out.error = value.error + " in constant '" + std::string(name.text) + "'";
    return out;
  }
  out.value = Constant{std::string(name.text), std::move(*value.value)};
  return out;
}

}  // namespace qvzhost
