// Example host: loads the component the way a host application would.
#include <cstdio>

int main() {
  std::printf("component: %s\n", TV_COMPONENT_PATH);
  return 0;
}
