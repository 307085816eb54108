// The network service thread: registers this machine's new players, reads
// the connection to the host into the queues and, on the host, accepts
// connections, routes texts between players and answers the queries. It works
// in passes with a 10 ms pause and never blocks on a socket, so a stop request
// is seen within one pass.
#include <climits>
#include <cstring>

#include "net_session.h"

namespace {

constexpr int kMaxConnections = 100;
// Bounds that keep a flooding peer from starving the stop check or growing
// the queues without end.
constexpr int kMaxClientReadsPerPass = 4096;
constexpr int kMaxQueuedPerPlayer = 10000;
constexpr int kMaxQueuedReplies = 64;
constexpr int kPassPauseMs = 10;

struct ServiceState {
  NetSession* session;
  SocketGroup group;
  int connections = 0;
  uint8_t wire[kNetMaxMessage];
};

NetMessageNode* CopyNode(const NetMessage& message, NetSocket origin) {
  auto* node = new NetMessageNode;
  node->message = message;
  node->origin = origin;
  return node;
}

// One packet from the socket: true with a well-formed message in `out`;
// `result` keeps the read's own result (-1 at the end of the connection).
bool ReadNetMessage(ServiceState& st, NetSocket socket, NetMessage& out, int& result) {
  result = ReadSocket(socket, st.wire, kNetMaxMessage);
  if (result < kNetHeaderSize) return false;
  return DecodeNetMessage(st.wire, static_cast<size_t>(result), out);
}

void BuildRegister(const NetPlayer& p, NetMessage& m) {
  m = NetMessage{};
  m.type = NetMsgRegister;
  m.length = kNetRegisterPayloadSize;
  m.recipient = kNetHostId;
  m.sender = 0;
  uint8_t* q = reinterpret_cast<uint8_t*>(m.payload);
  int32_t noSocket = -1;
  int32_t id = p.id;
  for (int i = 0; i < 4; ++i) {
    q[i] = static_cast<uint8_t>(static_cast<uint32_t>(noSocket) >> (8 * i));
    q[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * i));
  }
  q[8] = p.internal;
  q[9] = 0;
  std::memcpy(q + 10, p.name, kNetNameSize);
  q[10 + kNetNameSize - 1] = 0;
}

void RegisterLocalPlayers(NetSession* s) {
  s->lock.Lock();
  NetPlayer* p = s->localPlayers.head;
  while (p) {
    NetPlayer* next = p->next;
    if (p->id == kNetIdUnregistered) {
      NetMessage m;
      BuildRegister(*p, m);
      s->lock.Unlock();
      WriteNetMessage(s->clientSocket, m);
      s->lock.Lock();
      p->id = kNetIdAwaited;
      next = p->next;  // players appended meanwhile are seen in this walk
    } else if (p->id == kNetIdGivenUp) {
      s->localPlayers.Unlink(p);
      delete p;
    }
    p = next;
  }
  s->lock.Unlock();
}

void ReadClientSocket(ServiceState& st) {
  NetSession* s = st.session;
  NetSocket client = s->clientSocket;
  if (client == kNoSocket) return;
  for (int i = 0; i < kMaxClientReadsPerPass; ++i) {
    NetMessage m;
    int result;
    bool ok = ReadNetMessage(st, client, m, result);
    if (result <= 0) break;
    if (ok) s->incoming.Append(CopyNode(m, kNoSocket));
  }
}

NetPlayer* RemotePlayerById(NetSession* s, int32_t id) {
  for (NetPlayer* p = s->remotePlayers.head; p; p = p->next)
    if (p->id == id) return p;
  return nullptr;
}

void EndConnection(ServiceState& st, NetSocket conn) {
  NetSession* s = st.session;
  st.group.Remove(conn);
  CloseSocket(conn);
  // Every player that registered through the connection leaves with it, so
  // no id stays listed with nobody behind it.
  NetPlayer* p = s->remotePlayers.head;
  while (p) {
    NetPlayer* next = p->next;
    if (p->socket == conn) {
      s->remotePlayers.Unlink(p);
      delete p;
    }
    p = next;
  }
  --st.connections;
}

