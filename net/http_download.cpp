#include "http_download.h"

#include <cstdio>
#include <cstring>

#include "../runtime/binding.h"
#include "../runtime/host_paths.h"
#include "../runtime/numbers.h"
#include "socket_layer.h"

namespace {

constexpr int kBufferSize = 4096;
constexpr int kReadSize = kBufferSize - 1;
constexpr char kRequestFormat[] = "GET %s HTTP/1.0\r\nHost:%s\r\nAccept: */*\r\nUser-Agent: Morvane game\r\n\r\n";
// The request's own characters, without the two fields.
constexpr size_t kRequestFixedLength = sizeof kRequestFormat - 1 - 4;
constexpr size_t kMaxFieldsLength = kBufferSize - 1 - kRequestFixedLength;

}  // namespace

long HttpHeaderScanner::Feed(const char* block, long size) {
  if (ended) return 0;
  for (long i = 0; i < size; ++i) {
    char c = block[i];
    if (c == '\r') continue;
    if (c == '\n') {
      if (++lineEnds == 2) {
        ended = true;
        return i + 1;
      }
    } else {
      lineEnds = 0;
    }
  }
  return -1;
}

double DownloadHttpFile(const EngineString& hostText, const EngineString& pathText, double portNumber,
                        const EngineString& fileNameText, int idleTimeoutMs) {
  const char* host = hostText.CStr();
  const char* path = pathText.CStr();
  const char* fileName = fileNameText.CStr();
  // What the one request buffer and the file name rules cannot hold is
  // refused before anything is opened or deleted.
  if (std::strlen(host) + std::strlen(path) > kMaxFieldsLength) return 0;
  if (std::strlen(fileName) > morvane::kMaxFileNameLength) return 0;

  if (!StartSocketLayer()) return 0;
  SetBlockingIO(true);
  double result = 0;
  NetSocket socket = kNoSocket;
  int file = -1;
  char buffer[kBufferSize];
  NetAddress address;
  if (ResolveAddress(host, address)) {
    SetAddressPort(address, static_cast<uint16_t>(morvane::ToInt64(portNumber) & 0xFFFF));
    socket = OpenSocket(0, SocketKind::ReliableStream);
  }
  if (socket != kNoSocket && ConnectSocket(socket, address)) {
    // The program's own way of opening the target; one that cannot be
    // opened means the transfer runs and nothing is written.
    file = PlatformOpenDownloadFile(fileName);
    int length = std::snprintf(buffer, sizeof buffer, kRequestFormat, path, host);
    if (length > 0 && length < kBufferSize && WriteSocket(socket, buffer, length) != -1) {
      HttpHeaderScanner header;
      for (;;) {
        // A silent server must not hold the program for good.
        if (!WaitReadable(socket, idleTimeoutMs)) break;
        int n = ReadSocket(socket, buffer, kReadSize);
        if (n < 0) {
          if (LastSocketError() == SocketError::MessageEnd) result = 1;
          break;
        }
        if (n == 0) continue;
        long body = header.ended ? 0 : header.Feed(buffer, n);
        if (body >= 0 && body < n && file >= 0) morvane::WriteFully(file, buffer + body, static_cast<size_t>(n - body));
      }
    }
  }
  morvane::CloseHostFile(file);
  if (socket != kNoSocket) CloseSocket(socket);
  StopSocketLayer();
  return result;
}
