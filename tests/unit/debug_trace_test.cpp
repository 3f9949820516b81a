// Trace lines written by the ordinary trace routines, as the host's debugger
// output receives them.
#include "bridge/debug_trace.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "host/host.h"
#include "plugin/plugin_main.h"

namespace qvz {
namespace {

// A line holds at most 4095 characters; the rest of a longer one is lost.
TEST(DebugTrace, CutsALineAt4095Characters) {
  qvzhost::Host host;
  host.Attach(&REALPluginMain);
  DebugEnabled = true;
  const std::string prefix = "QVZ Debug: ";
  for (const std::size_t lineLength : {4094u, 4095u, 4096u, 5000u}) {
    SCOPED_TRACE(lineLength);
    const std::string text(lineLength - prefix.size(), 'x');
    host.TakeTraceLines();
    host.RunInPlugin([&] { DebugLogText(text.c_str()); });
    const std::string whole = prefix + text;
    EXPECT_EQ(host.TakeTraceLines(), std::vector<std::string>{whole.substr(0, 4095)});
    // The pair form: text, one blank, detail.
    host.RunInPlugin([&] { DebugLogTextPair("r", text.c_str()); });
    EXPECT_EQ(host.TakeTraceLines(), std::vector<std::string>{(prefix + "r " + text).substr(0, 4095)});
  }
  DebugEnabled = false;
}

}  // namespace
}  // namespace qvz
