/*
 * Runs the declaration, constant, literal and script parsers on short texts and checks both what
 * they accept and what they refuse. Each parser returns a result that tests as true or false and
 * carries either a value or an error text, except ParseScript, which returns its statements beside
 * an optional error. The accepted forms pin down parsed fields, while the script error cases also
 * pin down the reported position.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "host/declaration.h"
#include "host/script.h"

namespace qvzhost {
namespace {

TEST(Declarations, AcceptedForms) {
  auto d = ParseDeclaration(
      "sendSynchronousRequest(request as NSURLRequestQVZ, byref response as NSURLResponseQVZ, byref error as "
      "NSErrorQVZ) as Memoryblock");
  ASSERT_TRUE(d) << d.error;
  EXPECT_EQ(d.value->parameters.size(), 3u);
  EXPECT_TRUE(d.value->parameters[1].byRef);
  EXPECT_FALSE(d.value->parameters[0].byRef);
  EXPECT_EQ(d.value->result->kind, TypeKind::Object);

  d = ParseDeclaration("credentialWithPEM(Data as MemoryBlock, Password as String = \"\") as NSURLCredentialQVZ");
  ASSERT_TRUE(d) << d.error;
  // A default makes a parameter optional even when it is the empty string, so only Data counts as
  // required.
  EXPECT_EQ(d.value->RequiredCount(), 1u);
  EXPECT_EQ(d.value->parameters[1].defaultValue->kind, Literal::Kind::String);
  EXPECT_EQ(d.value->parameters[1].defaultValue->text, "");

  d = ParseDeclaration("timeoutInterval as DOUBLE");
  ASSERT_TRUE(d);
  // Type names match whatever their case: DOUBLE here and double further down.
  EXPECT_EQ(d.value->result->kind, TypeKind::Double);
  EXPECT_TRUE(d.value->parameters.empty());

  d = ParseDeclaration("Constructor");
  ASSERT_TRUE(d);
  EXPECT_FALSE(d.value->result.has_value());

  d = ParseDeclaration("f(userInfo as Dictionary = nil, storagePolicy as Integer = 0, x as double = -1.5)");
  ASSERT_TRUE(d) << d.error;
  EXPECT_EQ(d.value->RequiredCount(), 0u);
  EXPECT_DOUBLE_EQ(d.value->parameters[2].defaultValue->real, -1.5);

  auto k = ParseConstant("NSURLResponseUnknownLength=-1");
  ASSERT_TRUE(k) << k.error;
  EXPECT_EQ(k.value->value.integer, -1);
}

TEST(Declarations, RejectedForms) {
  // Besides broken syntax, the list holds well-formed text that breaks a rule: a default of the
  // wrong type, a default on a byref parameter, and a required parameter after an optional one.
  for (const char* text : {"", "as Integer", "f(", "f(x)", "f(x as)", "f(x as Integer,)", "f() as", "f g",
                           "f(x as Integer = \"a\")", "f(byref x as Integer = 0)", "f(a as integer = 1, b as integer)",
                           "f(x as string = \"open)", "f(x as integer) as integer extra"}) {
    auto d = ParseDeclaration(text);
    EXPECT_FALSE(d) << text;
    EXPECT_FALSE(d.error.empty()) << text;
  }
  for (const char* text : {"k", "k =", "k = 1 2", "= 1", "k 1", "k = 99999999999999999999"})
    EXPECT_FALSE(ParseConstant(text)) << text;
}

TEST(Literals, IntegersFromTheirDigits) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* text;
    int64_t value;
  };
  // Hex digits give a 64-bit pattern, so sixteen Fs are -1 and a minus before them yields 1.
  // Negating &h8000000000000000 wraps back to kMin. Decimal range depends on the sign:
  // 9223372036854775808 is accepted only with a minus.
  for (const Case& c :
       {Case{"0", 0}, Case{"-1", -1}, Case{"9223372036854775807", kMax}, Case{"-9223372036854775808", kMin},
        Case{"&h1F", 31}, Case{"-&h1", -1}, Case{"&hFFFFFFFFFFFFFFFF", -1}, Case{"-&hFFFFFFFFFFFFFFFF", 1},
        Case{"&h8000000000000000", kMin}, Case{"-&h8000000000000000", kMin}, Case{"+&h7FFFFFFFFFFFFFFF", kMax}}) {
    auto literal = ParseLiteral(c.text);
    ASSERT_TRUE(literal) << c.text << ": " << literal.error;
    EXPECT_EQ(literal.value->kind, Literal::Kind::Integer) << c.text;
    EXPECT_EQ(literal.value->integer, c.value) << c.text;
    EXPECT_EQ(literal.value->spelling, c.text);
  }
  for (const char* text : {"9223372036854775808", "-9223372036854775809", "&h10000000000000000", "&h", "-&"})
    EXPECT_FALSE(ParseLiteral(text)) << text;
}

TEST(Scripts, Statements) {
  auto s = ParseScript(
      "# comment\n\n"
      "r = new NSURLRequestQVZ(\"a \"\"b\"\"\", 1, 2.5, true, nil)\n"
      "NSURLCredentialQVZ.Debugging = true\n"
      "x = r.Handle\r\n"
      "r.copy()\n");
  ASSERT_FALSE(s.error) << *s.error;
  ASSERT_EQ(s.statements.size(), 4u);
  EXPECT_EQ(s.statements[0].line, 3);
  EXPECT_EQ(s.statements[0].assignTo, "r");
  EXPECT_EQ(s.statements[0].expr.kind, Expr::Kind::New);
  ASSERT_EQ(s.statements[0].expr.args.size(), 5u);
  EXPECT_EQ(s.statements[0].expr.args[0].literal.text, "a \"b\"");
  EXPECT_EQ(s.statements[1].targetName, "NSURLCredentialQVZ");
  EXPECT_EQ(s.statements[1].targetMember, "Debugging");
  // This source line ends in CR LF, and the CR must not end up in the member name.
  EXPECT_EQ(s.statements[2].expr.member, "Handle");
  EXPECT_FALSE(s.statements[2].expr.call);
  EXPECT_TRUE(s.statements[3].expr.call);
}

TEST(Scripts, ErrorsNameTheLineAndTheColumn) {
  struct Case {
    std::string text;
    int column;  // of the character the message is about, from 1
  };
  // Input that ends too early is reported one past its last character, so "r = " gives 5. An
  // unclosed bracket or quote is reported where it opens, and a tab counts as one column.
  const Case cases[] = {
      {"r = ", 5},         {"r = new", 8},       {"r = new 5", 9},
      {"x.", 3},           {"f(1,", 2},          {"\"open", 1},
      {"a b", 3},          {"x = 1 +", 7},       {"new = 1", 1},
      {"r.Handle = ", 12}, {"x = r.(1)", 7},     {"   a b", 6},
      {"\tx.", 4},         {"x = f.g(1 2)", 11}, {std::string("x = 1\0", 6), 6},
  };
  for (const auto& c : cases) {
    auto s = ParseScript("# ok\n" + c.text + "\n");
    ASSERT_TRUE(s.error.has_value()) << c.text;
    const std::string where = "line 2, column " + std::to_string(c.column) + ": ";
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(s.error->rfind(where, 0), 0u) << c.text << ": " << *s.error;
    EXPECT_TRUE(s.statements.empty());
  }
}

}  // namespace
}  // namespace qvzhost