// Returns false when the session ended under the thread.
bool HostAcceptAndRead(ServiceState& st) {
  NetSession* s = st.session;
  NetSocket conn = AcceptConnection(s->listenSocket);
  if (conn != kNoSocket) {
    if (st.connections >= kMaxConnections) {
      CloseSocket(conn);  // the poll table is full: refuse the newcomer
    } else {
      st.group.Add(conn);
      ++st.connections;
    }
  } else {
    SocketError e = LastSocketError();
    if (e == SocketError::SystemError || e == SocketError::NotListening) {
      {
        NetLockGuard g(s->lock);
        s->stopRequested = 1;
      }
      NetSocket listen = s->listenSocket.exchange(kNoSocket);
      if (listen != kNoSocket) CloseSocket(listen);
      NetSocket client = s->clientSocket.exchange(kNoSocket);
      if (client != kNoSocket) CloseSocket(client);
      return false;
    }
  }

  NetSocket ready[kMaxConnections];
  int n = st.group.PollReadable(ready, kMaxConnections);
  for (int j = 0; j < n; ++j) {
    NetMessage m;
    int result;
    if (ReadNetMessage(st, ready[j], m, result)) {
      bool passes = m.type == NetMsgRegister;
      if (!passes) {
        // A sender must be a player that registered through this very
        // connection; anything else is a forgery and goes no further.
        NetPlayer* p = RemotePlayerById(s, m.sender);
        passes = p && p->socket == ready[j];
      }
      if (passes) s->incoming.Append(CopyNode(m, ready[j]));
    } else if (result < 0) {
      SocketError e = LastSocketError();
      if (e == SocketError::MessageEnd || e == SocketError::Disconnected) EndConnection(st, ready[j]);
    }
  }
  return true;
}

void DeliverToPlayer(NetPlayer* p, const NetMessage& m) {
  if (p->messages.count >= kMaxQueuedPerPlayer) return;
  p->messages.Append(CopyNode(m, kNoSocket));
}

void DeliverTexts(NetSession* s) {
  NetLockGuard g(s->lock);
  NetMessageNode* node = s->incoming.head;
  while (node) {
    NetMessageNode* next = node->next;
    const NetMessage& m = node->message;
    if (m.type == NetMsgText) {
      for (NetPlayer* p = s->localPlayers.head; p; p = p->next) {
        if (p->id != m.recipient) continue;
        DeliverToPlayer(p, m);
        if (m.recipient != kNetAllPlayers) {
          s->incoming.Unlink(node);
          delete node;
          break;
        }
      }
    }
    node = next;
  }
}

void Answer(ServiceState& st, const NetMessage& request, NetMessage& answer) {
  answer.type = request.type;
  answer.sender = kNetHostId;
  answer.recipient = request.sender;
  NetPlayer* requester = RemotePlayerById(st.session, request.sender);
  if (requester) WriteNetMessage(requester->socket, answer);
}

// Handles one message that came in on an accepted connection; true when it
// was dealt with and leaves the queue.
bool RouteOrAnswer(ServiceState& st, NetMessageNode* node) {
  NetSession* s = st.session;
  NetMessage& m = node->message;
  if (m.type == NetMsgText) {
    if (m.recipient == kNetAllPlayers) {
      for (NetPlayer* p = s->remotePlayers.head; p; p = p->next) {
        if (p->internal || p->id == m.sender) continue;
        NetMessage copy = m;
        copy.recipient = p->id;
        WriteNetMessage(p->socket, copy);
      }
    } else if (NetPlayer* p = m.recipient != kNetHostId ? RemotePlayerById(s, m.recipient) : nullptr) {
      WriteNetMessage(p->socket, m);
    }
    return true;
  }
  if (m.recipient != kNetHostId) return false;
  NetMessage answer;
  switch (m.type) {
    case NetMsgRegister: {
      uint8_t internal;
      char name[kNetNameSize];
      if (!ReadRegisterPayload(m, internal, name) || s->nextPlayerId == INT32_MAX) return true;
      auto* p = new NetPlayer;
      p->socket = node->origin;
      p->internal = internal;
      p->reserved = 0;
      p->SetName(name);
      p->id = s->nextPlayerId++;
      s->remotePlayers.Append(p);
      NetMessage reply;
      reply.type = NetMsgPlayerId;
      reply.length = 0;
      reply.recipient = p->id;
      reply.sender = kNetHostId;
      WriteNetMessage(node->origin, reply);
      return true;
    }
    case NetMsgLeave: {
      if (NetPlayer* p = RemotePlayerById(s, m.sender)) {
        s->remotePlayers.Unlink(p);
        delete p;
      }
      return true;
    }
    case NetMsgPlayerCount: {
      int32_t count = 0;
      for (NetPlayer* p = s->remotePlayers.head; p; p = p->next)
        if (!p->internal) ++count;
      WritePayloadInt(answer, count);
      Answer(st, m, answer);
      return true;
    }
    case NetMsgPlayerIdAt: {
      if (m.length < 4) return true;
      int32_t index = ReadPayloadInt(m);
      int32_t id = 0;
      int32_t i = 0;
      for (NetPlayer* p = s->remotePlayers.head; p && index >= 0; p = p->next) {
        if (p->internal) continue;
        if (i++ == index) {
          id = p->id;
          break;
        }
      }
      WritePayloadInt(answer, id);
      Answer(st, m, answer);
      return true;
    }
    case NetMsgPlayerName: {
      if (m.length < 4) return true;
      NetPlayer* p = RemotePlayerById(s, ReadPayloadInt(m));
      if (p && p->name[0]) {
        size_t n = strnlen(p->name, kNetNameSize - 1);
        std::memcpy(answer.payload, p->name, n);
        answer.length = static_cast<int32_t>(n);
        Answer(st, m, answer);
      }
      return true;
    }
    case NetMsgJoinCheck:
      WritePayloadInt(answer, 1);
      Answer(st, m, answer);
      return true;
    default:
      return false;
  }
}

