// The host language's declaration texts: member declarations, type names, constants, literals.
// Keywords and type names are compared without regard to letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/ascii.h"

namespace qvzhost {

// How a value of a type travels to and from a plugin routine.
enum class TypeKind { Integer, Double, Boolean, String, Object };

struct TypeRef {
  std::string name;  // as written
  TypeKind kind = TypeKind::Object;
};

struct Literal {
  enum class Kind { Nil, Integer, Double, Boolean, String };
  Kind kind = Kind::Nil;
  int64_t integer = 0;
  double real = 0.0;
  bool boolean = false;
  std::string text;      // String: the text without quotes
  std::string spelling;  // as written
};

struct Parameter {
  std::string name;
  TypeRef type;
  bool byRef = false;
  std::optional<Literal> defaultValue;
};

struct Declaration {
  std::string name;
  std::vector<Parameter> parameters;
  std::optional<TypeRef> result;
  size_t RequiredCount() const;
};

struct Constant {
  std::string name;
  Literal value;
};

template <typename T>
struct Parsed {
  std::optional<T> value;
  std::string error;  // set when value is empty
  explicit operator bool() const { return value.has_value(); }
};

// "name", "name as T", "name(p as T, byref q as U = nil) as R".
Parsed<Declaration> ParseDeclaration(std::string_view text);
// "Integer", "NSURLRequestQVZ", "Xojo.Core.Date".
Parsed<TypeRef> ParseTypeName(std::string_view text);
// "name = value" (blanks around '=' optional).
Parsed<Constant> ParseConstant(std::string_view text);
// One literal: integer (also &h hex), double, true/false, nil, "text" ("" inside for a quote).
Parsed<Literal> ParseLiteral(std::string_view text);

TypeKind ClassifyType(std::string_view typeName);
const char* TypeKindName(TypeKind kind);
bool IsIdentifier(std::string_view text);
// Whether a literal may stand for a value of `type` (nil for strings and objects).
bool LiteralSuits(const Literal& literal, const TypeRef& type);

}  // namespace qvzhost
