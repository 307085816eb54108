/*
 * Implements the socket layer over POSIX TCP sockets and pthreads. Every open socket is a
 * SocketRecord kept in one process-wide table under an integer handle, and each public call looks
 * its record up by handle and holds a shared pointer to it for the whole call. Packet sockets put
 * a 4-byte header before each write. Non-blocking writers append whole frames to the record's
 * queue under writeMutex and flush what the kernel takes, while readers rebuild one frame at a
 * time in the record's frame buffer under readMutex. Reads, group polls and closes also flush
 * queued bytes, and a descriptor closes only when the last shared pointer to its record is
 * released.
 */
#include "socket_layer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

// A non-blocking packet socket queues at most this many unsent bytes.
constexpr size_t kMaxQueuedBytes = 1u << 20;
// How long a non-blocking connect may settle before it is left pending.
constexpr int kConnectSettleMs = 1000;
// How long a close waits for queued packets to leave.
constexpr int kCloseFlushMs = 200;
// Every packet on the wire: the mark "NL", the length (16-bit big-endian),
// then the bytes.
constexpr uint8_t kFrameMark[2] = {'N', 'L'};
// Two mark bytes plus two length bytes.
constexpr size_t kFrameHeaderSize = 4;

// Big-endian length from header bytes 2 and 3; for example 'N','L',0x01,0x02 gives 258. The caller
// must already hold at least 4 bytes.
size_t FrameLength(const uint8_t* header) { return (size_t(header[2]) << 8) | header[3]; }

// Only Fail writes it, so a later successful call leaves the thread's latest failure in place.
thread_local SocketError lastError = SocketError::None;

void Fail(SocketError e) { lastError = e; }

// Only errors that mean the connection is gone map to Disconnected; every other errno is reported
// as SystemError.
SocketError ErrorFromErrno(int err) {
  switch (err) {
    case ECONNRESET:
    case EPIPE:
    case ENOTCONN:
    case ETIMEDOUT:
    case ECONNABORTED:
      return SocketError::Disconnected;
    default:
      return SocketError::SystemError;
  }
}

// The read state is guarded by readMutex and the write and connect state by writeMutex. ended,
// connectFailed and writeBroken are never cleared once set.
struct SocketRecord {
  int fd = -1;
  SocketKind kind = SocketKind::ReliablePackets;
  bool blocking = false;
  bool listening = false;

  std::mutex readMutex;
  // Holds a partial frame across non-blocking reads until the rest arrives.
  std::vector<uint8_t> frame;  // the packet being received (header + data)
  bool ended = false;
  SocketError endError = SocketError::MessageEnd;

  std::mutex writeMutex;
  std::vector<uint8_t> queued;  // bytes waiting to be sent, whole frames
  // Set by ConnectSocket while a non-blocking connect is in progress. connectFailed makes later
  // reads end, and writeBroken stops every later packet write.
  bool connectPending = false;
  bool connectFailed = false;
  bool writeBroken = false;

  // Runs when the last shared pointer goes, which can be after the handle has left the table, so a
  // thread in the middle of a call keeps a valid descriptor.
  ~SocketRecord() {
    if (fd >= 0) ::close(fd);
  }
};

using RecordPtr = std::shared_ptr<SocketRecord>;

// startCount counts nested starts; the table maps each handle to its record.
struct Layer {
  std::mutex mutex;
  int startCount = 0;
  bool blockingIO = false;
  NetSocket nextHandle = 1;
  std::unordered_map<NetSocket, RecordPtr> sockets;
};

Layer& TheLayer() {
  // Never deleted, so calls made during static destruction still find the layer.
  static Layer* layer = new Layer;  // outlives every static destructor
  return *layer;
}

