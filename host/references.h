// The host's references: one store for the strings and objects it hands the plugin, and the
// ledger that counts every reference to them.
//
// A string is known by the address of its record, an object by its memory (which starts with the
// instance header); both live until the host goes, so a dead reference is still recognised.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host.h"

namespace qvzhost::detail {

struct StringRecord {
  size_t ledgerIndex = 0;
  std::string bytes;
  uint32_t encoding = kEncodingUTF8;
};

// A property of a host-class object (Message, ErrorNumber of the exception classes).
struct ObjectProperty {
  std::string name;
  TypeKind kind;
  void* string = nullptr;  // String: a reference held by the object
  int64_t integer = 0;
};

struct ObjectRecord {
  size_t ledgerIndex = 0;
  std::string className;
  const ClassInfo* cls = nullptr;  // null for host classes
  std::vector<ObjectProperty> properties;
  uint8_t* memory = nullptr;
};

class References {
 public:
  using Kind = Ledger::Kind;

  References() = default;
  ~References();
  References(const References&) = delete;
  References& operator=(const References&) = delete;

  // A new string or object with one reference. An object's memory is zero-filled, 16-aligned and
  // rounded up to 16 bytes; a host-class object (`cls` null) has Message and ErrorNumber.
  void* NewString(std::string_view bytes, uint32_t encoding);
  void* NewObject(std::string_view className, const ClassInfo* cls, int64_t size);

  // The record while it has references, else null.
  StringRecord* LiveString(const void* reference);
  ObjectRecord* LiveObject(const void* reference);
  // As Live*, for a reference the plugin hands over: a bad one (not nil) is a ledger error
  // naming `entry`.
  StringRecord* CheckString(const void* reference, const char* entry);
  ObjectRecord* CheckObject(const void* reference, const char* entry);
  // The record of an object this host made, alive or dead; null for others.
  ObjectRecord* AnyObject(const void* reference);

  // One more reference to a live string or object; nothing for others.
  void Retain(Kind kind, void* reference);
  // One reference less; a nil, unknown or dead reference is a ledger error naming `entry`.
  // True when that was the object's or string's last reference.
  bool Release(Kind kind, void* reference, const char* entry);

  // "s3", "NSURLRequestQVZ #2", "nil", "unknown string 0x..."
  std::string Name(Kind kind, const void* reference) const;

  void Error(std::string text) { ledger_.errors_.push_back(std::move(text)); }
  // The ledger, each entry described as it is now.
  const Ledger& Described();

 private:
  struct Location {
    Kind kind;
    size_t index;  // into strings_ or objects_
  };
  const Location* Find(const void* reference) const;
  const Location* Find(Kind kind, const void* reference) const;
  size_t LedgerIndex(const Location& at) const;
  int64_t& Count(const Location& at) { return ledger_.entries_[LedgerIndex(at)].references; }
  size_t Add(Kind kind, const void* address, size_t index);
  void* Check(Kind kind, const void* reference, const char* entry);

  Ledger ledger_;
  std::unordered_map<const void*, Location> at_;
  std::deque<StringRecord> strings_;
  std::deque<ObjectRecord> objects_;
};

}  // namespace qvzhost::detail
