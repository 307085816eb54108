/*
 * Holds the single session, the wire format of messages and the session's life cycle. Messages are
 * encoded as a header of magic, type, length, recipient and sender, with integers least
 * significant byte first on every host, followed by the payload. Decoding checks the magic and the
 * claimed length before copying. The lifecycle functions are called in order: StopNetSession waits
 * for the service thread before it closes the sockets, ResetNetSession then starts from empty
 * lists, and ShutdownNetSession sends leaves before stopping and deleting the session.
 */
#include "net_session.h"

#include <cstring>
#include <vector>

NetSession* Network = nullptr;
int32_t LastNetSender = 0;

namespace {

// Byte order is fixed: 0x01020304 is written as 04 03 02 01.
void PutInt(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetInt(const uint8_t* p) {
  uint32_t u = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  return static_cast<int32_t>(u);
}

}  // namespace

// Returns the encoded size, header plus payload, or -1 for a length outside 0 to kNetMaxPayload.
int EncodeNetMessage(const NetMessage& message, uint8_t* out) {
  if (message.length < 0 || message.length > kNetMaxPayload) return -1;
  std::memcpy(out, message.magic, 4);
  out[4] = message.type;
  PutInt(out + 5, message.length);
  PutInt(out + 9, message.recipient);
  PutInt(out + 13, message.sender);
  std::memcpy(out + kNetHeaderSize, message.payload, static_cast<size_t>(message.length));
  return kNetHeaderSize + message.length;
}

bool DecodeNetMessage(const uint8_t* data, size_t size, NetMessage& out) {
  if (!data || size < static_cast<size_t>(kNetHeaderSize)) return false;
  if (std::memcmp(data, "MRVN", 4) != 0) return false;
  int32_t length = GetInt(data + 5);
  // The length is checked before anything is copied: a message may claim no
  // more than the record holds, nor more than actually arrived.
  if (length < 0 || length > kNetMaxPayload) return false;
  // A packet that claims 10 payload bytes but carries 5 after the header is refused.
  if (static_cast<size_t>(length) > size - kNetHeaderSize) return false;
  std::memcpy(out.magic, data, 4);
  out.type = data[4];
  out.length = length;
  out.recipient = GetInt(data + 9);
  out.sender = GetInt(data + 13);
  std::memcpy(out.payload, data + kNetHeaderSize, static_cast<size_t>(length));
  // The terminator lets the payload be read as a C string.
  out.payload[length] = '\0';
  return true;
}

int32_t ReadPayloadInt(const NetMessage& message) {
  if (message.length < 4) return 0;
  return GetInt(reinterpret_cast<const uint8_t*>(message.payload));
}

// The layout matches the register payload the service thread builds: a socket field and an id
// field of four bytes each, then the internal flag, a zero byte and the name from offset 10.
bool ReadRegisterPayload(const NetMessage& message, uint8_t& internal, char (&name)[kNetNameSize]) {
  if (message.length < kNetRegisterPayloadSize) return false;
  internal = message.payload[8] != 0 ? 1 : 0;
  std::memcpy(name, message.payload + 10, kNetNameSize);
  name[kNetNameSize - 1] = '\0';
  return true;
}

void WritePayloadInt(NetMessage& message, int32_t value) {
  PutInt(reinterpret_cast<uint8_t*>(message.payload), value);
  message.length = 4;
}

bool WriteNetMessage(NetSocket socket, NetMessage& message) {
  // The magic is stamped into the caller's message, so callers never set it.
  std::memcpy(message.magic, "MRVN", 4);
  uint8_t wire[kNetMaxMessage];
  int size = EncodeNetMessage(message, wire);
  if (size < 0) return false;
  int position = 0;
  int remaining = size;
  // A socket write may take only part of the buffer, so the loop goes on from the position it
  // reached.
  while (remaining != 0) {
    int n = WriteSocket(socket, wire + position, remaining);
    if (n <= 0) {
      WriteSocket(socket, wire + position, remaining);
      return false;
    }
    position += n;
    remaining -= n;
  }
  return true;
}

// At most kNetNameSize − 1 bytes are copied and the rest is zero-filled, so the name always ends
// in zero; a null text gives an empty name.
void NetPlayer::SetName(const char* text) {
  size_t n = 0;
  if (text) {
    while (n < kNetNameSize - 1 && text[n]) ++n;
    std::memcpy(name, text, n);
  }
  std::memset(name + n, 0, kNetNameSize - n);
}

NetSession::~NetSession() {
  replies.FreeAll();
  incoming.FreeAll();
  remotePlayers.FreeAll();
  localPlayers.FreeAll();
}

// Only one session exists; later calls return it unchanged.
NetSession* CreateNetSession() {
  if (!Network) Network = new NetSession;
  return Network;
}

void SendLeave(NetSession* session, int32_t id) {
  NetMessage leave;
  leave.type = NetMsgLeave;
  leave.length = 0;
  leave.recipient = kNetHostId;
  leave.sender = id;
  WriteNetMessage(session->clientSocket, leave);
}

void SendLeaveForLocalPlayers(NetSession* session) {
  if (!session) return;
  std::vector<int32_t> ids;
  {
    NetLockGuard g(session->lock);
    for (NetPlayer* p = session->localPlayers.head; p; p = p->next)
      if (p->id >= 0) ids.push_back(p->id);
  }
  for (int32_t id : ids) SendLeave(session, id);
}

void ShutdownNetSession() {
  NetSession* session = Network;
  if (!session) return;
  // The leaves are written while the client socket is still open; the stop then closes it.
  SendLeaveForLocalPlayers(session);
  StopNetSession(session);
  StopSocketLayer();
  Network = nullptr;
  delete session;  // frees the queues and both player lists
}

void StopNetSession(NetSession* session) {
  if (!session) return;
  {
    NetLockGuard g(session->lock);
    session->stopRequested = 1;
  }
  // Polls in 50 ms steps until the thread clears its running mark; the sockets are closed only
  // after that, so the thread never reads a closed socket.
  for (;;) {
    {
      NetLockGuard g(session->lock);
      if (!session->threadRunning) break;
    }
    SleepMs(50);
  }
  if (session->listenSocket != kNoSocket) {
    CloseSocket(session->listenSocket);
    session->listenSocket = kNoSocket;
  }
  if (session->clientSocket != kNoSocket) {
    CloseSocket(session->clientSocket);
    session->clientSocket = kNoSocket;
  }
}

// The sockets are only forgotten here, not closed, so callers stop the session first; the socket
// layer is restarted and the query player is cleared so the next request makes a new one.
void ResetNetSession(NetSession* session) {
  if (!session) return;
  session->localPlayers.FreeAll();
  session->remotePlayers.FreeAll();
  session->listenSocket = kNoSocket;
  session->clientSocket = kNoSocket;
  session->networkType = NetworkKind::IP;
  session->connectionType = SocketKind::ReliablePackets;
  session->nextPlayerId = kNetFirstPlayerId;
  session->queryPlayerId = -1;
  StopSocketLayer();
  StartSocketLayer();
}
