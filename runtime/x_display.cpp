/*
 * Probes a local X display by connecting a Unix stream socket first to the server's abstract
 * address, then to its socket file. Only when both connections fail does it report the path and
 * the second connection's error. Non-local or malformed names give an empty answer.
 */
#include "x_display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace morvane {

std::string LocalDisplayProblem(const std::string& display) {
  std::string rest = display;
  // Erasing four characters keeps the colon, so "unix:0" becomes ":0".
  if (rest.compare(0, 5, "unix:") == 0) rest.erase(0, 4);
  if (rest.empty() || rest[0] != ':') return "";
  const size_t digits = rest.find_first_not_of("0123456789", 1);
  // Takes only the digits after the colon, so ":0.1" gives "0"; no digits, or more than six, give
  // an empty answer.
  const std::string number = rest.substr(1, digits == std::string::npos ? std::string::npos : digits - 1);
  if (number.empty() || number.size() > 6) return "";
  const std::string path = "/tmp/.X11-unix/X" + number;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  // The server listens on an abstract socket of the same name too.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed first byte of sun_path makes this an abstract address, whose length counts no
  // terminator.
  std::memcpy(address.sun_path + 1, path.c_str(), path.size());
  const socklen_t abstractLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), abstractLength) == 0) {
    close(fd);
    return "";
  }
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool reached = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const int why = errno;
  close(fd);
  if (reached) return "";
  return "no X server at " + path + ": " + std::strerror(why);
}

}  // namespace morvane
