// quorvelin-gui: the program's entry point.
#include <cstdio>
#include <ctime>
#include <string>

namespace {

std::string clockNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

}  // namespace

int main() {
  std::printf("%s Quorvelin: the GUI server is not part of this build yet\n", clockNow().c_str());
  return 0;
}
