// The socket layer under the network session and the HTTP download.
//
// A small layer over POSIX TCP sockets and threads (IPv4 only):
// - counted start and stop: StartSocketLayer / StopSocketLayer nest, and only
//   the stop that brings the count back to zero closes every socket still
//   open; a stop with nothing started does nothing. A full start resets the
//   layer-wide switches (blocking I/O off).
// - two socket kinds: reliable packet sockets, which keep each written packet
//   whole, and plain reliable streams (used for HTTP).
// - blocking or non-blocking I/O, chosen per socket when it is opened or
//   accepted from the layer-wide switch (accepted sockets take their
//   listener's mode).
// - socket groups polled for readable members in the order they joined.
// - detached threads, mutexes (usable before the layer is started), address
//   parsing and the machine's local addresses.
// - a per-thread code for the last failure (LastSocketError).
//
// Packet framing on the stream, the one packet-socket peers expect: every
// packet travels as the two bytes 'N' 'L', a 2-byte length in network byte
// order (big-endian), then exactly that many bytes. A packet holds 0 to
// kMaxPacketSize bytes; a header without the mark, or announcing more, is a
// stream out of step and ends the connection (read reports Disconnected).
//
// Reads of a packet socket return one whole packet at a time (its first
// `size` bytes when the caller's buffer is smaller; the rest is discarded).
// Non-blocking reads return 0 while no whole packet has arrived. A closed
// connection reads as -1 with MessageEnd (orderly close) or Disconnected
// (reset or broken framing); it never reads as "no data yet". Stream sockets
// read whatever bytes have arrived, with the same end-of-connection rule.
//
// Writes to a packet socket never split or interleave packets, even when two
// threads write to one socket. A non-blocking packet socket never blocks its
// writer: bytes the kernel cannot take yet (or that are written while a
// connect is still pending) wait in the socket's own queue and go out at the
// socket's next read, write, poll or close. Blocking sockets write in full.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

using NetSocket = int32_t;
constexpr NetSocket kNoSocket = -1;

constexpr int kMaxPacketSize = 16384;

enum class SocketKind : uint8_t { ReliablePackets, ReliableStream };

// The one network the layer drives.
enum class NetworkKind : uint8_t { IP };

enum class SocketError : uint8_t {
  None,
  NotStarted,     // the layer is not started
  InvalidSocket,  // no open socket has that handle
  NoPending,      // non-blocking: nothing to accept or read yet
  MessageEnd,     // the peer closed the connection in order
  Disconnected,   // the connection was reset, or its framing broke
  NotListening,   // accept on a socket that does not listen
  BadAddress,     // a name that does not parse or resolve
  QueueFull,      // a non-blocking packet socket's send queue is full
  SystemError,    // any other failure of the system
};

bool StartSocketLayer();
void StopSocketLayer();
// Layer-wide: sockets opened or connected from now on block (true) or not.
void SetBlockingIO(bool on);
bool BlockingIOEnabled();

NetSocket OpenSocket(uint16_t port, SocketKind kind);
bool ListenOnSocket(NetSocket socket);
NetSocket AcceptConnection(NetSocket listener);

struct NetAddress {
  uint32_t host = 0;  // IPv4 address, host byte order
  uint16_t port = 0;
};

// Resolves "name" or "name:port" (dotted quad or host name, IPv4).
bool ResolveAddress(const char* name, NetAddress& out);
void SetAddressPort(NetAddress& address, uint16_t port);
std::string AddressText(const NetAddress& address);  // "a.b.c.d:port"
// This machine as a peer on it sees it (loopback), with the socket's port.
bool LocalAddress(NetSocket socket, NetAddress& out);
// Every IPv4 address of every interface that is up, with the socket's port.
bool AllLocalAddresses(NetSocket socket, std::vector<NetAddress>& out);

bool ConnectSocket(NetSocket socket, const NetAddress& address);
int ReadSocket(NetSocket socket, void* buffer, int size);
// Waits up to timeoutMs for something to read (bytes or the end of the
// connection): true when there is, false on a time-out or a bad handle.
bool WaitReadable(NetSocket socket, int timeoutMs);
int WriteSocket(NetSocket socket, const void* data, int size);
bool CloseSocket(NetSocket socket);

SocketError LastSocketError();

// Members are kept in the order they joined; PollReadable lists, in that
// order, the members that have a packet (or an end of connection) to read.
// It never blocks. A group is used by one thread at a time.
class SocketGroup {
 public:
  bool Add(NetSocket socket);
  bool Remove(NetSocket socket);
  int Size() const { return static_cast<int>(members_.size()); }
  // Fills out[0..] with readable members, at most `max`; -1 on failure.
  int PollReadable(NetSocket* out, int max);

 private:
  std::vector<NetSocket> members_;
};

// A plain mutex, usable before the layer is started and after it stops.
class NetMutex {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class NetLockGuard {
 public:
  explicit NetLockGuard(NetMutex& m) : m_(m) { m_.Lock(); }
  ~NetLockGuard() { m_.Unlock(); }
  NetLockGuard(const NetLockGuard&) = delete;
  NetLockGuard& operator=(const NetLockGuard&) = delete;

 private:
  NetMutex& m_;
};

// Starts a detached thread running fn(arg); nobody joins it.
bool StartThread(void (*fn)(void*), void* arg);
void SleepMs(int ms);