// The shared pointer returned keeps the record alive even if another thread closes the handle
// meanwhile. A miss is reported as NotStarted or InvalidSocket depending on the start count.
RecordPtr Find(NetSocket s) {
  Layer& L = TheLayer();
  std::lock_guard<std::mutex> g(L.mutex);
  auto it = L.sockets.find(s);
  if (it == L.sockets.end()) {
    Fail(L.startCount == 0 ? SocketError::NotStarted : SocketError::InvalidSocket);
    return nullptr;
  }
  return it->second;
}

// On NotStarted the record is dropped here, which closes its descriptor.
NetSocket Register(RecordPtr rec) {
  Layer& L = TheLayer();
  std::lock_guard<std::mutex> g(L.mutex);
  if (L.startCount == 0) {
    Fail(SocketError::NotStarted);
    return kNoSocket;
  }
  // Handles are not reused soon, so a stale handle misses rather than hitting
  // a newer socket.
  for (;;) {
    NetSocket h = L.nextHandle;
    // Handles run from 1 to 0x7ffffff0 and then wrap back to 1; a handle still in the table is
    // skipped.
    L.nextHandle = (L.nextHandle >= 0x7ffffff0) ? 1 : L.nextHandle + 1;
    if (!L.sockets.count(h)) {
      L.sockets.emplace(h, std::move(rec));
      return h;
    }
  }
}

// Restarts poll after a signal interruption. The result is true only when an event arrived before
// the time-out, and a timeout of -1 waits without limit.
bool WaitFd(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// Settles a pending connect without waiting: true when it is done (well or
// not; a failure marks the socket broken).
bool SettleConnect(SocketRecord& rec, int waitMs) {
  // waitMs 0 only checks; -1 waits until the connect ends. The result of the connect is read from
  // SO_ERROR.
  if (!rec.connectPending) return true;
  if (!WaitFd(rec.fd, POLLOUT, waitMs)) return false;
  int err = 0;
  socklen_t len = sizeof err;
  getsockopt(rec.fd, SOL_SOCKET, SO_ERROR, &err, &len);
  rec.connectPending = false;
  if (err != 0) rec.writeBroken = rec.connectFailed = true;
  return true;
}

// Sends queued bytes without blocking; the caller holds writeMutex.
void FlushQueued(SocketRecord& rec) {
  if (!SettleConnect(rec, 0) || rec.writeBroken) return;
  size_t sent = 0;
  while (sent < rec.queued.size()) {
    ssize_t n = ::send(rec.fd, rec.queued.data() + sent, rec.queued.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) rec.writeBroken = true;
      break;
    }
  }
  // Drops only the sent prefix; for example, with 20 bytes queued and 12 sent, 8 remain.
  rec.queued.erase(rec.queued.begin(), rec.queued.begin() + static_cast<std::ptrdiff_t>(sent));
}

void FlushIfQueued(SocketRecord& rec) {
  // Uses try_to_lock, so a poll never waits on a writer that holds the mutex; it simply skips the
  // flush that time.
  std::unique_lock<std::mutex> g(rec.writeMutex, std::try_to_lock);
  if (g.owns_lock() && !rec.queued.empty()) FlushQueued(rec);
}

// Loops until every byte is out, waiting up to 100 ms for writability after each EAGAIN. A send
// that returns 0 counts as EPIPE and is reported as Disconnected.
bool SendAll(int fd, const uint8_t* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitFd(fd, POLLOUT, 100);
    } else {
      Fail(ErrorFromErrno(n < 0 ? errno : EPIPE));
      return false;
    }
  }
  return true;
}

