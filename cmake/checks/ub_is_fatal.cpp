// Overflows a signed int. A sanitizer build that lets undefined behaviour go on prints its report
// and carries on to "survived"; a sound one stops here with a failure status.
#include <climits>
#include <cstdio>

int main(int argc, char **) {
  volatile int big = INT_MAX;
  const int sum = big + argc;  // argc is at least 1
  std::printf("survived with %d\n", sum);
  return 0;
}
