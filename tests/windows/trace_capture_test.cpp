// Trace lines written with OutputDebugStringA inside a LoadLibrary'd DLL reach
// the capture, once per call, under Windows and under Wine.
#include "host/trace_capture.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using WriteA = void (*)(const char*);
using WriteW = void (*)(const wchar_t*);

// Loads the probe DLL for each test, so the text is written by code in another module than the
// test program, called through exports looked up by name.
class ProbeDll : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA("qvz_debug_probe.dll");
    ASSERT_NE(module_, nullptr) << "LoadLibrary failed, error " << GetLastError();
    // GetProcAddress returns a generic function pointer; going through void* avoids a direct cast
    // between unlike function types. A missing export gives null, caught by the assertions below.
    writeA_ = reinterpret_cast<WriteA>(reinterpret_cast<void*>(GetProcAddress(module_, "QvzProbeWriteA")));
    writeW_ = reinterpret_cast<WriteW>(reinterpret_cast<void*>(GetProcAddress(module_, "QvzProbeWriteW")));
    writeFromThread_ =
        reinterpret_cast<WriteA>(reinterpret_cast<void*>(GetProcAddress(module_, "QvzProbeWriteFromThread")));
    ASSERT_NE(writeA_, nullptr);
    ASSERT_NE(writeW_, nullptr);
    ASSERT_NE(writeFromThread_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even after a failed assertion in SetUp, so module_ may still be null.
    if (module_ != nullptr) FreeLibrary(module_);
  }

  HMODULE module_ = nullptr;
  WriteA writeA_ = nullptr;
  WriteW writeW_ = nullptr;
  WriteA writeFromThread_ = nullptr;
};

// Counts the debug-print exceptions raised, ahead of the capture's handler.
std::vector<DWORD>* SeenCodes = nullptr;
// Continuing the search lets the capture's handler receive the same exception afterwards. A null
// SeenCodes turns recording off.
LONG CALLBACK RecordCode(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  if (SeenCodes != nullptr &&
      (code == qvzhost::TraceCapture::kPrintException || code == qvzhost::TraceCapture::kPrintExceptionWide))
    SeenCodes->push_back(code);
  return EXCEPTION_CONTINUE_SEARCH;
}

TEST_F(ProbeDll, CapturesOneLineFromTheDll) {
  qvzhost::TraceCapture capture;
  capture.Begin();
  writeA_("QVZ Debug: hello");
  EXPECT_EQ(capture.End(), std::vector<std::string>{"QVZ Debug: hello"});
}

TEST_F(ProbeDll, EveryCallRaisesExactlyOnePrintException) {
  std::vector<DWORD> codes;
  SeenCodes = &codes;
  qvzhost::TraceCapture capture;
  capture.Begin();  // the capture's handler goes first; RecordCode must come before it
  // A nonzero first argument puts RecordCode at the head of the chain, so registering has to
  // follow Begin. Behind a handler that resumes execution it would see nothing.
  void* recorder = AddVectoredExceptionHandler(1, RecordCode);
  ASSERT_NE(recorder, nullptr);
  std::vector<std::string> written;
  for (int i = 0; i < 500; ++i) {
    written.push_back("QVZ Debug: line " + std::to_string(i));
    writeA_(written.back().c_str());
  }
  RemoveVectoredExceptionHandler(recorder);
  SeenCodes = nullptr;
  // Comparing whole vectors checks count, order and text together: 500 lines, then 500 codes of
  // the narrow kind.
  EXPECT_EQ(capture.End(), written);
  EXPECT_EQ(codes, std::vector<DWORD>(written.size(), qvzhost::TraceCapture::kPrintException));
}

TEST_F(ProbeDll, KeepsTheLongestTraceLineWhole) {
  // The prefix is 11 characters, so 4084 fill characters make 4095, or 4096 with the terminator.
  // The closing 'z' tells the true end of the line from the fill.
  std::string line = "QVZ Debug: " + std::string(4095 - 11, 'x');
  line.back() = 'z';
  qvzhost::TraceCapture capture;
  capture.Begin();
  writeA_(line.c_str());
  // An empty string is still a call and must show up as an empty line.
  writeA_("");
  std::vector<std::string> lines = capture.End();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], line);
  EXPECT_EQ(lines[1], "");
}