// Receives what is missing of the current frame. Returns 1 when a whole
// packet is in rec.frame, 0 when more is needed (non-blocking), -1 at the end
// of the connection (rec.ended set). The caller holds readMutex.
int FillFrame(SocketRecord& rec) {
  // First asks for the 4 header bytes, then for header plus length. For example, a header with
  // length 5 makes need 9, and each recv fills only the gap from what is already held.
  for (;;) {
    size_t need = kFrameHeaderSize;
    if (rec.frame.size() >= kFrameHeaderSize) need = kFrameHeaderSize + FrameLength(rec.frame.data());
    // A zero-length packet is complete as soon as its header is.
    if (rec.frame.size() == need && rec.frame.size() >= kFrameHeaderSize) return 1;
    size_t have = rec.frame.size();
    // The buffer grows to need for the recv, then shrinks to what actually arrived, so a partial
    // frame survives a non-blocking return.
    rec.frame.resize(need);
    ssize_t n = ::recv(rec.fd, rec.frame.data() + have, need - have, rec.blocking ? 0 : MSG_DONTWAIT);
    if (n > 0) {
      rec.frame.resize(have + static_cast<size_t>(n));
      // A header that is not ours, or announces more than a packet holds,
      // means the stream is out of step: nothing after it can be trusted.
      bool badMark = (rec.frame.size() >= 1 && rec.frame[0] != kFrameMark[0]) ||
                     (rec.frame.size() >= 2 && rec.frame[1] != kFrameMark[1]);
      // Checked when the header has just completed, before any data bytes are requested.
      bool tooLong = rec.frame.size() == kFrameHeaderSize &&
                     FrameLength(rec.frame.data()) > static_cast<size_t>(kMaxPacketSize);
      if (badMark || tooLong) {
        rec.ended = true;
        rec.endError = SocketError::Disconnected;
        ::shutdown(rec.fd, SHUT_RDWR);
        return -1;
      }
      continue;
    }
    rec.frame.resize(have);
    // recv returning 0 is an orderly close.
    if (n == 0) {
      rec.ended = true;
      rec.endError = SocketError::MessageEnd;
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    rec.ended = true;
    rec.endError = ErrorFromErrno(errno);
    return -1;
  }
}

int MakeSocket(bool nonBlocking) {
  // An IPv4 TCP socket with close-on-exec, made non-blocking when asked.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) Fail(SocketError::SystemError);
  return fd;
}

void PrepareStreamOptions(int fd, SocketKind kind) {
  int one = 1;
  // Packets are small and answered quickly: no delay for coalescing.
  if (kind == SocketKind::ReliablePackets) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace

bool StartSocketLayer() {
  Layer& L = TheLayer();
  std::lock_guard<std::mutex> g(L.mutex);
  // Only the first start resets the switch; nested starts just add to the count.
  if (L.startCount == 0) L.blockingIO = false;
  ++L.startCount;
  return true;
}

void StopSocketLayer() {
  std::unordered_map<NetSocket, RecordPtr> closing;
  {
    Layer& L = TheLayer();
    std::lock_guard<std::mutex> g(L.mutex);
    if (L.startCount == 0) return;
    if (--L.startCount > 0) return;
    // Swapping empties the table under the lock, so every old handle misses from now on. The
    // shutdowns then happen outside the lock, and the records in closing release their descriptors
    // when this function returns unless another thread still holds them.
    closing.swap(L.sockets);
  }
  // Wake any thread still inside a call on these sockets; the descriptors
  // close when the last user lets go of the record.
  for (auto& [handle, rec] : closing) ::shutdown(rec->fd, SHUT_RDWR);
}

void SetBlockingIO(bool on) {
  Layer& L = TheLayer();
  std::lock_guard<std::mutex> g(L.mutex);
  L.blockingIO = on;
}

bool BlockingIOEnabled() {
  Layer& L = TheLayer();
  std::lock_guard<std::mutex> g(L.mutex);
  return L.blockingIO;
}

NetSocket OpenSocket(uint16_t port, SocketKind kind) {
  // The blocking mode is fixed when the socket opens, from the switch as it stands at that moment.
  bool blocking = BlockingIOEnabled();
  int fd = MakeSocket(!blocking);
  if (fd < 0) return kNoSocket;
  int one = 1;
  // Address reuse lets a session be hosted again on its port at once.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  PrepareStreamOptions(fd, kind);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(port);
  // Port 0 skips bind, leaving the choice of local port to the system.
  if (port != 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    Fail(SocketError::SystemError);
    ::close(fd);
    return kNoSocket;
  }
  auto rec = std::make_shared<SocketRecord>();
  rec->fd = fd;
  rec->kind = kind;
  rec->blocking = blocking;
  return Register(std::move(rec));
}

bool ListenOnSocket(NetSocket socket) {
  RecordPtr rec = Find(socket);
  if (!rec) return false;
  // Backlog 64. The listening flag makes reads and writes reject this socket and lets it accept.
  if (::listen(rec->fd, 64) != 0) {
    Fail(SocketError::SystemError);
    return false;
  }
  rec->listening = true;
  return true;
}

NetSocket AcceptConnection(NetSocket listener) {
  RecordPtr rec = Find(listener);
  if (!rec) return kNoSocket;
  if (!rec->listening) {
    Fail(SocketError::NotListening);
    return kNoSocket;
  }
  int fd;
  do {
    fd = ::accept4(rec->fd, nullptr, nullptr, SOCK_CLOEXEC | (rec->blocking ? 0 : SOCK_NONBLOCK));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A connection aborted before it was accepted is reported like an empty queue, so the caller
    // simply tries again later.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
      Fail(SocketError::NoPending);
    else if (errno == EINVAL)
      Fail(SocketError::NotListening);
    else
      Fail(SocketError::SystemError);
    return kNoSocket;
  }
  // An accepted socket takes its kind and blocking mode from its listener.
  PrepareStreamOptions(fd, rec->kind);
  auto acc = std::make_shared<SocketRecord>();
  acc->fd = fd;
  acc->kind = rec->kind;
  acc->blocking = rec->blocking;
  return Register(std::move(acc));  // on failure the record closes fd
}

bool ResolveAddress(const char* name, NetAddress& out) {
  if (!name || !*name) {
    Fail(SocketError::BadAddress);
    return false;
  }
  std::string host(name);
  uint16_t port = 0;
  size_t colon = host.rfind(':');
  if (colon != std::string::npos) {
    std::string digits = host.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
      Fail(SocketError::BadAddress);
      return false;
    }
    // Cannot throw here, because digits has 1 to 5 decimal digits.
    unsigned long p = std::stoul(digits);
    if (p > 65535) {
      Fail(SocketError::BadAddress);
      return false;
    }
    port = static_cast<uint16_t>(p);
    host.resize(colon);
  }
  if (host.empty()) {
    Fail(SocketError::BadAddress);
    return false;
  }
  in_addr a{};
  // A dotted quad is parsed directly without a lookup; otherwise the first IPv4 result of
  // getaddrinfo is used.
  if (inet_pton(AF_INET, host.c_str(), &a) == 1) {
    out.host = ntohl(a.s_addr);
    out.port = port;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) {
    Fail(SocketError::BadAddress);
    return false;
  }
  out.host = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  out.port = port;
  freeaddrinfo(res);
  return true;
}

void SetAddressPort(NetAddress& address, uint16_t port) { address.port = port; }

std::string AddressText(const NetAddress& address) {
  char text[32];
  snprintf(text, sizeof text, "%u.%u.%u.%u:%u", (address.host >> 24) & 255u, (address.host >> 16) & 255u,
           (address.host >> 8) & 255u, address.host & 255u, unsigned(address.port));
  return text;
}

static uint16_t BoundPort(const SocketRecord& rec) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // Returns 0 when the system cannot report the local address.
  if (getsockname(rec.fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

bool LocalAddress(NetSocket socket, NetAddress& out) {
  RecordPtr rec = Find(socket);
  if (!rec) return false;
  // Always the loopback address, whatever interface the socket is bound to.
  out.host = INADDR_LOOPBACK;
  out.port = BoundPort(*rec);
  return true;
}

bool AllLocalAddresses(NetSocket socket, std::vector<NetAddress>& out) {
  out.clear();
  RecordPtr rec = Find(socket);
  if (!rec) return false;
  uint16_t port = BoundPort(*rec);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    Fail(SocketError::SystemError);
    return false;
  }
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // Skips entries without an address, non-IPv4 entries and interfaces that are down.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    NetAddress a;
    a.host = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    a.port = port;
    out.push_back(a);
  }
  freeifaddrs(list);
  return true;
}

bool ConnectSocket(NetSocket socket, const NetAddress& address) {
  RecordPtr rec = Find(socket);
  if (!rec) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address.host);
  sa.sin_port = htons(address.port);
  // Holding writeMutex makes writers on this socket wait out the settle of up to 1 second.
  std::lock_guard<std::mutex> g(rec->writeMutex);
  int r;
  do {
    r = ::connect(rec->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } while (r != 0 && errno == EINTR && rec->blocking);
  if (r == 0) return true;
  if (errno == EINPROGRESS || errno == EINTR) {
    // Give a near peer the chance to answer now, so a refused connection is
    // reported here; a slow one stays pending and writes queue meanwhile.
    rec->connectPending = true;
    // A connect that is still pending after the wait returns true and stays pending; one that
    // settles with an error returns false.
    if (SettleConnect(*rec, kConnectSettleMs) && rec->writeBroken) {
      Fail(SocketError::SystemError);
      return false;
    }
    return true;
  }
  // A refused connection is not in ErrorFromErrno's list, so it is reported as SystemError.
  Fail(ErrorFromErrno(errno) == SocketError::Disconnected ? SocketError::Disconnected : SocketError::SystemError);
  return false;
}

int ReadSocket(NetSocket socket, void* buffer, int size) {
  RecordPtr rec = Find(socket);
  if (!rec) return -1;
  if (rec->listening || size < 0 || (!buffer && size > 0)) {
    Fail(SocketError::SystemError);
    return -1;
  }
  // Takes readMutex first, then writeMutex inside it.
  std::lock_guard<std::mutex> g(rec->readMutex);
  if (rec->ended) {
    Fail(rec->endError);
    return -1;
  }
  {
    std::lock_guard<std::mutex> w(rec->writeMutex);
    // Flushes queued packets first, so a reader that only polls still moves its own writes.
    if (!rec->queued.empty()) FlushQueued(*rec);
    // A non-blocking socket returns 0 while its connect is pending; a blocking one waits for the
    // connect to settle.
    if (rec->connectPending && !SettleConnect(*rec, rec->blocking ? -1 : 0)) {
      Fail(SocketError::NoPending);
      return 0;
    }
    // A failed connect becomes a permanent end, so every later read reports Disconnected without
    // touching the descriptor.
    if (rec->connectFailed) {
      rec->ended = true;
      rec->endError = SocketError::Disconnected;
      Fail(rec->endError);
      return -1;
    }
  }
  if (rec->kind == SocketKind::ReliableStream) {
    for (;;) {
      ssize_t n = ::recv(rec->fd, buffer, static_cast<size_t>(size), rec->blocking ? 0 : MSG_DONTWAIT);
      if (n > 0) return static_cast<int>(n);
      // A zero-byte recv is an end only when bytes were asked for.
      if (n == 0 && size > 0) {
        rec->ended = true;
        rec->endError = SocketError::MessageEnd;
        Fail(rec->endError);
        return -1;
      }
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        Fail(SocketError::NoPending);
        return 0;
      }
      rec->ended = true;
      rec->endError = ErrorFromErrno(errno);
      Fail(rec->endError);
      return -1;
    }
  }
  int r = FillFrame(*rec);
  if (r < 0) {
    Fail(rec->endError);
    return -1;
  }
  if (r == 0) {
    Fail(SocketError::NoPending);
    return 0;
  }
  size_t len = rec->frame.size() - kFrameHeaderSize;
  // A larger packet is cut to the buffer; for example, a 100-byte packet read with size 40 copies
  // 40 bytes, drops 60 and returns 40.
  size_t n = len < static_cast<size_t>(size) ? len : static_cast<size_t>(size);
  if (n) std::memcpy(buffer, rec->frame.data() + kFrameHeaderSize, n);
  // Clearing the frame makes the next read start at a fresh header.
  rec->frame.clear();
  return static_cast<int>(n);
}

