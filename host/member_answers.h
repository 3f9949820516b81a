// What each member of a registered class does on this platform, as data: the effects the answers
// unit finds by calling it through the simulator, or an answers document gives. Plain data, no host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/class_info.h"
#include "host/xojo_spelling.h"

namespace qvzhost {

// One way a member raises: on every plain use, when some object arguments are Nil, or when it is
// called on an object whose Handle is not 0 (a constructor called a second time).
struct RaiseCase {
  enum class When { Always, NilArguments, HandleSet };
  When when = When::Always;
  std::vector<std::string> arguments;  // NilArguments: the parameters that, Nil, make it raise
  RaisedException exception;
};

// What a member does here, as data: the plain words, the Help page and the audit's findings all
// come from it (`PlainWords`), and no one reads the words back.
struct Effect {
  enum class Kind : uint8_t {
    Raises,         // `exception`
    Refused,        // the host refuses the call (a member) or the object (a constructor): `value` says why
    Returns,        // `value` as a Xojo user writes it ("Nil", "0", "\"\""); `nil` for Nil
    DoesNothing,    // a method without result
    ReadOnly,       // a property without setter
    AssignIgnored,  // assigning it does nothing
    KeepsAssigned,  // `value` at first
    SetsNil,        // sets the byref `arguments` to Nil
    Creates,        // a constructor creates the (inert) object
    GivesNil,       // a constructor gives Nil
    NeverFires,     // an event
    Value,          // a constant: `value` as spelled
  };
  // When it holds: on every plain use; with the object `arguments` Nil (or, without names, Nil
  // arguments); otherwise (after a NilArguments effect); on an object whose Handle is not 0 (a
  // constructor called a second time); once a value is assigned.
  enum class When : uint8_t { Always, NilArguments, Otherwise, HandleSet, Assigned };
  Kind kind = Kind::DoesNothing;
  When when = When::Always;
  bool constructor = false;  // words for a constructor ("the host refuses it")
  bool nil = false;
  std::vector<std::string> arguments;
  std::optional<RaisedException> exception;
  std::string value;
  bool operator==(const Effect&) const = default;
};
// One clause of the plain words: "raises NilObjectException: NSURLRequestQVZ is nil", "returns 0",
// "with resumeData Nil, raises ...", "otherwise creates the object", "assigning it does nothing".
std::string PlainWords(const Effect& effect);
// The clauses joined by "; ".
std::string PlainWords(const std::vector<Effect>& effects);

struct MemberAnswer {
  MemberKind kind = MemberKind::Method;
  std::string name;         // "Constructor", "Handle", "sendSynchronousRequest"
  std::string registered;   // the declaration text as registered ("Handle As Integer" for a property)
  std::string declaration;  // as a Xojo user writes it, from XojoDeclaration
  // The developer reference's short form: "nil", "-1", "does nothing", "succeeds",
  // "raises NilObjectException \"NSURLRequestQVZ is nil\"", "0; keeps what is assigned".
  // Empty for events; the value's spelling for constants.
  std::string reference;
  // Plain words: "returns Nil", "returns -1", "returns \"\" (an empty string)", "does nothing",
  // "raises NilObjectException: NSURLRequestQVZ is nil", "keeps what is assigned (0 at first)",
  // "never fires"; for constants the value.
  std::string plain;
  std::vector<Effect> effects;       // what it does, one effect a clause
  std::vector<std::string> clauses;  // the effects' plain words; `plain` is these, joined by "; "
  std::vector<RaiseCase> raiseCases;
  // What a plain use raises (New with any arguments, or a call with inert ones), if it always does.
  std::optional<RaisedException> raises;
  bool hidden = false;    // carries the Hidden attribute: not shown to Xojo users
  bool readOnly = false;  // a property without setter
  size_t index = 0;       // position in the ClassInfo list of its kind
};

struct ClassAnswers {
  const ClassInfo* cls = nullptr;
  // Constructors, properties, methods, shared properties, shared methods, events, constants;
  // each group in record order.
  std::vector<MemberAnswer> members;
  // The members declared by this class (not its superclass) with that name, letter case ignored.
  std::vector<const MemberAnswer*> Find(std::string_view name) const;
  std::vector<const MemberAnswer*> OfKind(MemberKind kind) const;
};

// The answers of a class by name, letter case ignored; nullptr when not registered.
const ClassAnswers* FindAnswers(const std::vector<ClassAnswers>& all, std::string_view className);

}  // namespace qvzhost
