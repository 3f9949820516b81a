/* The first program of a scripts/winarm64-run session: says "ready" and stays until its standard
   input closes, so the program under test joins a running session and Wine starts no wineboot. */
#include <windows.h>

int main(void) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD count = 0;
  char byte = 0;
  WriteFile(out, "ready\n", 6, &count, NULL);
  while (ReadFile(in, &byte, 1, &count, NULL) && count > 0) {
  }
  return 0;
}