void RouteAndAnswer(ServiceState& st) {
  NetSession* s = st.session;
  NetMessageNode* node = s->incoming.head;
  while (node) {
    NetMessageNode* next = node->next;
    // Only what came in on an accepted connection is the host's business;
    // this machine's own copies arriving from the host are never routed again.
    if (node->origin != kNoSocket && RouteOrAnswer(st, node)) {
      s->incoming.Unlink(node);
      delete node;
    }
    node = next;
  }
}

void TakeHostAnswers(NetSession* s) {
  NetLockGuard g(s->lock);
  NetMessageNode* node = s->incoming.head;
  while (node) {
    NetMessageNode* next = node->next;
    const NetMessage& m = node->message;
    if (node->origin == kNoSocket && m.sender == kNetHostId) {
      if (m.type == NetMsgPlayerId) {
        for (NetPlayer* p = s->localPlayers.head; p; p = p->next) {
          if (p->id == kNetIdAwaited) {
            p->id = m.recipient;
            break;
          }
        }
        s->incoming.Unlink(node);
        delete node;
      } else if (m.type >= 100) {
        s->incoming.Unlink(node);
        if (s->replies.count >= kMaxQueuedReplies) delete s->replies.TakeHead();
        s->replies.Append(node);
      }
    }
    node = next;
  }
}

}  // namespace

void RunNetService(void* arg) {
  auto* st = new ServiceState;
  st->session = static_cast<NetSession*>(arg);
  NetSession* s = st->session;
  // The starting command has already marked the thread running and cleared
  // the stop request, so a stop that comes before this line is not lost.
  for (;;) {
    {
      NetLockGuard g(s->lock);
      if (s->stopRequested) break;
    }
    RegisterLocalPlayers(s);
    ReadClientSocket(*st);
    bool hosting = s->listenSocket != kNoSocket;
    if (hosting && !HostAcceptAndRead(*st)) {
      s->incoming.FreeAll();
      break;
    }
    DeliverTexts(s);
    if (hosting) RouteAndAnswer(*st);
    TakeHostAnswers(s);
    s->incoming.FreeAll();
    SleepMs(kPassPauseMs);
  }
  delete st;
  NetLockGuard g(s->lock);
  s->threadRunning = 0;
  s->stopRequested = 1;
}

// Starts the service thread for a session whose sockets are open. The
// running mark is set here, before the thread exists, so StopNetSession
// always waits for it.
bool StartNetService(NetSession* s) {
  {
    NetLockGuard g(s->lock);
    s->stopRequested = 0;
    s->threadRunning = 1;
  }
  if (StartThread(RunNetService, s)) return true;
  NetLockGuard g(s->lock);
  s->threadRunning = 0;
  s->stopRequested = 1;
  return false;
}