bool WaitReadable(NetSocket socket, int timeoutMs) {
  RecordPtr rec = Find(socket);
  if (!rec) return false;
  {
    // An ended connection always has its end to read.
    std::lock_guard<std::mutex> g(rec->readMutex);
    // Checked first because an ended record holds its end whether or not the descriptor signals.
    if (rec->ended) return true;
  }
  return WaitFd(rec->fd, POLLIN, timeoutMs);
}

int WriteSocket(NetSocket socket, const void* data, int size) {
  RecordPtr rec = Find(socket);
  if (!rec) return -1;
  if (rec->listening || size < 0 || (!data && size > 0)) {
    Fail(SocketError::SystemError);
    return -1;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::lock_guard<std::mutex> g(rec->writeMutex);
  // A non-blocking stream write is a single send, which may return fewer bytes than asked or 0.
  if (rec->kind == SocketKind::ReliableStream) {
    if (rec->blocking) {
      SettleConnect(*rec, -1);
      if (rec->writeBroken) {
        Fail(SocketError::Disconnected);
        return -1;
      }
      return SendAll(rec->fd, bytes, static_cast<size_t>(size)) ? size : -1;
    }
    if (!SettleConnect(*rec, 0)) {
      Fail(SocketError::NoPending);
      return 0;
    }
    ssize_t n = ::send(rec->fd, bytes, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    Fail(ErrorFromErrno(errno));
    return -1;
  }
  // The reader rejects any header above kMaxPacketSize, so larger packets are refused here.
  if (size > kMaxPacketSize) {
    Fail(SocketError::SystemError);
    return -1;
  }
  if (rec->writeBroken) {
    Fail(SocketError::Disconnected);
    return -1;
  }
  // Big-endian length; for example, size 300 gives the bytes 0x01 and 0x2C.
  const uint8_t head[kFrameHeaderSize] = {kFrameMark[0], kFrameMark[1], static_cast<uint8_t>(size >> 8),
                                          static_cast<uint8_t>(size & 255)};
  if (rec->blocking) {
    SettleConnect(*rec, -1);
    if (rec->writeBroken) {
      Fail(SocketError::Disconnected);
      return -1;
    }
    std::vector<uint8_t> frame(head, head + kFrameHeaderSize);
    frame.insert(frame.end(), bytes, bytes + size);
    // Bytes queued earlier go first, so packets leave in the order they were written.
    if (!rec->queued.empty()) {
      if (!SendAll(rec->fd, rec->queued.data(), rec->queued.size())) return -1;
      rec->queued.clear();
    }
    return SendAll(rec->fd, frame.data(), frame.size()) ? size : -1;
  }
  // Flushing first makes the queue-full check count only bytes still waiting.
  FlushQueued(*rec);
  if (rec->writeBroken) {
    Fail(SocketError::Disconnected);
    return -1;
  }
  // For example, 1048570 bytes queued plus a 4-byte header and 10 bytes of data come to 1048584,
  // which is over 1048576, so nothing is queued.
  if (rec->queued.size() + kFrameHeaderSize + static_cast<size_t>(size) > kMaxQueuedBytes) {
    Fail(SocketError::QueueFull);
    return -1;
  }
  rec->queued.insert(rec->queued.end(), head, head + kFrameHeaderSize);
  rec->queued.insert(rec->queued.end(), bytes, bytes + size);
  FlushQueued(*rec);
  // Success means the packet is whole in the queue, not that it has left.
  return size;
}

bool CloseSocket(NetSocket socket) {
  RecordPtr rec;
  {
    Layer& L = TheLayer();
    std::lock_guard<std::mutex> g(L.mutex);
    auto it = L.sockets.find(socket);
    if (it == L.sockets.end()) {
      Fail(L.startCount == 0 ? SocketError::NotStarted : SocketError::InvalidSocket);
      return false;
    }
    // Removing the handle from the table first means no new call can find the socket.
    rec = std::move(it->second);
    L.sockets.erase(it);
  }
  {
    // Packets written just before the close (a leave message at shutdown)
    // still get a short chance to go out.
    std::lock_guard<std::mutex> g(rec->writeMutex);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseFlushMs);
    // Flushes for up to 200 ms, waiting at most 10 ms for writability between tries.
    while (!rec->queued.empty() && !rec->writeBroken && std::chrono::steady_clock::now() < until) {
      FlushQueued(*rec);
      if (!rec->queued.empty()) WaitFd(rec->fd, POLLOUT, 10);
    }
  }
  ::shutdown(rec->fd, SHUT_RDWR);
  return true;
}

SocketError LastSocketError() { return lastError; }

bool SocketGroup::Add(NetSocket socket) {
  // Only open sockets can join; adding a member again returns true without a second entry.
  if (!Find(socket)) return false;
  for (NetSocket s : members_)
    if (s == socket) return true;
  members_.push_back(socket);
  return true;
}

bool SocketGroup::Remove(NetSocket socket) {
  // Does not check that the socket is open, so a handle that has already been closed can still be
  // removed.
  for (size_t i = 0; i < members_.size(); ++i) {
    if (members_[i] == socket) {
      members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  Fail(SocketError::InvalidSocket);
  return false;
}

int SocketGroup::PollReadable(NetSocket* out, int max) {
  if (max < 0 || (!out && max > 0)) {
    Fail(SocketError::SystemError);
    return -1;
  }
  std::vector<RecordPtr> recs;
  std::vector<pollfd> fds;
  std::vector<NetSocket> handles;
  for (NetSocket s : members_) {
    RecordPtr rec = Find(s);
    if (!rec) continue;  // closed behind the group's back: never readable
    // Each member's queued packets are flushed before the poll.
    FlushIfQueued(*rec);
    fds.push_back(pollfd{rec->fd, POLLIN, 0});
    recs.push_back(std::move(rec));
    handles.push_back(s);
  }
  if (!fds.empty()) {
    int r;
    do {
      // A zero time-out makes this a check that never waits.
      r = ::poll(fds.data(), fds.size(), 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
      Fail(SocketError::SystemError);
      return -1;
    }
  }
  int count = 0;
  for (size_t i = 0; i < recs.size() && count < max; ++i) {
    // Hang-up and error also count as readable, so the caller's read can report the end.
    bool readable = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    if (!readable) {
      // Catches ended records whose descriptor no longer signals. A member whose readMutex is held
      // by a reader is left out this round.
      std::unique_lock<std::mutex> g(recs[i]->readMutex, std::try_to_lock);
      readable = g.owns_lock() && recs[i]->ended;
    }
    if (readable) out[count++] = handles[i];
  }
  return count;
}

namespace {
struct ThreadStart {
  void (*fn)(void*);
  void* arg;
};
void* ThreadMain(void* p) {
  // The thread copies its start data and frees it, since StartThread may already have returned.
  ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  start.fn(start.arg);
  return nullptr;
}
}  // namespace

bool StartThread(void (*fn)(void*), void* arg) {
  auto* start = new ThreadStart{fn, arg};
  pthread_t t;
  // On failure the start data never reaches a thread, so it is freed here.
  if (pthread_create(&t, nullptr, ThreadMain, start) != 0) {
    delete start;
    Fail(SocketError::SystemError);
    return false;
  }
  pthread_detach(t);
  return true;
}

void SleepMs(int ms) {
  // Zero or negative values return at once.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
