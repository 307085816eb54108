// The network session: its players, queues and the MRVN message.
//
// One NetSession per program, kept in `Network`. It holds the players made on
// this machine (local players) and, on the host, every registered player of
// the session (remote players), each tied to the connection it registered
// through. Messages travel as one packet each on the socket layer's reliable
// packet sockets (socket_layer.h), serialised field by field as below; the
// in-memory NetMessage is not the wire layout.
//
// Wire layout of a message, little-endian, no gaps:
//   0  4 bytes  magic "MRVN"
//   4  1 byte   type
//   5  4 bytes  length: payload bytes that follow (0..1024)
//   9  4 bytes  recipient: player id, 0 = the host, -1 = all players
//  13  4 bytes  sender: player id, 0 = the host
//  17  length bytes of payload
//
// The session lock guards stopRequested, threadRunning, localPlayers (with
// each local player's id and messages) and replies. incoming,
// remotePlayers and nextPlayerId belong to the service thread alone.
// Relies on the socket layer and nothing else.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "socket_layer.h"

constexpr int kNetHeaderSize = 17;
constexpr int kNetMaxPayload = 1024;
constexpr int kNetMaxMessage = kNetHeaderSize + kNetMaxPayload;  // 1041
constexpr int kNetNameSize = 128;                                // 127 characters + NUL
constexpr int kNetRegisterPayloadSize = 152;
constexpr uint16_t kDefaultNetPort = 26000;

enum NetMessageType : uint8_t {
  NetMsgRegister = 1,
  NetMsgPlayerId = 2,
  NetMsgText = 3,
  NetMsgLeave = 4,
  NetMsgPlayerCount = 101,
  NetMsgPlayerIdAt = 102,
  NetMsgPlayerName = 103,
  NetMsgJoinCheck = 104,
};

// Player ids below 101 with a meaning of their own.
constexpr int32_t kNetHostId = 0;
constexpr int32_t kNetAllPlayers = -1;     // as recipient
constexpr int32_t kNetIdUnregistered = -1; // created, registration not yet sent
constexpr int32_t kNetIdGivenUp = -2;      // dropped at the service thread's next pass
constexpr int32_t kNetIdAwaited = -3;      // registration sent
constexpr int32_t kNetFirstPlayerId = 101;

struct NetMessage {
  char magic[4] = {'M', 'R', 'V', 'N'};
  uint8_t type = 0;
  int32_t length = 0;
  int32_t recipient = 0;
  int32_t sender = 0;
  // One more byte than the largest payload, so a received text of 1024
  // characters still has room for its terminator.
  char payload[kNetMaxPayload + 1] = {};
};

// Writes the wire form of `message` (17 + length bytes) into out, which holds
// kNetMaxMessage bytes; returns the byte count, or -1 when the length field
// lies outside 0..1024.
int EncodeNetMessage(const NetMessage& message, uint8_t* out);
// Reads one received packet. True only for a well-formed message: at least 17
// bytes, the magic, a length within 0..1024 and no more than the bytes that
// arrived. The payload is copied and terminated after `length` bytes.
bool DecodeNetMessage(const uint8_t* data, size_t size, NetMessage& out);
// The payload's text: its bytes up to the first NUL, at most `length`.
// (After DecodeNetMessage the payload is already terminated.)

int32_t ReadPayloadInt(const NetMessage& message);  // first 4 bytes, LE
// The internal flag and the name of a registration's payload (the name
// always terminated, at most 127 characters); false when the payload is
// shorter than a registration's 152 bytes.
bool ReadRegisterPayload(const NetMessage& message, uint8_t& internal, char (&name)[kNetNameSize]);
void WritePayloadInt(NetMessage& message, int32_t value);  // sets length 4

// Sends one message: "MRVN" goes into its magic, then 17 + length bytes go
// out in one packet. A failed write is tried once more, then given up.
bool WriteNetMessage(NetSocket socket, NetMessage& message);

template <class T>
struct NetList {
  T* head = nullptr;
  T* tail = nullptr;
  int count = 0;

  void Append(T* item) {
    item->next = nullptr;
    item->prev = tail;
    if (tail)
      tail->next = item;
    else
      head = item;
    tail = item;
    ++count;
  }
  void Unlink(T* item) {
    if (item->prev)
      item->prev->next = item->next;
    else
      head = item->next;
    if (item->next)
      item->next->prev = item->prev;
    else
      tail = item->prev;
    item->prev = item->next = nullptr;
    --count;
  }
  T* TakeHead() {
    T* item = head;
    if (item) Unlink(item);
    return item;
  }
  void FreeAll() {
    while (T* item = TakeHead()) delete item;
  }
};

struct NetMessageNode {
  NetMessageNode* prev = nullptr;
  NetMessageNode* next = nullptr;
  NetMessage message;
  // The host's accepted connection the message was read from; kNoSocket for
  // messages read from this machine's own connection to the host.
  NetSocket origin = kNoSocket;
};

struct NetPlayer {
  NetPlayer* prev = nullptr;
  NetPlayer* next = nullptr;
  NetSocket socket = kNoSocket;
  int32_t id = kNetIdUnregistered;
  uint8_t internal = 0;
  uint8_t reserved = 0;
  char name[kNetNameSize] = {};
  NetList<NetMessageNode> messages;

  NetPlayer() = default;
  NetPlayer(const NetPlayer&) = delete;
  NetPlayer& operator=(const NetPlayer&) = delete;
  ~NetPlayer() { messages.FreeAll(); }
  // Copies at most 127 characters of text and terminates the name.
  void SetName(const char* text);
};

struct NetSession {
  int32_t nextPlayerId = kNetFirstPlayerId;
  int32_t queryPlayerId = -1;
  // Atomic because the service thread closes both when hosting fails under
  // it, while commands on the main thread may be reading them.
  std::atomic<NetSocket> listenSocket{kNoSocket};
  std::atomic<NetSocket> clientSocket{kNoSocket};
  NetList<NetPlayer> localPlayers;
  NetList<NetPlayer> remotePlayers;
  NetworkKind networkType = NetworkKind::IP;
  SocketKind connectionType = SocketKind::ReliablePackets;
  uint8_t stopRequested = 1;
  uint8_t threadRunning = 0;
  NetMutex lock;
  NetList<NetMessageNode> incoming;
  NetList<NetMessageNode> replies;

  NetSession() = default;
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;
  ~NetSession();
};

// The one session, made at engine start-up and cleared at shutdown.
extern NetSession* Network;
// The sender of the message ReceiveNetMessage last took; 0 at start.
extern int32_t LastNetSender;

// Engine start-up: makes the session with its defaults and lock into
// `Network` (once; a second call keeps the existing one). Opens nothing.
NetSession* CreateNetSession();
// Engine shutdown, in order: a leave message for every local player with an
// id of 0 or more, StopNetSession, one stop of the socket layer, then the
// session's queues and players are freed and `Network` is cleared. Does
// nothing when there is no session.
void ShutdownNetSession();
// The first step of the above on its own.
void SendLeaveForLocalPlayers(NetSession* session);
// Tells the host that player id leaves, on the session's client socket.
void SendLeave(NetSession* session, int32_t id);

// Stops the service thread (waiting for it, 50 ms between looks) and closes
// the listening and the client socket.
void StopNetSession(NetSession* session);
// Frees both player lists, restores the defaults and starts the socket layer
// afresh (every socket left open from before is closed).
void ResetNetSession(NetSession* session);
// The service thread's body; `arg` is the NetSession.
void RunNetService(void* arg);
// Marks the session running and starts RunNetService for it.
bool StartNetService(NetSession* session);
