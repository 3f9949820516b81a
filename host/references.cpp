/*
 * Hands out strings and objects as opaque addresses and counts the references to them. Add enters
 * each new address in a lookup map and opens a ledger entry with a count of one; later calls go
 * through Find to a Location and from there to that entry, where Retain and Release change the
 * count. Misuse becomes an error text in the ledger, and records stay in place at count zero, so a
 * late use can be told from an unknown address. Described fills in the texts that the ledger's
 * Summary prints.
 */
#include "host/references.h"

#include <cstdlib>
#include <cstring>

#include "host/values.h"

#ifdef _WIN32
#include <malloc.h>  // _aligned_malloc: the Windows C runtime has no aligned_alloc
#endif

namespace qvzhost::detail {

namespace {

#ifdef _WIN32
void* AllocateAligned(size_t bytes) { return _aligned_malloc(bytes, 16); }
void FreeAligned(void* memory) { _aligned_free(memory); }
#else
// aligned_alloc wants a size that is a multiple of the alignment, which NewObject's rounding
// provides. Memory from either variant must go back through the FreeAligned beside it.
void* AllocateAligned(size_t bytes) { return std::aligned_alloc(16, bytes); }
void FreeAligned(void* memory) { std::free(memory); }
#endif

constexpr uint64_t kObjectMagic = 0x544345424F5A5651ull;  // "QVZOBECT"

struct KindWords {
  const char* word;   // "string"
  // Describes the opposite kind on purpose: a failed string lookup that hits an object is reported
  // with " (an object)".
  const char* other;  // what a reference of the other kind is called: " (an object)"
};

KindWords Words(Ledger::Kind kind) {
  return kind == Ledger::Kind::String ? KindWords{"string", " (an object)"} : KindWords{"object", " (a string)"};
}

std::string Address(const void* p) { return Hex(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// Object memory is freed only here, so the allocator cannot give a dead object's address to a new
// one while the map still knows it. Strings go with their deque.
References::~References() {
  for (auto& o : objects_) FreeAligned(o.memory);
}

size_t References::Add(Kind kind, const void* address, size_t index) {
  // Taken before the push, so it is the position of the new entry. Callers store it in the record,
  // which is how Count finds the entry again.
  const size_t ledgerIndex = ledger_.entries_.size();
  ledger_.entries_.push_back({kind, index + 1, 1, ""});
  ++ledger_.created_;
  at_[address] = {kind, index};
  return ledgerIndex;
}

void* References::NewString(std::string_view bytes, uint32_t encoding) {
  // The record's address is the reference the plugin holds, so it must never move; a deque keeps
  // its elements in place when it grows at the end.
  StringRecord& s = strings_.emplace_back();
  s.bytes.assign(bytes);
  s.encoding = encoding;
  s.ledgerIndex = Add(Kind::String, &s, strings_.size() - 1);
  return &s;
}

void* References::NewObject(std::string_view className, const ClassInfo* cls, int64_t size) {
  // Rounds up to a multiple of 16: 40 becomes 48. Any size from 1 to 16 gives 16 bytes, exactly
  // the room for the header written below.
  const size_t bytes = static_cast<size_t>((size + 15) / 16 * 16);
  auto* memory = static_cast<uint8_t*>(AllocateAligned(bytes));
  std::memset(memory, 0, bytes);
  ObjectRecord& o = objects_.emplace_back();
  o.className.assign(className);
  o.cls = cls;
  o.memory = memory;
  // The instance header: the magic in the first 8 bytes, the object's position in `objects_` in
  // the next 8. It goes in after the memset, which would wipe it.
  std::memcpy(memory, &kObjectMagic, 8);
  const uint64_t index = objects_.size() - 1;
  std::memcpy(memory + 8, &index, 8);
  o.ledgerIndex = Add(Kind::Object, memory, objects_.size() - 1);
  if (cls == nullptr) {
    o.properties.push_back({"Message", TypeKind::String});
    o.properties.push_back({"ErrorNumber", TypeKind::Integer});
  }
  return memory;
}

const References::Location* References::Find(const void* reference) const {
  auto it = at_.find(reference);
  return it == at_.end() ? nullptr : &it->second;
}

// A known address of the other kind counts as not found, so an index is never used on the wrong
// deque.
const References::Location* References::Find(Kind kind, const void* reference) const {
  const Location* at = Find(reference);
  return at != nullptr && at->kind == kind ? at : nullptr;
}

size_t References::LedgerIndex(const Location& at) const {
  return at.kind == Kind::String ? strings_[at.index].ledgerIndex : objects_[at.index].ledgerIndex;
}

StringRecord* References::LiveString(const void* reference) {
  const Location* at = Find(Kind::String, reference);
  return at != nullptr && Count(*at) > 0 ? &strings_[at->index] : nullptr;
}

ObjectRecord* References::LiveObject(const void* reference) {
  const Location* at = Find(Kind::Object, reference);
  return at != nullptr && Count(*at) > 0 ? &objects_[at->index] : nullptr;
}

ObjectRecord* References::AnyObject(const void* reference) {
  const Location* at = Find(Kind::Object, reference);
  return at != nullptr ? &objects_[at->index] : nullptr;
}

// Null passes through without an error. An unknown or dead reference gives null too but leaves a
// ledger error, so callers cannot tell these cases apart by the result. The record comes back as
// void* and must be cast according to `kind`.
void* References::Check(Kind kind, const void* reference, const char* entry) {
  if (reference == nullptr) return nullptr;
  const Location* at = Find(kind, reference);
  if (at == nullptr) {
    Error(std::string(entry) + ": not a host " + Words(kind).word + ": " + Address(reference));
    return nullptr;
  }
  if (Count(*at) <= 0) {
    Error(std::string(entry) + ": dead " + Words(kind).word + " " + Name(kind, reference));
    return nullptr;
  }
  return kind == Kind::String ? static_cast<void*>(&strings_[at->index]) : static_cast<void*>(&objects_[at->index]);
}

StringRecord* References::CheckString(const void* reference, const char* entry) {
  return static_cast<StringRecord*>(Check(Kind::String, reference, entry));
}

ObjectRecord* References::CheckObject(const void* reference, const char* entry) {
  return static_cast<ObjectRecord*>(Check(Kind::Object, reference, entry));
}

void References::Retain(Kind kind, void* reference) {
  const Location* at = Find(kind, reference);
  if (at == nullptr || Count(*at) <= 0) return;
  ++Count(*at);
  // A retain counts as a creation, so created minus released equals the references still held: one
  // new string, retained once and released twice, gives 2 and 2.
  ++ledger_.created_;
}

bool References::Release(Kind kind, void* reference, const char* entry) {
  if (reference == nullptr) {
    Error(std::string(entry) + ": release of nil");
    return false;
  }
  const Location* at = Find(kind, reference);
  if (at == nullptr) {
    // The second lookup ignores the kind, to tell an address of the other kind from one that was
    // never handed out.
    Error(std::string(entry) + ": release of an unknown reference " + Address(reference) +
          (Find(reference) != nullptr ? Words(kind).other : ""));
    return false;
  }
  int64_t& count = Count(*at);
  if (count <= 0) {
    Error(std::string(entry) + ": release of dead " + Words(kind).word + " " + Name(kind, reference));
    return false;
  }
  --count;
  ++ledger_.released_;
  // Reaching zero only tells the caller; nothing is freed, and strings held in an object's
  // properties are not released here.
  return count == 0;
}

std::string References::Name(Kind kind, const void* reference) const {
  if (reference == nullptr) return "nil";
  const Location* at = Find(kind, reference);
  if (at == nullptr) return std::string("unknown ") + Words(kind).word + " " + Address(reference);
  // Numbers start at 1 and run separately for strings and objects, so the first string is "s1".
  if (kind == Kind::String) return Cat({"s", std::to_string(at->index + 1)});
  return objects_[at->index].className + " #" + std::to_string(at->index + 1);
}

// Only references still alive are ever shown, so only they are described.
const Ledger& References::Described() {
  for (const auto& s : strings_) {
    auto& entry = ledger_.entries_[s.ledgerIndex];
    if (entry.references > 0) {
      entry.description =
          "String " + Name(Kind::String, &s) + " " + Quote(s.bytes, 40) + " (" + EncodingName(s.encoding) + ")";
    }
  }
  for (const auto& o : objects_) {
    auto& entry = ledger_.entries_[o.ledgerIndex];
    if (entry.references > 0) entry.description = Name(Kind::Object, o.memory);
  }
  return ledger_;
}

}  // namespace qvzhost::detail

namespace qvzhost {

std::vector<Ledger::Alive> Ledger::AliveRefs() const {
  std::vector<Alive> out;
  for (const auto& e : entries_) {
    if (e.references > 0) out.push_back({e.kind, e.description, e.references});
  }
  return out;
}

// Counts entries, not references: one string held three times adds 1 here, though it added 3 to
// `created_`.
size_t Ledger::AliveCount() const {
  size_t n = 0;
  for (const auto& e : entries_) n += e.references > 0 ? 1 : 0;
  return n;
}

// The alive lines use stored descriptions, which are empty for entries that References::Described
// has not yet filled in.
std::string Ledger::Summary() const {
  std::string s = std::to_string(created_) + " references created, " + std::to_string(released_) + " released, " +
                  std::to_string(AliveCount()) + " alive, " + std::to_string(errors_.size()) + " errors";
  for (const auto& a : AliveRefs()) s += "\n  alive: " + a.description + " (" + std::to_string(a.references) + ")";
  for (const auto& e : errors_) s += "\n  error: " + e;
  return s;
}

}  // namespace qvzhost
