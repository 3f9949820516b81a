/*
 * Turns a plugin's answers into a JSON document or readable text, and reads the JSON back without
 * the plugin. AnswersJson writes each class with its members, and ReadAnswers checks such a
 * document field by field and rebuilds both the answers and the class records they refer to. The
 * enum tables serve both directions, so a name is written and read alike. Reader stops at the
 * first fault with an AnswersError that names its place. Classes and answers are kept in step by
 * position, and a member's index points into the matching list of its class record.
 */
#include "host/answers_document.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>

namespace qvzhost {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// One enumerator and its name in the document. The tables below are searched by value when writing
// and by name when reading.
template <typename E>
struct Named {
  E value;
  const char* name;
};

// The names are part of the document format: changing one makes documents already written
// unreadable. A new enumerator needs a row here and a larger array size.
constexpr std::array<Named<MemberKind>, 7> kMemberKinds{{{MemberKind::Constructor, "constructor"},
                                                         {MemberKind::Property, "property"},
                                                         {MemberKind::Method, "method"},
                                                         {MemberKind::SharedProperty, "sharedProperty"},
                                                         {MemberKind::SharedMethod, "sharedMethod"},
                                                         {MemberKind::Event, "event"},
                                                         {MemberKind::Constant, "constant"}}};
// An enumerator without a row would be written as "", which Reader::Enum then refuses.
constexpr std::array<Named<Effect::Kind>, 12> kEffectKinds{{{Effect::Kind::Raises, "raises"},
                                                            {Effect::Kind::Refused, "refused"},
                                                            {Effect::Kind::Returns, "returns"},
                                                            {Effect::Kind::DoesNothing, "doesNothing"},
                                                            {Effect::Kind::ReadOnly, "readOnly"},
                                                            {Effect::Kind::AssignIgnored, "assignIgnored"},
                                                            {Effect::Kind::KeepsAssigned, "keepsAssigned"},
                                                            {Effect::Kind::SetsNil, "setsNil"},
                                                            {Effect::Kind::Creates, "creates"},
                                                            {Effect::Kind::GivesNil, "givesNil"},
                                                            {Effect::Kind::NeverFires, "neverFires"},
                                                            {Effect::Kind::Value, "value"}}};
constexpr std::array<Named<Effect::When>, 5> kEffectWhens{{{Effect::When::Always, "always"},
                                                           {Effect::When::NilArguments, "nilArguments"},
                                                           {Effect::When::Otherwise, "otherwise"},
                                                           {Effect::When::HandleSet, "handleSet"},
                                                           {Effect::When::Assigned, "assigned"}}};
// Shorter than kEffectWhens because a RaiseCase has its own When type; a case marked "otherwise"
// or "assigned" is refused on reading.
constexpr std::array<Named<RaiseCase::When>, 3> kRaiseWhens{{{RaiseCase::When::Always, "always"},
                                                             {RaiseCase::When::NilArguments, "nilArguments"},
                                                             {RaiseCase::When::HandleSet, "handleSet"}}};

template <typename E, size_t N>
const char* NameOf(const std::array<Named<E>, N>& table, E value) {
  for (const auto& n : table)
    if (n.value == value) return n.name;
  // Reached when the table has no row for the value.
  return "";
}

// Every lookup of a member walks the superclasses: a document's chains are kept short.
constexpr int kMostSuperclasses = 64;

// These kinds have a MethodInfo as their record; constructors are kept in the same list as
// methods.
bool IsMethodKind(MemberKind k) {
  return k == MemberKind::Constructor || k == MemberKind::Method || k == MemberKind::SharedMethod;
}
bool IsPropertyKind(MemberKind k) { return k == MemberKind::Property || k == MemberKind::SharedProperty; }

// The record a member answer was asked of.
const MethodInfo* MethodOf(const ClassInfo& c, const MemberAnswer& m) {
  // Right for method kinds only; for others the choice means nothing, and the kind test in the
  // next statement discards it.
  const auto& list = m.kind == MemberKind::SharedMethod ? c.sharedMethods : c.methods;
  // Null for a property, event or constant, and for an index past the end of the list.
  return IsMethodKind(m.kind) && m.index < list.size() ? &list[m.index] : nullptr;
}

// No exception becomes null, and so does a missing message inside one. The keys are written all
// the same, because the reader refuses an absent key.
ordered_json ExceptionJson(const std::optional<RaisedException>& e) {
  if (!e) return nullptr;
  return {{"class", e->className},
          {"message", e->message ? ordered_json(*e->message) : ordered_json()},
          {"errorNumber", e->errorNumber}};
}

// Writes all the fields, also those that mean nothing for the kind, since ReadEffect asks for each
// of them.
ordered_json EffectJson(const Effect& e) {
  return {{"kind", NameOf(kEffectKinds, e.kind)},
          {"when", NameOf(kEffectWhens, e.when)},
          {"constructor", e.constructor},
          {"nil", e.nil},
          {"arguments", e.arguments},
          {"exception", ExceptionJson(e.exception)},
          {"value", e.value}};
}

// Leaves out the clauses and the reference text: ReadMember makes the clauses again from the
// effects, and a constant's reference from its registered text.
ordered_json MemberJson(const ClassInfo& c, const MemberAnswer& m) {
  ordered_json effects = ordered_json::array(), cases = ordered_json::array();
  for (const Effect& e : m.effects) effects.push_back(EffectJson(e));
  for (const RaiseCase& r : m.raiseCases)
    cases.push_back(
        {{"when", NameOf(kRaiseWhens, r.when)}, {"arguments", r.arguments}, {"exception", ExceptionJson(r.exception)}});
  // A MemberAnswer does not say whether a method can be assigned to, so that is looked up in the
  // class record.
  const MethodInfo* method = MethodOf(c, m);
  return {{"kind", NameOf(kMemberKinds, m.kind)},
          {"name", m.name},
          {"registered", m.registered},
          {"declaration", m.declaration},
          {"hidden", m.hidden},
          {"readOnly", m.readOnly},
          {"assignable", method != nullptr && method->assignRoutine != 0},
          {"effects", std::move(effects)},
          {"raiseCases", std::move(cases)},
          {"raises", ExceptionJson(m.raises)},
          {"plain", m.plain}};
}

// The message on one line: a control character the document's strings bring in is written as an
// escape ("\n", "\x01").
std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass the test and are copied as they
    // are; as a negative char they would be taken for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      line += "\\x";
      // High half first: byte 0x1b gives 1 and 11, written as "\x1b".
      line += kHex[byte >> 4];
      line += kHex[byte & 15];
    }
  }
  return line;
}

