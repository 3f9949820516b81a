// Declarations, parameters, properties and constants spelled as a Xojo user writes them.
#include "host/xojo_spelling.h"

namespace qvzhost {

std::string XojoTypeName(std::string_view typeName) {
  static constexpr std::string_view kFramework[] = {
      "String", "Integer",     "Int8",       "Int16",      "Int32",   "Int64",   "UInt8", "UInt16",
      "UInt32", "UInt64",      "Single",     "Double",     "Boolean", "Color",   "Ptr",   "Variant",
      "Text",   "MemoryBlock", "FolderItem", "Dictionary", "Date",    "DateTime"};
  for (std::string_view name : kFramework) {
    if (EqualsNoCase(typeName, name)) return std::string(name);
  }
  return std::string(typeName);
}

std::string XojoParameters(const Declaration& d) {
  std::string out = "(";
  for (size_t i = 0; i < d.parameters.size(); ++i) {
    const Parameter& p = d.parameters[i];
    if (i) out += ", ";
    if (p.byRef) out += "ByRef ";
    out += p.name;
    out += " As ";
    out += XojoTypeName(p.type.name);
    if (p.defaultValue) {
      const Literal& l = *p.defaultValue;
      out += " = ";
      out += l.kind == Literal::Kind::Nil       ? "Nil"
             : l.kind == Literal::Kind::Boolean ? (l.boolean ? "True" : "False")
                                                : l.spelling;
    }
  }
  out += ')';
  return out;
}

std::string XojoDeclaration(MemberKind kind, const Declaration& d) {
  const std::string result = d.result ? " As " + XojoTypeName(d.result->name) : "";
  switch (kind) {
    case MemberKind::Constructor:
      return "Constructor" + XojoParameters(d);
    case MemberKind::Event:
      return "Event " + d.name + XojoParameters(d) + result;
    case MemberKind::SharedMethod:
    case MemberKind::SharedProperty:
      return "Shared " + XojoDeclaration(MemberKind::Method, d);
    default:
      return (d.result ? "Function " : "Sub ") + d.name + XojoParameters(d) + result;
  }
}

std::string XojoProperty(const PropertyInfo& p) {
  return std::string(p.shared ? "Shared " : "") + "Property " + p.name + " As " + XojoTypeName(p.type.name);
}

std::string XojoConstant(const Constant& c) {
  const char* type = c.value.kind == Literal::Kind::Integer   ? "Integer"
                     : c.value.kind == Literal::Kind::Double  ? "Double"
                     : c.value.kind == Literal::Kind::Boolean ? "Boolean"
                     : c.value.kind == Literal::Kind::String  ? "String"
                                                              : nullptr;
  return "Const " + c.name + (type ? std::string(" As ") + type : "") + " = " + c.value.spelling;
}

}  // namespace qvzhost
