// A line speed that has no B-prefixed constant, set through the kernel's own
// termios2 record. <asm/termbits.h> defines struct termios as well, so this
// file stays apart from everything that includes <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace kovra {

int setLineCustomSpeed(int fd, unsigned speed) {
  termios2 attrs{};
  if (::ioctl(fd, TCGETS2, &attrs) != 0) return -1;
  attrs.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  attrs.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  attrs.c_ispeed = speed;
  attrs.c_ospeed = speed;
  return ::ioctl(fd, TCSETS2, &attrs);
}

}  // namespace kovra