// Reads one document, naming the place of the first fault: "classes[2].members[0].effects: ...".
class Reader {
 public:
  // Does not return, so the callers need no value after it. An empty `where` stands for the
  // document itself and adds no prefix.
  [[noreturn]] static void Fail(const std::string& where, const std::string& what) {
    throw AnswersError(OneLine(where.empty() ? what : where + ": " + what));
  }
  // Returns a reference into the parsed document, which must outlive its use. An absent key is a
  // fault even where null is allowed.
  static const json& Field(const json& object, const std::string& where, const char* key) {
    const auto at = object.find(key);
    if (at == object.end()) Fail(where, std::string("no \"") + key + "\"");
    return *at;
  }
  // At the top level this gives "source" and not ".source"; deeper down, "classes[2]" and "name"
  // give "classes[2].name".
  static std::string Sub(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }
  static std::string At(const std::string& where, size_t i) { return where + "[" + std::to_string(i) + "]"; }

  static const json& Object(const json& v, const std::string& where) {
    if (!v.is_object()) Fail(where, "not an object");
    return v;
  }
  static const json& Array(const json& object, const std::string& where, const char* key) {
    const json& v = Field(object, where, key);
    if (!v.is_array()) Fail(Sub(where, key), "not an array");
    return v;
  }
  static std::string String(const json& object, const std::string& where, const char* key) {
    const json& v = Field(object, where, key);
    if (!v.is_string()) Fail(Sub(where, key), "not a string");
    return v.get<std::string>();
  }
  // Null is a value here, but leaving the key out is still a fault, raised by Field.
  static std::optional<std::string> StringOrNull(const json& object, const std::string& where, const char* key) {
    const json& v = Field(object, where, key);
    if (v.is_null()) return std::nullopt;
    if (!v.is_string()) Fail(Sub(where, key), "neither a string nor null");
    return v.get<std::string>();
  }
  static bool Bool(const json& object, const std::string& where, const char* key) {
    const json& v = Field(object, where, key);
    if (!v.is_boolean()) Fail(Sub(where, key), "not true or false");
    return v.get<bool>();
  }
  static int64_t Integer(const json& object, const std::string& where, const char* key) {
    const json& v = Field(object, where, key);
    if (!v.is_number_integer()) Fail(Sub(where, key), "not an integer");
    // The library stores non-negative integers as unsigned, so 9223372036854775808 passes the
    // integer test and would turn negative in the conversion below. A number such as 1.0 is
    // refused earlier, as it is not stored as an integer.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
      Fail(Sub(where, key), "out of range");
    return v.get<int64_t>();
  }
  static std::vector<std::string> Strings(const json& object, const std::string& where, const char* key) {
    const json& v = Array(object, where, key);
    std::vector<std::string> out;
    for (size_t i = 0; i < v.size(); ++i) {
      // The fault names the element, as in "classes[0].members[1].effects[0].arguments[2]".
      if (!v[i].is_string()) Fail(At(Sub(where, key), i), "not a string");
      out.push_back(v[i].get<std::string>());
    }
    return out;
  }
  // Finds the enumerator by its exact name, case included, and gathers the names passed on the way
  // so that the message can list what is allowed.
  template <typename E, size_t N>
  static E Enum(const json& object, const std::string& where, const char* key, const std::array<Named<E>, N>& table) {
    const std::string name = String(object, where, key);
    std::string names;
    for (const auto& n : table) {
      if (name == n.name) return n.value;
      names += (names.empty() ? "" : ", ") + std::string(n.name);
    }
    // The document's own string is cut to 40 bytes to keep the message short.
    Fail(Sub(where, key), "\"" + name.substr(0, 40) + "\" is none of " + names);
  }
  static std::optional<RaisedException> Exception(const json& object, const std::string& where, const char* key) {
    const json& v = Field(object, where, key);
    // Null means no exception; callers that need one check for that themselves.
    if (v.is_null()) return std::nullopt;
    const std::string at = Sub(where, key);
    Object(v, at);
    RaisedException e;
    e.className = String(v, at, "class");
    e.message = StringOrNull(v, at, "message");
    e.errorNumber = Integer(v, at, "errorNumber");
    return e;
  }

