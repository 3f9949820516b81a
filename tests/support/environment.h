// The C runtime's environment, which plugins read with getenv.
// On Windows an empty value removes the variable: the runtime cannot hold an empty one.
#pragma once

#include <stdlib.h>

namespace qvztest {

inline void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

inline void UnsetEnvironment(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace qvztest