TEST_F(ProbeDll, CollectsNothingOutsideACapture) {
  qvzhost::TraceCapture capture;
  writeA_("QVZ Debug: before");  // no handler: OutputDebugStringA returns normally
  capture.Begin();
  writeA_("QVZ Debug: during");
  EXPECT_EQ(capture.End(), std::vector<std::string>{"QVZ Debug: during"});
  writeA_("QVZ Debug: after");
  capture.Begin();
  // A reopened capture starts empty: "during" was already handed over and "after" fell between the
  // two captures.
  EXPECT_TRUE(capture.End().empty());
}

TEST_F(ProbeDll, OnlyTheOutermostCaptureCollects) {
  qvzhost::TraceCapture capture;
  capture.Begin();
  writeA_("QVZ Debug: outer");
  capture.Begin();
  writeA_("QVZ Debug: inner");
  EXPECT_TRUE(capture.End().empty());
  writeA_("QVZ Debug: outer again");
  // The extra parentheses keep the commas of the initializer list from splitting the macro's
  // arguments.
  EXPECT_EQ(capture.End(),
            (std::vector<std::string>{"QVZ Debug: outer", "QVZ Debug: inner", "QVZ Debug: outer again"}));
}

TEST_F(ProbeDll, ASecondCaptureCollectsNothingWhileTheFirstIsOpen) {
  qvzhost::TraceCapture first;
  qvzhost::TraceCapture second;
  first.Begin();
  second.Begin();
  writeA_("QVZ Debug: one");
  EXPECT_TRUE(second.End().empty());
  EXPECT_EQ(first.End(), std::vector<std::string>{"QVZ Debug: one"});
}

TEST_F(ProbeDll, CapturesLinesWrittenOnOtherThreads) {
  qvzhost::TraceCapture capture;
  capture.Begin();
  // The DLL joins its thread before returning, so the write is finished when End runs.
  writeFromThread_("QVZ Debug: from a thread");
  EXPECT_EQ(capture.End(), std::vector<std::string>{"QVZ Debug: from a thread"});
}

// Held, the handler stays in the chain between calls but takes no line there: the exception goes on
// to the next handler (here one added last), and another capture may collect meanwhile.
TEST_F(ProbeDll, AHeldCaptureTakesLinesOnlyDuringItsCalls) {
  std::vector<DWORD> codes;
  SeenCodes = &codes;
  qvzhost::TraceCapture capture;
  capture.Hold();
  capture.Begin();
  void* after = AddVectoredExceptionHandler(0, RecordCode);
  ASSERT_NE(after, nullptr);
  writeA_("QVZ Debug: one");
  EXPECT_EQ(capture.End(), std::vector<std::string>{"QVZ Debug: one"});
  writeA_("QVZ Debug: between");
  qvzhost::TraceCapture other;
  other.Begin();
  writeA_("QVZ Debug: other");
  EXPECT_EQ(other.End(), std::vector<std::string>{"QVZ Debug: other"});
  capture.Begin();
  writeA_("QVZ Debug: two");
  EXPECT_EQ(capture.End(), std::vector<std::string>{"QVZ Debug: two"});
  capture.Release();
  writeA_("QVZ Debug: released");
  RemoveVectoredExceptionHandler(after);
  SeenCodes = nullptr;
  EXPECT_EQ(codes.size(), 2u) << "only the lines outside the calls pass on";
}

// Wine 8 turns OutputDebugStringW into OutputDebugStringA (DBG_PRINTEXCEPTION_C,
// text in the ANSI code page); Windows 10 and later raise DBG_PRINTEXCEPTION_WIDE_C
// first. Either way one call is one line; ASCII text reads the same in both.
TEST_F(ProbeDll, WideOutputGivesOneLineToo) {
  std::vector<DWORD> codes;
  SeenCodes = &codes;
  qvzhost::TraceCapture capture;
  capture.Begin();
  void* recorder = AddVectoredExceptionHandler(1, RecordCode);
  ASSERT_NE(recorder, nullptr);
  writeW_(L"QVZ Debug: wide");
  RemoveVectoredExceptionHandler(recorder);
  SeenCodes = nullptr;
  EXPECT_EQ(capture.End(), std::vector<std::string>{"QVZ Debug: wide"});
  // Has to stop the test on an empty list, because codes[0] is read next.
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_TRUE(codes[0] == qvzhost::TraceCapture::kPrintException ||
              codes[0] == qvzhost::TraceCapture::kPrintExceptionWide);
  std::printf("OutputDebugStringW raised 0x%08lX\n", static_cast<unsigned long>(codes[0]));
}

}  // namespace