  static Effect ReadEffect(const json& v, const std::string& where) {
    Object(v, where);
    Effect e;
    e.kind = Enum(v, where, "kind", kEffectKinds);
    e.when = Enum(v, where, "when", kEffectWhens);
    e.constructor = Bool(v, where, "constructor");
    e.nil = Bool(v, where, "nil");
    e.arguments = Strings(v, where, "arguments");
    e.exception = Exception(v, where, "exception");
    e.value = String(v, where, "value");
    // The other kinds may have null here, which is what EffectJson writes for them.
    if (e.kind == Effect::Kind::Raises && !e.exception) Fail(Sub(where, "exception"), "null for an effect that raises");
    return e;
  }

  // Parses the text the plugin registered, so the record's types and parameters come from there
  // and not from the document's "declaration" string.
  static Declaration ParsedDeclaration(const std::string& text, const std::string& where) {
    Parsed<Declaration> d = ParseDeclaration(text);
    if (!d) Fail(Sub(where, "registered"), "does not parse: " + d.error);
    return std::move(*d.value);
  }

  // One member: its answer, and its record added to `cls`.
  static MemberAnswer ReadMember(const json& v, const std::string& where, ClassInfo& cls) {
    // The parts of the answer are read first and the record is added last, so a fault among the
    // fields leaves no half-made record in `cls`.
    Object(v, where);
    MemberAnswer m;
    m.kind = Enum(v, where, "kind", kMemberKinds);
    m.name = String(v, where, "name");
    m.registered = String(v, where, "registered");
    m.declaration = String(v, where, "declaration");
    m.hidden = Bool(v, where, "hidden");
    m.readOnly = Bool(v, where, "readOnly");
    // Kept in a local because MemberAnswer has no such field; it goes into the method's record
    // below and has no effect on other kinds.
    const bool assignable = Bool(v, where, "assignable");
    const json& effects = Array(v, where, "effects");
    for (size_t i = 0; i < effects.size(); ++i)
      m.effects.push_back(ReadEffect(effects[i], At(Sub(where, "effects"), i)));
    const json& cases = Array(v, where, "raiseCases");
    for (size_t i = 0; i < cases.size(); ++i) {
      const std::string at = At(Sub(where, "raiseCases"), i);
      Object(cases[i], at);
      RaiseCase r;
      r.when = Enum(cases[i], at, "when", kRaiseWhens);
      r.arguments = Strings(cases[i], at, "arguments");
      std::optional<RaisedException> e = Exception(cases[i], at, "exception");
      // A RaiseCase holds its exception by value, so a case without one cannot be represented.
      if (!e) Fail(Sub(at, "exception"), "null");
      r.exception = std::move(*e);
      m.raiseCases.push_back(std::move(r));
    }
    m.raises = Exception(v, where, "raises");
    String(v, where, "plain");  // the words are made again from the effects
    // Same steps as at the end of AnswerClass, so answers read back are worded like freshly probed
    // ones.
    for (const Effect& e : m.effects) m.clauses.push_back(PlainWords(e));
    m.plain = PlainWords(m.effects);

    // Ties the "name" field to the registered text, so that the answer and its record cannot speak
    // of different members. Upper and lower case may differ.
    const auto named = [&](const std::string& parsed) {
      if (!EqualsNoCase(parsed, m.name)) Fail(Sub(where, "name"), "\"" + m.name + "\" is not the name registered");
    };
    if (IsMethodKind(m.kind)) {
      MethodInfo info;
      info.text = m.registered;
      info.declaration = ParsedDeclaration(m.registered, where);
      named(info.declaration.name);
      // With no plugin behind a document, 1 only marks a routine as present. It is not an address,
      // and nothing may call through it.
      info.routine = 1;
      // Nonzero is what MethodOf's caller tests, so "assignable" comes out the same if the
      // document is written again.
      info.assignRoutine = assignable ? 1 : 0;
      info.shared = m.kind == MemberKind::SharedMethod;
      // Refuses both mistakes: a constructor listed under another method kind, and "constructor"
      // given for a method that is not one.
      if (info.IsConstructor() != (m.kind == MemberKind::Constructor))
        Fail(Sub(where, "kind"), "\"" + std::string(NameOf(kMemberKinds, m.kind)) + "\" for " + m.name);
      auto& list = info.shared ? cls.sharedMethods : cls.methods;
      // Taken before the push, so it is the position the record is about to get.
      m.index = list.size();
      list.push_back(std::move(info));
    } else if (IsPropertyKind(m.kind)) {
      Declaration d = ParsedDeclaration(m.registered, where);
      // A property is parsed as a declaration, so its shape is checked here: "Handle As Integer"
      // passes, while one with parameters or without a type does not.
      if (!d.parameters.empty() || !d.result) Fail(Sub(where, "registered"), "not \"name As Type\"");
      named(d.name);
      PropertyInfo info;
      info.name = d.name;
      info.type = std::move(*d.result);
      info.getter = 1;
      // A zero setter stands for a property that cannot be assigned, following the "readOnly"
      // field.
      info.setter = m.readOnly ? 0 : 1;
      info.shared = m.kind == MemberKind::SharedProperty;
      // The record says hidden through an attribute, the same one IsHidden looks for in a
      // registered property.
      if (m.hidden) info.attributes.push_back({"Hidden", ""});
      auto& list = info.shared ? cls.sharedProperties : cls.properties;
      m.index = list.size();
      list.push_back(std::move(info));
    } else if (m.kind == MemberKind::Event) {
      // The text is kept beside its parsed form, as in the records of methods and constants.
      EventInfo info{m.registered, ParsedDeclaration(m.registered, where)};
      named(info.declaration.name);
      m.index = cls.events.size();
      cls.events.push_back(std::move(info));
    } else {
      Parsed<Constant> k = ParseConstant(m.registered);
      if (!k) Fail(Sub(where, "registered"), "does not parse: " + k.error);
      named(k.value->name);
      // Name and spelling are read before the constant is moved into the record below.
      m.reference = k.value->value.spelling;
      m.index = cls.constants.size();
      cls.constants.push_back({m.registered, std::move(*k.value)});
    }
    return m;
  }
};

}  // namespace

