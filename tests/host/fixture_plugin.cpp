// A small plugin made of hand-written records, test data for the host simulator.
// QVZ_FIXTURE_FAULT names one fault to put into the records before registering them.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Exported by name. On Windows by dllexport, not by the linker exporting every symbol when no
// object marks one: Zig's libunwind (Windows arm64) marks its own, and that ends the auto-export.
#ifdef _WIN32
#define FIXTURE_EXPORT extern "C" __declspec(dllexport)
#else
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using Resolver = void* (*)(const char*);

namespace {

// Set at the start of REALPluginMain. Entry calls through it, so no routine here that needs the
// host can run before that.
Resolver g_resolve = nullptr;
// Never reset, so successive reads of the Counter property give 1, 2, 3 and so on, across all
// instances.
int64_t g_counter = 0;
int64_t g_mode = 0;

// F must be the exact function pointer type of the host's entry, because the cast checks nothing.
// The name is looked up again on each call, and a null answer from the resolver comes back as a
// null pointer.
template <typename F>
F Entry(const char* name) {
  return reinterpret_cast<F>(g_resolve(name));
}

// Where the real plugin writes its trace: the debugger on Windows, standard error elsewhere.
void Trace(const char* text) {
#ifdef _WIN32
  OutputDebugStringA((std::string("QVZ Debug: ") + text).c_str());
#else
  std::string line = std::string("QVZ Debug: ") + text + "\n";
  (void)!write(2, line.data(), line.size());
#endif
}

// Record slots are plain 64-bit integers, so names, tables and routines are all stored through U.
// Functions need the overload below, as a function pointer does not convert to const void*.
uint64_t U(const void* p) { return reinterpret_cast<uint64_t>(p); }
template <typename R, typename... A>
uint64_t U(R (*f)(A...)) {
  return reinterpret_cast<uint64_t>(f);
}

void BaseConstructor(void*) { Trace("BaseConstructor"); }
void BaseDestructor(void*) { Trace("BaseDestructor"); }
void ChildConstructor(void*) { Trace("ChildConstructor"); }
void ChildDestructor(void*) { Trace("ChildDestructor"); }
int64_t Echo(void*, int64_t v) { return v; }
double Half(void*, double d) { return d / 2; }
bool Not(void*, bool b) { return !b; }
// Tells a null string pointer from a string object; the contents are not looked at.
bool IsNilText(void*, void* s) { return s == nullptr; }
int64_t Counter(void*) { return ++g_counter; }
// Each argument has its own decimal place, so a swapped or lost one shows in the result: Sum4(1,
// 2, 3, 4) is 1 + 20 + 300 + 4000 = 4321.
int64_t Sum4(void*, int64_t a, int64_t b, int64_t c, int64_t d) { return a + 10 * b + 100 * c + 1000 * d; }
void Lines(void*, int64_t n) {
  for (int64_t i = 0; i < n; ++i) Trace(("line " + std::to_string(i)).c_str());
}

// Builds a string and an exception object, fills in Message and ErrorNumber, then raises. The
// properties must be set before the raise, and the two references made here are released after it.
// 13 is the length of "fixture fault".
void Raise(void*) {
  auto build = Entry<void* (*)(const void*, int32_t, uint32_t)>("REALBuildStringWithEncoding");
  auto make = Entry<void* (*)(const char*)>("PluginNewInstance");
  auto setString = Entry<bool (*)(void*, const char*, void*)>("REALSetPropValueString");
  auto setInteger = Entry<bool (*)(void*, const char*, int64_t)>("REALSetPropValueInteger");
  auto raise = Entry<void (*)(void*)>("RuntimeRaiseException");
  auto unlockObject = Entry<void (*)(void*)>("REALUnlockObject");
  auto unlockString = Entry<void (*)(void*)>("REALUnlockString");
  void* message = build("fixture fault", 13, 0x08000100);
  void* e = make("NilObjectException");
  setString(e, "Message", message);
  setInteger(e, "ErrorNumber", 7);
  raise(e);
  unlockObject(e);
  unlockString(message);
}

// The slot is the caller's variable, passed by reference. The object it holds is released and the
// slot emptied, so the caller does not go on using a reference it no longer has; an empty slot is
// left as it is.
void Clear(void*, void** slot) {
  if (*slot != nullptr) Entry<void (*)(void*)>("REALUnlockObject")(*slot);
  *slot = nullptr;
}

// Two overloads of Pick with one parameter each: a number, and an object slot it clears.
int64_t PickNumber(void*, int64_t) { return 1; }
// Returns 2 where PickNumber returns 1, so the result tells which overload was chosen.
int64_t PickObject(void* self, void** slot) {
  Clear(self, slot);
  return 2;
}

// The source string is released once converted, while the converted one is returned with its
// reference for the caller to release. count is in bytes, not in code units.
void* ConvertFrom(const void* bytes, int32_t count, uint32_t encoding) {
  void* s = Entry<void* (*)(const void*, int32_t, uint32_t)>("REALBuildStringWithEncoding")(bytes, count, encoding);
  void* r = Entry<void* (*)(void*, uint32_t)>("REALConvertString")(s, 0x08000100);
  Entry<void (*)(void*)>("REALUnlockString")(s);
  return r;
}
// "A", U+00E9, U+1F600, a lone high surrogate, "Z".
void* Utf16(void*) {
  // 0xD83D and 0xDE00 together encode U+1F600, whereas 0xD800 is followed by "Z" and so has no
  // partner. The six units make a count of 12 bytes.
  const uint16_t units[] = {0x41, 0xE9, 0xD83D, 0xDE00, 0xD800, 0x5A};
  return ConvertFrom(units, sizeof units, 0x100);
}
void* Utf32(void*) {
  // The same first three characters, then two values that are not valid code points for text: the
  // surrogate 0xDC00 and 0x110000, one past the highest code point, 0x10FFFF. The count is 24
  // bytes.
  const uint32_t units[] = {0x41, 0xE9, 0x1F600, 0xDC00, 0x110000, 0x5A};
  return ConvertFrom(units, sizeof units, 0x0C000100);
}
// The string is built once but released twice, so the second release has no reference of its own
// behind it.
void DoubleRelease(void*) {
  void* s = Entry<void* (*)(const void*, int32_t)>("REALBuildString")("x", 1);
  Entry<void (*)(void*)>("REALUnlockString")(s);
  Entry<void (*)(void*)>("REALUnlockString")(s);
}
void ReleaseNil(void*) { Entry<void (*)(void*)>("REALUnlockObject")(nullptr); }
void NoOp(void*) {}
// The routine behind FixtureBase's Constructor(fail as boolean): true raises the exception from
// Raise, false does nothing.
void MaybeFail(void* self, bool fail) {
  if (fail) Raise(self);
}
// A shared method, so there is no leading object pointer. The new instance's reference passes to
// the caller.
void* Make() { return Entry<void* (*)(const char*)>("PluginNewInstance")("FixtureBase"); }
// Accessors of the shared property Mode take no object pointer, unlike GetFlag and SetFlag, which
// serve an instance member.
int64_t GetMode() { return g_mode; }
void SetMode(int64_t v) { g_mode = v; }
// One value for the whole plugin: setting Flag on one instance changes it for the others too.
bool g_flag = false;
bool GetFlag(void*) { return g_flag; }
void SetFlag(void*, bool v) { g_flag = v; }

// Stands in the getter and setter slots of Handle and Extra, which have no routines and live in
// the instance at their field offset. It differs from 0, which Counter has as its setter.
constexpr uint64_t kOnes = ~uint64_t{0};

// PropertyDefinition: reserved, name, type, flags, getter, setter, fieldOffset, 3 reserved, attrCount, attrList.
uint64_t g_attr[2] = {U("Hidden"), U("")};
uint64_t g_baseProps[2][12] = {
    {0, U("Handle"), U("Integer"), 0x6, kOnes, kOnes, 0, 0, 0, 0, 0, 0},
    {0, U("Counter"), U("Integer"), 0x6, U(&Counter), 0, 0, 0, 0, 0, 1, U(g_attr)},
};
// MethodDefinition: routine, assign, declaration, flags, 2 reserved.
uint64_t g_baseMethods[][6] = {
    {U(&Echo), 0, U("Echo(v as Integer) as Integer"), 0x4, 0, 0},
    {U(&Half), 0, U("Half(d as double) as double"), 0x4, 0, 0},
    {U(&Not), 0, U("Not(b as boolean = true) as boolean"), 0x4, 0, 0},
    {U(&IsNilText), 0, U("IsNilText(s as string = \"\") as boolean"), 0x4, 0, 0},
    {U(&Sum4), 0, U("Sum4(a as integer, b as integer, c as integer, d as Int64) as integer"), 0x4, 0, 0},
    {U(&Lines), 0, U("Lines(n as integer)"), 0x4, 0, 0},
    {U(&Raise), 0, U("Raise"), 0x4, 0, 0},
    {U(&Clear), 0, U("Clear(byref o as FixtureBase)"), 0x4, 0, 0},
    {U(&Utf16), 0, U("Utf16 as String"), 0x4, 0, 0},
    {U(&Utf32), 0, U("Utf32 as String"), 0x4, 0, 0},
    {U(&DoubleRelease), 0, U("DoubleRelease"), 0x4, 0, 0},
    {U(&ReleaseNil), 0, U("ReleaseNil"), 0x4, 0, 0},
    {U(&GetFlag), U(&SetFlag), U("Flag as boolean"), 0x308, 0, 0},
    {U(&MaybeFail), 0, U("Constructor(fail as boolean)"), 0x84, 0, 0},
    {U(&PickNumber), 0, U("Pick(n as Integer) as Integer"), 0x4, 0, 0},
    {U(&PickObject), 0, U("Pick(byref o as FixtureBase) as Integer"), 0x4, 0, 0},
};
uint64_t g_events[1][4] = {{U("Fired(x as Int64) as boolean"), 0, 0, 0}};
// The two constants are written differently, one without spaces around '=' and one with them, and
// one is a number and the other a string.
uint64_t g_constants[2][5] = {{U("kAnswer=42"), 0, 0, 0, 0}, {U("kName = \"base\""), 0, 0, 0, 0}};
uint64_t g_sharedProps[1][12] = {{0, U("Mode"), U("Integer"), 0x26, U(&GetMode), U(&SetMode), 0, 0, 0, 0, 0, 0}};
uint64_t g_sharedMethods[1][6] = {{U(&Make), 0, U("Make as FixtureBase"), 0x4, 0, 0}};

uint64_t g_childProps[1][12] = {{0, U("Extra"), U("Integer"), 0x6, kOnes, kOnes, 0, 0, 0, 0, 0, 0}};
uint64_t g_childMethods[1][6] = {{U(&NoOp), 0, U("Constructor"), 0x4, 0, 0}};

// ClassDefinition, 29 slots.
uint64_t g_base[29] = {13,
                       U("FixtureBase"),
                       0,
                       16,
                       0,
                       U(&BaseConstructor),
                       U(&BaseDestructor),
                       U(g_baseProps),
                       2,
                       U(g_baseMethods),
                       sizeof g_baseMethods / sizeof g_baseMethods[0],
                       U(g_events),
                       1,
                       0,
                       0,
                       0,
                       0,
                       0,
                       U(g_constants),
                       2,
                       0x4,
                       U(g_sharedProps),
                       1,
                       U(g_sharedMethods),
                       1,
                       0,
                       0,
                       0,
                       0};
// The third slot names the superclass, which is 0 in g_base. The slots have the same positions in
// both records, and a list's pointer is followed by its count.
uint64_t g_child[29] = {13,
                        U("FixtureChild"),
                        U("FixtureBase"),
                        16,
                        0,
                        U(&ChildConstructor),
                        U(&ChildDestructor),
                        U(g_childProps),
                        1,
                        U(g_childMethods),
                        1,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0x4,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0,
                        0};

// Changes one value in the static records, so it must run before they are registered. A name that
// matches none of these leaves the records as they are.
void ApplyFault(const std::string& f) {
  if (f == "record-version") g_base[0] = 14;
  if (f == "instance-size") g_base[3] = 8;
  if (f == "class-flags") g_base[20] = 0x40000;
  if (f == "reserved-class") g_base[13] = 1;
  // Only the list pointer is cleared; the count in the next slot still announces the methods.
  if (f == "null-method-list") g_base[9] = 0;
  if (f == "method-declaration") g_baseMethods[0][2] = U("Echo(v as ) as Integer");
  // Row 1 is Half, so this fault and the next one both concern that method, and Echo in row 0
  // stays intact.
  if (f == "method-routine") g_baseMethods[1][0] = 0;
  if (f == "method-reserved") g_baseMethods[1][5] = 9;
  // Half(d as double) again, in other letters, names and result: the same overload.
  if (f == "duplicate-overload") g_baseMethods[2][2] = U("HALF(x as DOUBLE) as boolean");
  if (f == "property-type") g_baseProps[1][2] = U("Integer Integer");
  // The instance size in g_base is 16, so a field at offset 16 starts just past the end of the
  // instance.
  if (f == "field-offset") g_baseProps[0][6] = 16;
  if (f == "constant") g_constants[0][0] = U("kAnswer 42");
  if (f == "event") g_events[0][0] = U("Fired(x as Int64");
  if (f == "attribute-value") g_attr[1] = 0;
  // The parameter stays a boolean, but its default becomes the number 0 in place of true.
  if (f == "default-type") g_baseMethods[2][2] = U("Not(b as boolean = 0) as boolean");
  // The contents are swapped, not the order of the registration calls, so g_base holds the child's
  // record when it is registered first.
  if (f == "child-first") {
    // The subclass arrives before its superclass.
    std::swap(g_base, g_child);
  }
}

}  // namespace

FIXTURE_EXPORT void REALPluginMain(Resolver resolve) {
  g_resolve = resolve;
  if (const char* f = std::getenv("QVZ_FIXTURE_FAULT")) ApplyFault(f);
  if (auto version = Entry<void (*)(int32_t)>("RegisterPluginVersion")) version(13);
  auto registerClass = Entry<void (*)(void*)>("PluginRegisterClass");
  if (registerClass == nullptr) return;
  registerClass(g_base);
  registerClass(g_child);
}
