// The one spelling of the plugin's declarations in every report: as a Xojo user writes them.
#pragma once

#include <string>
#include <string_view>

#include "host/class_info.h"

namespace qvzhost {

// A registered declaration as a Xojo user writes it: "Function copy() As NSURLRequestQVZ",
// "Sub setDestination(path As String, allowOverwrite As Boolean)",
// "Shared Function sharedURLCache() As NSURLCacheQVZ", "Constructor(url As String)",
// "Event didReceiveData(newData As MemoryBlock)". Framework type names take the spelling of the
// Xojo manual (String, MemoryBlock, FolderItem); other names stay as registered.
std::string XojoDeclaration(MemberKind kind, const Declaration& declaration);
// The parameter list of a declaration as a Xojo user writes it: "(url As String)",
// "(request As NSURLRequestQVZ, startImmediately As Boolean)"; the one spelling of every report.
std::string XojoParameters(const Declaration& declaration);
// "Property Handle As Integer", "Shared Property Debugging As Boolean".
std::string XojoProperty(const PropertyInfo& property);
// "Const NSURLResponseUnknownLength As Integer = -1".
std::string XojoConstant(const Constant& constant);
// "String", "MemoryBlock", or `typeName` unchanged when it is no framework type.
std::string XojoTypeName(std::string_view typeName);

}  // namespace qvzhost