// Entry i of `answers` must belong to entry i of `classes`, as the writers below pair them by
// position. Only pointers to the class records are kept, so whoever owns those must keep them
// alive.
PluginAnswers::PluginAnswers(std::vector<const ClassInfo*> classes, std::vector<ClassAnswers> answers,
                             AnswersSource source)
    : classes_(std::move(classes)), answers_(std::move(answers)), source_(std::move(source)) {}

// The keys come out in the order written here, as ordered_json keeps it, so equal answers give
// equal text.
std::string AnswersJson(const PluginAnswers& answers) {
  const AnswersSource& s = answers.Source();
  ordered_json classes = ordered_json::array();
  for (size_t i = 0; i < answers.Classes().size(); ++i) {
    const ClassInfo& c = *answers.Classes()[i];
    ordered_json members = ordered_json::array();
    for (const MemberAnswer& m : answers.Answers()[i].members) members.push_back(MemberJson(c, m));
    classes.push_back({{"name", c.name},
                       {"superclass", c.superclassName.empty() ? ordered_json() : ordered_json(c.superclassName)},
                       {"flags", c.flags},
                       {"members", std::move(members)}});
  }
  const ordered_json doc = {{"formatVersion", kAnswersFormatVersion},
                            {"source",
                             {{"tool", "plugin-host"},
                              {"toolVersion", s.toolVersion},
                              {"pluginVersion", s.pluginVersion ? ordered_json(*s.pluginVersion) : ordered_json()},
                              {"recordVersion", s.recordVersion ? ordered_json(*s.recordVersion) : ordered_json()},
                              {"hostVersion", s.hostVersion ? ordered_json(*s.hostVersion) : ordered_json()},
                              {"pluginFile", s.pluginFile},
                              {"pluginSize", s.pluginSize},
                              {"pluginSha256", s.pluginSha256}}},
                            {"classes", std::move(classes)}};
  // Indents by two spaces and leaves non-ASCII text as it is. Bytes that are not valid UTF-8 are
  // replaced by U+FFFD, where the default would throw.
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// For reading by people: one line per member under its class. ReadAnswers does not accept this
// form.
std::string AnswersText(const PluginAnswers& answers) {
  const AnswersSource& s = answers.Source();
  std::string out = "answers of " + s.pluginFile + " (" + std::to_string(s.pluginSize) + " bytes, sha256 " +
                    s.pluginSha256 + "), plugin-host " + s.toolVersion + ", answers format " +
                    std::to_string(kAnswersFormatVersion) + "\n";
  if (s.pluginVersion) out += "plugin version " + *s.pluginVersion + "\n";
  for (size_t i = 0; i < answers.Classes().size(); ++i) {
    const ClassInfo& c = *answers.Classes()[i];
    out += "\nclass " + c.name + (c.superclassName.empty() ? "" : " inherits " + c.superclassName) + "\n";
    for (const MemberAnswer& m : answers.Answers()[i].members)
      out += "  " + m.declaration + (m.hidden ? " (hidden)" : "") + ": " + m.plain + "\n";
  }
  return out;
}

// Builds answers that own their class records, so the result depends neither on `document` nor on
// a host once this returns. Throws AnswersError at the first fault, and then nothing of the partly
// read result is left.
std::unique_ptr<const PluginAnswers> ReadAnswers(std::string_view document) {
  // Tested before parsing, so an oversized input costs no parsing time or memory.
  if (document.size() > kMaxAnswersSize)
    throw AnswersError("larger than " + std::to_string(kMaxAnswersSize >> 20) + " MiB: no answers document");
  // With exceptions turned off, a syntax error gives a discarded value, reported below as an
  // AnswersError like the other faults.
  const json doc = json::parse(document.begin(), document.end(), nullptr, false);
  if (doc.is_discarded()) throw AnswersError("not JSON: no answers document (plugin-host answers writes one)");
  if (!doc.is_object()) throw AnswersError("not a JSON object: no answers document");
  using R = Reader;
  // Looked at before the other fields, so a document of another format is told as such and not as
  // one with a missing field.
  const auto version = doc.find("formatVersion");
  if (version == doc.end()) throw AnswersError("no \"formatVersion\": no answers document");
  if (!version->is_number_integer() || *version != kAnswersFormatVersion)
    throw AnswersError("formatVersion " + version->dump().substr(0, 20) + ", not " +
                       std::to_string(kAnswersFormatVersion) + ": written by another version of plugin-host");
  // Made first and filled in place, because the class pointers collected below point into its own
  // store_.
  std::unique_ptr<PluginAnswers> out(new PluginAnswers());
  const json& source = R::Object(R::Field(doc, "", "source"), "source");
  AnswersSource& s = out->source_;
  s.toolVersion = R::String(source, "source", "toolVersion");
  s.pluginVersion = R::StringOrNull(source, "source", "pluginVersion");
  if (!R::Field(source, "source", "recordVersion").is_null())
    s.recordVersion = static_cast<int32_t>(R::Integer(source, "source", "recordVersion"));
  const json& host = R::Field(source, "source", "hostVersion");
  // Whole and fractional numbers are both accepted, as the version is held as a double.
  if (!host.is_null() && !host.is_number()) R::Fail("source.hostVersion", "neither a number nor null");
  if (host.is_number()) s.hostVersion = host.get<double>();
  s.pluginFile = R::String(source, "source", "pluginFile");
  const int64_t size = R::Integer(source, "source", "pluginSize");
  // Has to come before the conversion below, which would turn -1 into 18446744073709551615.
  if (size < 0) R::Fail("source.pluginSize", "negative");
  s.pluginSize = static_cast<uint64_t>(size);
  s.pluginSha256 = R::String(source, "source", "pluginSha256");

  const json& classes = R::Array(doc, "", "classes");
  // Hides the table template of the same name inside this function. The depth is stored so that
  // the length of a chain is known without walking it.
  struct Named {
    const ClassInfo* cls;
    int depth;  // superclasses above it
  };
  std::unordered_map<std::string, Named> named;  // by the name in lower case
  // Keys are folded by ASCII rules, so "Foo" and "foo" are one class, both as a duplicate and as a
  // superclass.
  const auto lower = [](std::string name) {
    for (char& c : name) c = AsciiLower(c);
    return name;
  };
  for (size_t i = 0; i < classes.size(); ++i) {
    const std::string where = R::At("classes", i);
    const json& c = R::Object(classes[i], where);
    // The address of this element goes into classes_, the answers and the superclass links, so
    // store_ must not move its elements when it grows.
    ClassInfo& cls = out->store_.emplace_back();
    cls.name = R::String(c, where, "name");
    if (!IsIdentifier(cls.name)) R::Fail(R::Sub(where, "name"), "not a name");
    int depth = 0;
    // Without this, a later lookup of a superclass by name could mean either of the two.
    if (named.count(lower(cls.name)) != 0) R::Fail(R::Sub(where, "name"), cls.name + " twice");
    if (std::optional<std::string> super = R::StringOrNull(c, where, "superclass")) {
      cls.superclassName = *super;
      // A superclass must come earlier in the document. As a class is entered in `named` only once
      // it is read, it cannot inherit from itself, and no chain can form a loop.
      const auto at = named.find(lower(*super));
      if (at == named.end()) R::Fail(R::Sub(where, "superclass"), *super + " is not among the classes before it");
      cls.superclass = at->second.cls;
      // A class without a superclass has depth 0 and its direct subclass 1. With the limit of 64,
      // a class with 64 superclasses is still read and one with 65 is refused.
      depth = at->second.depth + 1;
      if (depth > kMostSuperclasses)
        R::Fail(R::Sub(where, "superclass"),
                "more than " + std::to_string(kMostSuperclasses) + " superclasses above it");
    }
    const int64_t flags = R::Integer(c, where, "flags");
    // Checked while still 64 bits wide; after the cast, 4294967296 would look like 0.
    if (flags < 0 || flags > int64_t{UINT32_MAX}) R::Fail(R::Sub(where, "flags"), "out of range");
    cls.flags = static_cast<uint32_t>(flags);
    ClassAnswers answers;
    const json& members = R::Array(c, where, "members");
    // ReadMember also adds the member's record to `cls`, so the lists fill in document order and
    // the indices match.
    for (size_t k = 0; k < members.size(); ++k)
      answers.members.push_back(R::ReadMember(members[k], R::At(R::Sub(where, "members"), k), cls));
    answers.cls = &cls;
    // Pushed once per class, as are the answers below, which keeps the two lists in step for
    // AnswersJson and AnswersText.
    out->classes_.push_back(&cls);
    named.emplace(lower(cls.name), Named{&cls, depth});
    out->answers_.push_back(std::move(answers));
  }
  return out;
}

}  // namespace qvzhost
