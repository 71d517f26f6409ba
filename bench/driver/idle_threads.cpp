// Benchmark driver, not a test: starts N threads that only wait, with the
// stack reservation orvex's workers use, says "ready" and waits a while, so
// that its resident memory shows what a thread alone costs on this system.
//
//   idle_threads.exe N
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

DWORD WINAPI wait_a_while(void*) {
  Sleep(10000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 0;
  for (int i = 0; i < count; ++i) {
    HANDLE thread = CreateThread(nullptr, 256 * 1024, wait_a_while, nullptr,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
      std::printf("thread %d refused\n", i);
      return 1;
    }
    CloseHandle(thread);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  Sleep(5000);
  return 0;
}
